/*
 * Runs extended tests on a candidate in batches and compares each outcome with the reference
 * conversion. RunExtendedTest stops at the first text that differs or ends the batch abnormally,
 * RunExtendedTests passes on the first such failure, and DescribeFailure turns it into a message.
 * A default TExtendedFailure, with Test 0, stands for a pass throughout.
 */
#include "tests/extended/ExtendedRunner.h"

#include <array>
#include <span>
#include <string_view>

#include "tests/candidates/CandidateHarness.h"
#include "validation/CandidateCall.h"

namespace {

// Texts per call of CallCandidate: enough to make its set-up negligible.
constexpr std::size_t kBatch = 256;

std::string DescribeResult(const TCallResult& result) {
  return result.Rejected ? "rejection" : "the value " + std::to_string(result.Value);
}

// Value has no meaning when Rejected is set, so callers must look at Rejected first.
TCallResult ReferenceResult(const std::string& text) {
  TCallResult result;
  result.Rejected = !TryReferenceStrToInt32(text.data(), text.size(), result.Value);
  return result;
}

// Rethrowing is the way to reach the type and message behind the stored exception pointer.
std::string DescribeAbnormalEnd(const TBatchOutcome& outcome) {
  if (outcome.End != TBatchEnd::Raised) return outcome.Reason;
  try {
    std::rethrow_exception(outcome.Exception);
  } catch (const Exception& e) {
    return std::string("raised ") + e.ClassName() + " \"" + e.Message() + '"';
  } catch (...) {
    return "raised an exception of another kind";
  }
}

}  // namespace

TExtendedFailure RunExtendedTest(const TExtendedTest& test, TStrToInt32Function candidate) {
  std::array<std::string, kBatch> texts;
  std::array<TTextRef, kBatch> refs;
  std::array<TCallResult, kBatch> results;
  // The texts at their placements, as validation hands them over.
  TPlacedTexts placed;
  for (uint64_t first = 0; first < test.Count(); first += kBatch) {
    // The last batch may be short: 600 texts run as 256, 256 and 88.
    const std::size_t size =
        static_cast<std::size_t>(std::min<uint64_t>(kBatch, test.Count() - first));
    for (std::size_t i = 0; i < size; ++i) {
      test.Text(first + i, texts[i]);
      refs[i] = placed.Place(i, texts[i], test.Placement(first + i));
    }
    const TBatchOutcome outcome =
        CallCandidate(candidate, std::span(refs.data(), size), results.data());
    // Only the first outcome.Calls results are compared. This comes before the check of the
    // batch's end, so a wrong value is reported ahead of an exception at a later text.
    for (std::size_t i = 0; i < outcome.Calls; ++i) {
      const TCallResult expected = ReferenceResult(texts[i]);
      if (results[i].Rejected == expected.Rejected &&
          (expected.Rejected || results[i].Value == expected.Value)) {
        continue;
      }
      return {test.Number(), first + i, texts[i],
              "gave " + DescribeResult(results[i]) + ", expected " + DescribeResult(expected)};
    }
    if (outcome.End != TBatchEnd::Completed) {
      // With Calls results complete, the text at that index is the one that ended the batch.
      const std::size_t i = outcome.Calls;
      return {test.Number(), first + i, texts[i], DescribeAbnormalEnd(outcome)};
    }
  }
  return {};
}

TExtendedFailure RunExtendedTests(TStrToInt32Function candidate) {
  for (const TExtendedTest* test : ExtendedTests()) {
    TExtendedFailure failure = RunExtendedTest(*test, candidate);
    // Test numbers must not be 0, or a failure would be taken for a pass here.
    if (failure.Test != 0) return failure;
  }
  return {};
}

std::string DescribeFailure(const TExtendedFailure& failure) {
  if (failure.Test == 0) return "passed";
  return "test " + std::to_string(failure.Test) + ", text " + std::to_string(failure.Index) + " " +
         DescribeText(failure.Text) + ": " + failure.Detail;
}
