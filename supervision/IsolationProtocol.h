#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "benchmark/BenchmarkEngine.h"
#include "validation/ValidationEngine.h"

// What a supervised child process tells its parent, one frame per message: the payload's length
// (4 bytes), the kind (1 byte), then the payload. Numbers go in the machine's own byte order and
// layout (both ends are the same program); texts as a 4-byte length and their bytes, NULs
// included, lists of numbers as a 4-byte count and the numbers. The parent answers a failure
// report with one byte once its listener has returned.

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

// The child begins to work on entries[Index] of the run: what ends the child from now on ends
// that entry. Timing: a benchmark's timed loops follow, not a check or a validation.
struct TEntryStartedMessage {
  uint64_t Index = 0;
  bool Timing = false;
};

// A benchmark run of the child has begun, its timed loops held on Processor (-1 for none).
struct TRunStartingMessage {
  int32_t Processor = -1;
};

// The result of entries[Index] of the run.
struct TBenchmarkEntryMessage {
  uint64_t Index = 0;
  TBenchmarkResult Result;
};

// The end of one benchmark run in the child: what the run gave beyond its results.
struct TBenchmarkRunMessage {
  TNoiseVerdict Noise;
  bool Stopped = false;
  int32_t Processor = -1;
  double Seconds = 0;
  TNoiseSamples NoiseSamples;
  int32_t Rounds = 0;
  TRunEnd End = TRunEnd::Rounds;
  std::string EndText;
};

// One line of a conversion's answers.
struct TConversionMessage {
  std::string Line;
};

// Progress and the verdict as the child's listener was told them (its entry is entry 0 of 1);
// a benchmark's progress (the entry is the run's); the news of the other kinds above.
// A precise benchmark's round, completed.
struct TPreciseRoundMessage {
  TPreciseRound Round;
};

using TIsolationMessage =
    std::variant<TFailureReportMessage, TValidationProgress, TValidationVerdict,
                 TRandomStateMessage, TRaisedMessage, TEntryStartedMessage, TRunStartingMessage,
                 TBenchmarkProgress, TBenchmarkEntryMessage, TBenchmarkRunMessage,
                 TConversionMessage, TPreciseRoundMessage>;

// The answer to a failure report.
inline constexpr char kFailureReportAnswered = 'A';
// A precise benchmark's parent asks the child to stop, so that it ends with the completed rounds.
inline constexpr char kStopAsked = 'S';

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
