/*
 * Encodes each message into one frame and cuts the received byte stream back into messages.
 * EncodeFrame writes the payload first, because the header carries its length, and takes the kind
 * from the variant's index. Next checks the header, waits until the whole payload has arrived and
 * lets the kind choose the type to read. A type's Write and Read must handle the same fields in
 * the same order and width, since no field carries a tag.
 */
#include "validation/IsolationProtocol.h"

#include <cstring>
#include <type_traits>

namespace {

constexpr std::size_t kHeaderSize = sizeof(uint32_t) + sizeof(uint8_t);

class TPayloadWriter {
 public:
  template <typename T>
  void Put(T value) {
    static_assert(std::is_trivially_copyable_v<T>);
    const std::size_t at = bytes_.size();
    bytes_.resize(at + sizeof value);
    std::memcpy(bytes_.data() + at, &value, sizeof value);
  }
  void PutText(const std::string& text) {
    Put(static_cast<uint32_t>(text.size()));
    bytes_ += text;
  }

  void Write(const TFailureReportMessage& m) {
    PutText(m.Caption);
    PutText(m.Message);
  }
  void Write(const TValidationProgress& m) {
    Put(static_cast<uint64_t>(m.Entry));
    Put(static_cast<uint64_t>(m.EntryCount));
    Put(static_cast<int32_t>(m.Test));
    Put(m.TestFraction);
    Put(m.RunFraction);
    Put(m.SecondsLeft);
  }
  void Write(const TValidationVerdict& m) {
    Put(static_cast<uint8_t>(m.Passed));
    Put(static_cast<int32_t>(m.FailingTest));
    PutText(m.Detail);
  }
  void Write(const TRandomStateMessage& m) { Put(m.State); }
  void Write(const TRaisedMessage& m) { PutText(m.Detail); }

  const std::string& Bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

class TPayloadReader {
 public:
  TPayloadReader(const char* bytes, std::size_t count) : bytes_(bytes), left_(count) {}

  template <typename T>
  T Take() {
    static_assert(std::is_trivially_copyable_v<T>);
    T value;
    std::memcpy(&value, Consume(sizeof value), sizeof value);
    return value;
  }
  std::string TakeText() {
    const uint32_t length = Take<uint32_t>();
    const char* const chars = Consume(length);
    return std::string(chars, length);
  }

  void Read(TFailureReportMessage& m) {
    m.Caption = TakeText();
    m.Message = TakeText();
  }
  void Read(TValidationProgress& m) {
    m.Entry = static_cast<std::size_t>(Take<uint64_t>());
    m.EntryCount = static_cast<std::size_t>(Take<uint64_t>());
    m.Test = Take<int32_t>();
    m.TestFraction = Take<double>();
    m.RunFraction = Take<double>();
    m.SecondsLeft = Take<double>();
  }
  void Read(TValidationVerdict& m) {
    const uint8_t passed = Take<uint8_t>();
    if (passed > 1) throw TMalformedFrame("a verdict that is neither passed nor failed");
    m.Passed = passed == 1;
    m.FailingTest = Take<int32_t>();
    m.Detail = TakeText();
  }
  void Read(TRandomStateMessage& m) { m.State = Take<uint32_t>(); }
  void Read(TRaisedMessage& m) { m.Detail = TakeText(); }

  void ExpectEnd() const {
    if (left_ != 0) throw TMalformedFrame("bytes left over after the fields");
  }

 private:
  // Both Take and TakeText get their bytes here, so this one check bounds every read. It comes
  // before the pointer moves: a text length of 100 with 10 bytes left raises instead of reading
  // past the payload.
  const char* Consume(std::size_t count) {
    if (count > left_) throw TMalformedFrame("fields beyond the end of the frame");
    const char* const at = bytes_;
    bytes_ += count;
    left_ -= count;
    return at;
  }

  const char* bytes_;
  std::size_t left_;
};

// The message whose kind is variant alternative `index`, read from `reader`.
template <std::size_t... Index>
TIsolationMessage ReadAlternative(std::size_t index, TPayloadReader& reader,
                                  std::index_sequence<Index...>) {
  TIsolationMessage message;
  // The fold stops at the first match: index 2 passes over alternatives 0 and 1, makes a
  // TValidationVerdict in place and reads its fields. An index past the last alternative leaves
  // `known` false.
  const bool known =
      ((index == Index ? (reader.Read(message.emplace<Index>()), true) : false) || ...);
  if (!known) throw TMalformedFrame("an unknown kind of message");
  return message;
}

}  // namespace

std::string EncodeFrame(const TIsolationMessage& message) {
  TPayloadWriter payload;
  std::visit([&payload](const auto& m) { payload.Write(m); }, message);
  TPayloadWriter frame;
  // A TRandomStateMessage is alternative 3: length 4, kind 4 and 4 bytes of state, 9 bytes in all.
  frame.Put(static_cast<uint32_t>(payload.Bytes().size()));
  // Kinds count from 1, so that a frame of zeros is not a message.
  frame.Put(static_cast<uint8_t>(message.index() + 1));
  return frame.Bytes() + payload.Bytes();
}

bool TFrameDecoder::Next(TIsolationMessage& message) {
  if (pending_.size() - read_ < kHeaderSize) return false;
  TPayloadReader header(pending_.data() + read_, kHeaderSize);
  const uint32_t length = header.Take<uint32_t>();
  const uint8_t kind = header.Take<uint8_t>();
  // Tested before the wait for the payload: a corrupt length near 4 GiB would otherwise keep Next
  // returning false while pending_ grows.
  if (length > kLongestPayload) throw TMalformedFrame("a frame longer than any message");
  if (kind == 0) throw TMalformedFrame("an unknown kind of message");
  // read_ has not moved yet, so the next call reads the same header again once more bytes are
  // appended.
  if (pending_.size() - read_ - kHeaderSize < length) return false;
  TPayloadReader payload(pending_.data() + read_ + kHeaderSize, length);
  message = ReadAlternative(kind - 1, payload,
                            std::make_index_sequence<std::variant_size_v<TIsolationMessage>>());
  payload.ExpectEnd();
  read_ += kHeaderSize + length;
  // Consumed bytes stay in front until the buffer is used up. With two 9-byte frames and 3 bytes
  // of a third, read_ stops at 18 of 21 and nothing is cleared until the third is complete and
  // taken.
  if (read_ == pending_.size()) {
    pending_.clear();
    read_ = 0;
  }
  return true;
}
