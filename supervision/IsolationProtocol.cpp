#include "supervision/IsolationProtocol.h"

#include <array>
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
  void PutNumbers(const std::vector<double>& numbers) {
    Put(static_cast<uint32_t>(numbers.size()));
    for (const double number : numbers) Put(number);
  }
  void PutFigures(const std::array<TMeasuredFigure, 4>& figures) {
    for (const TMeasuredFigure& figure : figures) {
      Put(figure.Value);
      Put(figure.Uncertainty);
    }
  }

  void Write(const TRandomStateMessage& m) { Put(m.State); }
  void Write(const TRaisedMessage& m) { PutText(m.Detail); }
  void Write(const TEntryStartedMessage& m) {
    Put(m.Index);
    Put(static_cast<uint8_t>(m.Timing));
  }
  void Write(const TRunStartingMessage& m) { Put(m.Processor); }
  void Write(const TBenchmarkProgress& m) {
    Put(static_cast<uint8_t>(m.Phase));
    Put(static_cast<uint64_t>(m.Entry));
    Put(static_cast<uint64_t>(m.EntryCount));
    Put(static_cast<int32_t>(m.SubBench));
    Put(static_cast<int32_t>(m.Round));
    Put(static_cast<int32_t>(m.RoundCount));
    Put(m.RunFraction);
    Put(m.SecondsLeft);
  }
  void Write(const TBenchmarkEntryMessage& m) {
    Put(m.Index);
    const TBenchmarkResult& r = m.Result;
    Put(static_cast<uint8_t>(r.Benchmarked));
    Put(r.PlacementDigit);
    PutFigures(r.Figures);
    Put(static_cast<uint8_t>(r.Relative.has_value()));
    if (r.Relative) PutFigures(*r.Relative);
    for (const int32_t value : r.LastValues) Put(value);
    PutText(r.FailureReason);
    PutText(r.Line);
    PutText(r.RelativeLine);
    for (const std::vector<double>& visits : r.VisitFigures) PutNumbers(visits);
    for (const int visits : r.StillLearningVisits) Put(static_cast<int32_t>(visits));
    PutText(r.Note);
    Put(static_cast<uint8_t>(r.IsBaseline));
    Put(static_cast<uint8_t>(r.Ratios.has_value()));
    if (r.Ratios) {
      for (const TRatioFigure& ratio : *r.Ratios) {
        Put(ratio.Ratio);
        Put(ratio.Low);
        Put(ratio.High);
      }
    }
  }
  void Write(const TBenchmarkRunMessage& m) {
    Put(static_cast<uint8_t>(m.Noise.Level));
    Put(m.Noise.Percent);
    PutText(m.Noise.Text);
    Put(static_cast<uint8_t>(m.Stopped));
    Put(m.Processor);
    Put(m.Seconds);
    PutNumbers(m.NoiseSamples.Calibration);
    PutNumbers(m.NoiseSamples.CalibrationMean);
    PutNumbers(m.NoiseSamples.EntryDispersion);
    Put(static_cast<int32_t>(m.Rounds));
    Put(static_cast<uint8_t>(m.End));
    PutText(m.EndText);
  }
  void Write(const TConversionMessage& m) { PutText(m.Line); }
  void Write(const TPreciseRoundMessage& m) {
    Put(static_cast<uint32_t>(m.Round.Members.size()));
    for (const TPreciseRoundMember& member : m.Round.Members) {
      PutText(member.Name);
      for (const std::vector<double>& visits : member.Visits) PutNumbers(visits);
      for (const std::vector<double>& visits : member.BaselineVisits) PutNumbers(visits);
      for (const int visits : member.StillLearning) Put(static_cast<int32_t>(visits));
    }
    PutNumbers(m.Round.Calibration);
    PutNumbers(m.Round.CalibrationMean);
  }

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
  std::vector<double> TakeNumbers() {
    const uint32_t count = Take<uint32_t>();
    if (count > left_ / sizeof(double)) throw TMalformedFrame("fields beyond the end of the frame");
    std::vector<double> numbers(count);
    for (double& number : numbers) number = Take<double>();
    return numbers;
  }
  bool TakeFlag() {
    const uint8_t flag = Take<uint8_t>();
    if (flag > 1) throw TMalformedFrame("a flag that is neither set nor clear");
    return flag == 1;
  }
  void TakeFigures(std::array<TMeasuredFigure, 4>& figures) {
    for (TMeasuredFigure& figure : figures) {
      figure.Value = Take<double>();
      figure.Uncertainty = Take<double>();
    }
  }

  void Read(TRandomStateMessage& m) { m.State = Take<uint32_t>(); }
  void Read(TRaisedMessage& m) { m.Detail = TakeText(); }
  void Read(TEntryStartedMessage& m) {
    m.Index = Take<uint64_t>();
    m.Timing = TakeFlag();
  }
  void Read(TRunStartingMessage& m) { m.Processor = Take<int32_t>(); }
  void Read(TBenchmarkProgress& m) {
    const uint8_t phase = Take<uint8_t>();
    if (phase > static_cast<uint8_t>(TBenchmarkPhase::Timing)) {
      throw TMalformedFrame("an unknown benchmark phase");
    }
    m.Phase = static_cast<TBenchmarkPhase>(phase);
    m.Entry = static_cast<std::size_t>(Take<uint64_t>());
    m.EntryCount = static_cast<std::size_t>(Take<uint64_t>());
    m.SubBench = Take<int32_t>();
    m.Round = Take<int32_t>();
    m.RoundCount = Take<int32_t>();
    m.RunFraction = Take<double>();
    m.SecondsLeft = Take<double>();
  }
  void Read(TBenchmarkEntryMessage& m) {
    m.Index = Take<uint64_t>();
    TBenchmarkResult& r = m.Result;
    r.Benchmarked = TakeFlag();
    r.PlacementDigit = Take<char>();
    TakeFigures(r.Figures);
    if (TakeFlag()) TakeFigures(r.Relative.emplace());
    for (int32_t& value : r.LastValues) value = Take<int32_t>();
    r.FailureReason = TakeText();
    r.Line = TakeText();
    r.RelativeLine = TakeText();
    for (std::vector<double>& visits : r.VisitFigures) visits = TakeNumbers();
    for (int& visits : r.StillLearningVisits) visits = Take<int32_t>();
    r.Note = TakeText();
    r.IsBaseline = TakeFlag();
    if (TakeFlag()) {
      for (TRatioFigure& ratio : r.Ratios.emplace()) {
        ratio.Ratio = Take<double>();
        ratio.Low = Take<double>();
        ratio.High = Take<double>();
      }
    }
  }
  void Read(TBenchmarkRunMessage& m) {
    const uint8_t level = Take<uint8_t>();
    if (level > static_cast<uint8_t>(TNoiseLevel::VeryNoisy)) {
      throw TMalformedFrame("an unknown noise level");
    }
    m.Noise.Level = static_cast<TNoiseLevel>(level);
    m.Noise.Percent = Take<double>();
    m.Noise.Text = TakeText();
    m.Stopped = TakeFlag();
    m.Processor = Take<int32_t>();
    m.Seconds = Take<double>();
    m.NoiseSamples.Calibration = TakeNumbers();
    m.NoiseSamples.CalibrationMean = TakeNumbers();
    m.NoiseSamples.EntryDispersion = TakeNumbers();
    m.Rounds = Take<int32_t>();
    const uint8_t end = Take<uint8_t>();
    if (end > static_cast<uint8_t>(TRunEnd::Stop)) throw TMalformedFrame("an unknown run end");
    m.End = static_cast<TRunEnd>(end);
    m.EndText = TakeText();
  }
  void Read(TConversionMessage& m) { m.Line = TakeText(); }
  void Read(TPreciseRoundMessage& m) {
    const uint32_t count = Take<uint32_t>();
    // Each member takes at least its name's length and nine counts.
    if (count > left_ / (10 * sizeof(uint32_t))) {
      throw TMalformedFrame("fields beyond the end of the frame");
    }
    m.Round.Members.resize(count);
    for (TPreciseRoundMember& member : m.Round.Members) {
      member.Name = TakeText();
      for (std::vector<double>& visits : member.Visits) visits = TakeNumbers();
      for (std::vector<double>& visits : member.BaselineVisits) visits = TakeNumbers();
      for (int& visits : member.StillLearning) visits = Take<int32_t>();
    }
    m.Round.Calibration = TakeNumbers();
    m.Round.CalibrationMean = TakeNumbers();
  }

  void ExpectEnd() const {
    if (left_ != 0) throw TMalformedFrame("bytes left over after the fields");
  }

 private:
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
  if (length > kLongestPayload) throw TMalformedFrame("a frame longer than any message");
  if (kind == 0) throw TMalformedFrame("an unknown kind of message");
  if (pending_.size() - read_ - kHeaderSize < length) return false;
  TPayloadReader payload(pending_.data() + read_ + kHeaderSize, length);
  message = ReadAlternative(kind - 1, payload,
                            std::make_index_sequence<std::variant_size_v<TIsolationMessage>>());
  payload.ExpectEnd();
  read_ += kHeaderSize + length;
  if (read_ == pending_.size()) {
    pending_.clear();
    read_ = 0;
  }
  return true;
}
