/*
 * Builds candidate conversion functions that go wrong on chosen inputs, and runs the validation
 * engine in a form that tests can compare. DeviatingCandidate stores deviations in a slot and
 * returns the function bound to it, which follows ReferenceStrToInt32 for inputs not listed.
 * RunEngine seeds the global RandomState, runs the request and gathers verdicts, messages and the
 * final state in one record. The slots are shared state, so fill them before the run that reads
 * them.
 */
#include "tests/validation/EngineTestSupport.h"

#include <array>
#include <cstring>
#include <ostream>

#include "candidates/SysUtils.h"
#include "data/BenchmarkData.h"
#include "validation/ValidationRun.h"

namespace {

std::array<std::vector<TDeviation>, 4> slots;

// The first match wins. Texts are compared by length and bytes, so embedded zeros count, and an
// empty input never reaches memcmp with a pointer that may be null.
const TDeviation* DeviationFor(std::size_t slot, const char* chars, std::size_t length) {
  for (const TDeviation& deviation : slots[slot]) {
    if (deviation.Text.size() == length &&
        (length == 0 || std::memcmp(deviation.Text.data(), chars, length) == 0)) {
      return &deviation;
    }
  }
  return nullptr;
}

int32_t Answer(const TDeviation& deviation, const char* chars, std::size_t length) {
  switch (deviation.Kind) {
    case TDeviation::TKind::Value:
      return deviation.Value;
    case TDeviation::TKind::Rejection:
      RaiseInvalidInteger(chars, length);
    case TDeviation::TKind::ShortMessage:
      // Passes on the first character only, so the deviation's text must hold at least one.
      RaiseInvalidInteger(chars, 1);
    case TDeviation::TKind::IntOverflow:
      throw EIntOverflow("Arithmetic overflow");
    case TDeviation::TKind::OtherException:
      throw Exception("not a conversion error");
    case TDeviation::TKind::Fault: {
      // Through a volatile pointer, so that the compiler cannot see the address.
      const volatile int32_t* volatile unmapped = nullptr;
      // Reads address 8, two 4-byte elements past null, to cause a memory fault instead of a
      // thrown exception.
      return unmapped[2];
    }
  }
  return 0;
}

// A plain function pointer cannot carry data, so the slot number is part of the function itself.
template <std::size_t Slot>
int32_t Deviating(const char* chars, std::size_t length) {
  if (const TDeviation* deviation = DeviationFor(Slot, chars, length)) {
    return Answer(*deviation, chars, length);
  }
  return ReferenceStrToInt32(chars, length);
}

constexpr TStrToInt32Function kSlotFunctions[] = {Deviating<0>, Deviating<1>, Deviating<2>,
                                                  Deviating<3>};

}  // namespace

TStrToInt32Function DeviatingCandidate(std::size_t slot, std::vector<TDeviation> deviations) {
  // Throws for a slot above 3, before the unchecked indexing below. Refilling a slot also changes
  // the function handed out for it earlier.
  slots.at(slot) = std::move(deviations);
  return kSlotFunctions[slot];
}

int32_t CuttingLongMessages(const char* chars, std::size_t length) {
  int32_t value;
  if (TryReferenceStrToInt32(chars, length, value)) return value;
  // An invalid text of 1500 characters is reported by its first 1000.
  RaiseInvalidInteger(chars, std::min<std::size_t>(length, 1000));
}

std::ostream& operator<<(std::ostream& out, const TRunRecord& record) {
  out << "{verdicts:";
  for (const auto& verdict : record.Verdicts) {
    out << " [" << (verdict.Passed ? "Passed" : "Failed") << " test " << verdict.FailingTest;
    if (!verdict.Detail.empty()) out << " (" << verdict.Detail << ")";
    out << "]";
  }
  out << "; messages:";
  for (const auto& message : record.Messages) out << " \"" << message << "\"";
  return out << "; state " << record.RandomState << "}";
}

TRunRecord RunEngine(const std::vector<TStrToInt32Function>& candidates,
                     const std::vector<const TEngineTest*>& tests, int threads, uint32_t seed) {
  std::vector<TFunctionEntry> entries;
  for (const TStrToInt32Function candidate : candidates) entries.push_back({"", candidate});
  TRunRecord record;
  TRunRequest request;
  request.Entries = entries;
  request.Tests = tests;
  request.Threads = threads;
  request.ShowErrorDialog = true;
  request.MessageBox = [&record](const std::string& caption, const std::string& message) {
    record.Messages.push_back(caption + ": " + message);
  };
  RandomState = seed;
  for (const TEntryResult& result : RunValidation(request)) {
    record.Verdicts.push_back(
        {result.Verdict.Passed, result.Verdict.FailingTest, result.Verdict.Detail});
  }
  record.RandomState = RandomState;
  return record;
}

// No blank or newline separates the text from the result: test 3, "12" and 5 end in "Validate3
// String: 12Result: 5".
std::string FailureMessage(int test, const std::string& text, int32_t result) {
  return "Error: Function failed in Validate" + std::to_string(test) + " String: " + text +
         "Result: " + std::to_string(result);
}
