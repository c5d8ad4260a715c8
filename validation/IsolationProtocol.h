#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <variant>

#include "validation/ValidationEngine.h"

// What a validation child process tells its parent, one frame per message: the payload's length
// (4 bytes), the kind (1 byte), then the payload. Numbers go in the machine's own byte order and
// layout (both ends are the same program); texts as a 4-byte length and their bytes, NULs
// included. The parent answers a failure report with one byte once its listener has returned.

// A failure report's message box, to be shown by the parent; the child waits for the answer.
struct TFailureReportMessage {
  std::string Caption;
  std::string Message;
};

// The child's final state of the program's random generator, sent after the run: the last
// message of a child that finished.
struct TRandomStateMessage {
  uint32_t State = 0;
};

// What the engine raised instead of returning (never a candidate's exception: those are verdicts).
struct TRaisedMessage {
  std::string Detail;
};

// Progress and the verdict as the child's listener was told them (its entry is entry 0 of 1).
using TIsolationMessage = std::variant<TFailureReportMessage, TValidationProgress,
                                       TValidationVerdict, TRandomStateMessage, TRaisedMessage>;

// The answer to a failure report.
inline constexpr char kFailureReportAnswered = 'A';

// A frame that no child sends: an unknown kind, a length beyond the limit, fields that do not
// fill the payload exactly.
class TMalformedFrame : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The frame of one message.
std::string EncodeFrame(const TIsolationMessage& message);

// Collects what arrives from a child and cuts it into messages.
class TFrameDecoder {
 public:
  // The longest payload accepted: far beyond any failure report.
  static constexpr std::size_t kLongestPayload = 64 * 1024 * 1024;

  void Append(const char* bytes, std::size_t count) { pending_.append(bytes, count); }
  // Takes the next complete message, if one has arrived; raises TMalformedFrame for a bad one.
  bool Next(TIsolationMessage& message);
  // True while part of a frame is waiting for the rest.
  bool HasPartialFrame() const { return read_ < pending_.size(); }

 private:
  std::string pending_;
  std::size_t read_ = 0;
};
