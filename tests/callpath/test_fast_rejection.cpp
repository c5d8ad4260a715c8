// Rejections that return to the batch give every registered entry exactly the outcome of thrown
// ones, on the case table and on a stream of generated texts, in one batch and in small ones; the
// bare loop that the checks are measured against gives the same results.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "candidates/SysUtils.h"
#include "tests/callpath/BatchTexts.h"
#include "tests/candidates/CandidateHarness.h"
#include "tests/candidates/EntryChecks.h"
#include "tests/candidates/TextGenerator.h"

namespace {

constexpr int kGeneratedTexts = 3000;

// Puts the case table first, then 3000 generated texts from a generator seeded with the entry's
// name.
std::vector<AnsiString> EquivalenceTexts(const std::string& entryName) {
  std::vector<AnsiString> texts;
  for (const TCandidateCase& testCase : CandidateCases()) texts.push_back(CaseText(testCase));
  TTextGenerator generator(SeedFromName(entryName));
  for (int i = 0; i < kGeneratedTexts; ++i) texts.push_back(generator.Next());
  return texts;
}

// A batch's outcome in comparable form: the end and the exception become text, and the results are
// copied, because the next Call on the same texts overwrites them.
struct TBatchRecord {
  std::string End;
  std::size_t Calls = 0;
  std::string Reason;
  std::string Exception;
  std::vector<TCallResult> Results;
};

TBatchRecord Record(TBatchTexts& texts, TStrToInt32Function candidate, bool fast) {
  const TBatchOutcome outcome = texts.Call(candidate, {fast, 10});
  return {EndName(outcome.End), outcome.Calls, outcome.Reason, ExceptionText(outcome),
          texts.Results()};
}

class FastRejection : public EntryTest {};
S32_INSTANTIATE_FOR_EVERY_ENTRY(FastRejection);

TEST_P(FastRejection, GivesTheOutcomesOfThrownRejections) {
  const std::vector<AnsiString> all = EquivalenceTexts(GetParam().Name);
  TBatchTexts texts(all);
  const TBatchRecord fast = Record(texts, GetParam().Func, true);
  const TBatchRecord thrown = Record(texts, GetParam().Func, false);
  // Requires completion of the fast batch only; the comparison of ends below extends it to the
  // thrown one.
  EXPECT_EQ(fast.End, "Completed") << fast.Reason << fast.Exception;
  EXPECT_EQ(fast.End, thrown.End);
  EXPECT_EQ(fast.Calls, thrown.Calls);
  EXPECT_EQ(fast.Reason, thrown.Reason);
  EXPECT_EQ(fast.Exception, thrown.Exception);
  int disagreements = 0;
  // Both result vectors have one element per text, even after a batch that ended early, so this
  // index stays in range for both.
  for (std::size_t i = 0; i < fast.Calls; ++i) {
    const TCallResult expected = ReferenceResult(all[i]);
    // Compares each way with the reference rather than with the other, so an error common to both
    // still counts.
    if (fast.Results[i] == expected && thrown.Results[i] == expected) continue;
    // Describes the first five disagreements only; the check after the loop reports the full
    // count.
    if (++disagreements <= 5) {
      ADD_FAILURE() << DescribeText(all[i].view()) << ": fast " << fast.Results[i].Value << "/"
                    << fast.Results[i].Rejected << ", thrown " << thrown.Results[i].Value << "/"
                    << thrown.Results[i].Rejected;
    }
  }
  EXPECT_EQ(disagreements, 0);
}

TEST_P(FastRejection, GivesTheSameResultsInSmallBatches) {
  const std::vector<AnsiString> all = EquivalenceTexts(GetParam().Name);
  std::size_t size = 1;
  // Sizes run from 1 to 17 and start again at 1. The start moves on by the old size before the
  // size changes, so batches begin at 0, 1, 3, 6 and so on, without gaps or overlaps.
  for (std::size_t start = 0; start < all.size(); start += size, size = size % 17 + 1) {
    // Cuts the last batch to the texts that are left.
    const std::size_t end = std::min(all.size(), start + size);
    TBatchTexts texts(std::vector<AnsiString>(all.begin() + start, all.begin() + end));
    // Uses the default settings, unlike the test above, which chooses the way of rejecting itself.
    const TBatchOutcome outcome = texts.Call(GetParam().Func);
    ASSERT_EQ(EndName(outcome.End), "Completed") << outcome.Reason;
    for (std::size_t i = 0; i < texts.Size(); ++i) {
      ASSERT_EQ(texts.Results()[i], ReferenceResult(texts.Text(i)))
          << DescribeText(texts.Text(i).view());
    }
  }
}

// The loop that the checked call is measured against calls the same texts in the same order and
// writes the same results; a rejection leaves it as a throw.
TEST_P(FastRejection, TheBareLoopGivesTheResultsOfTheCheckedCall) {
  std::vector<AnsiString> valid;
  AnsiString rejected;
  for (const AnsiString& text : EquivalenceTexts(GetParam().Name)) {
    if (!ReferenceResult(text).Rejected) {
      valid.push_back(text);
    } else if (rejected.length() == 0) {
      rejected = text;
    }
  }
  TBatchTexts texts(valid);
  ASSERT_EQ(EndName(texts.Call(GetParam().Func).End), "Completed");
  std::vector<TTextRef> refs;
  for (const AnsiString& text : valid) refs.push_back({text.data(), text.length()});
  std::vector<TCallResult> bare(refs.size(), TCallResult{-1, true});
  CallCandidateBare(GetParam().Func, refs, bare.data());
  EXPECT_EQ(bare, texts.Results());
  const TTextRef rejectedRef{rejected.data(), rejected.length()};
  TCallResult result;
  EXPECT_THROW(CallCandidateBare(GetParam().Func, {&rejectedRef, 1}, &result), EConvertError)
      << DescribeText(rejected.view());
}

}  // namespace
