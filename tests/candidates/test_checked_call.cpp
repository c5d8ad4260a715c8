// Every registered entry passes the engine's checked call on the case table, and the call tells a
// routine that changes a callee-saved register from one that changes only scratch registers.

#include <gtest/gtest.h>

#include <vector>

#include "tests/candidates/CandidateHarness.h"
#include "tests/candidates/EntryChecks.h"
#include "validation/CandidateCall.h"

#if defined(S32_CHECKED_CALLS)
extern "C" {
// C linkage keeps these names unmangled. The declarations and the tests that use them exist only
// where S32_CHECKED_CALLS is defined.
int32_t ClobbersRbx(const char*, std::size_t);
int32_t ClobbersRbp(const char*, std::size_t);
int32_t ClobbersR12(const char*, std::size_t);
int32_t ClobbersR13(const char*, std::size_t);
int32_t ClobbersR14(const char*, std::size_t);
int32_t ClobbersR15(const char*, std::size_t);
int32_t ClobbersOnlyScratchRegisters(const char*, std::size_t);
}
#endif

namespace {

// The outcome of texts[i] in a checked batch, as TOutcome.
TOutcome BatchOutcome(const TCallResult& result, const AnsiString& text) {
  // The batch result has only a flag for a rejection, so the message is rebuilt from the text.
  // Comparing it checks that the entry rejected, not how it worded the message.
  return result.Rejected ? RejectedOutcome(text) : ValueOutcome(result.Value);
}

#if defined(S32_CHECKED_CALLS)
TEST(CheckedCall, NamesTheRegisterThatWasNotPreserved) {
  const struct {
    TStrToInt32Function Func;
    const char* Reason;
  } faultyRoutines[] = {
      {ClobbersRbx, "rbx not preserved"}, {ClobbersRbp, "rbp not preserved"},
      {ClobbersR12, "r12 not preserved"}, {ClobbersR13, "r13 not preserved"},
      {ClobbersR14, "r14 not preserved"}, {ClobbersR15, "r15 not preserved"},
  };
  const TTextRef text{"1", 1};
  for (const auto& faulty : faultyRoutines) {
    TCallResult result;
    // A batch of one text, so a single result is room enough.
    const TBatchOutcome outcome = CallCandidate(faulty.Func, {&text, 1}, &result);
    EXPECT_EQ(outcome.End, TBatchEnd::Broken) << faulty.Reason;
    EXPECT_EQ(outcome.Reason, faulty.Reason);
  }
}

TEST(CheckedCall, AcceptsChangesOfScratchRegisters) {
  const TTextRef text{"1", 1};
  TCallResult result;
  const TBatchOutcome outcome = CallCandidate(ClobbersOnlyScratchRegisters, {&text, 1}, &result);
  EXPECT_EQ(outcome.End, TBatchEnd::Completed) << outcome.Reason;
  // The routine is expected to return 7 although the text is "1", so the check shows that its own
  // return value came through.
  EXPECT_EQ(result.Value, 7);
}
#endif

class CheckedCalls : public EntryTest {};
S32_INSTANTIATE_FOR_EVERY_ENTRY(CheckedCalls);

TEST_P(CheckedCalls, KeepTheCallingConventionAndGiveTheExpectedResults) {
  std::vector<AnsiString> texts;
  for (const TCandidateCase& testCase : CandidateCases()) texts.push_back(CaseText(testCase));
  // Pointers are taken only once texts is complete, since a growing vector may move its strings.
  // It must also stay unchanged until the call returns.
  std::vector<TTextRef> refs;
  for (const AnsiString& text : texts) refs.push_back({text.data(), text.length()});
  std::vector<TCallResult> results(texts.size());
  const TBatchOutcome outcome = CallCandidate(GetParam().Func, refs, results.data());
  // A failed expectation does not end the test, so the results gathered before a broken batch
  // stopped are still compared.
  EXPECT_EQ(outcome.End, TBatchEnd::Completed) << outcome.Reason;
  TDisagreements disagreements(GetParam().Name);
  // Only the first outcome.Calls results are looked at. Texts, results and cases share one index
  // because all follow the table's order.
  for (std::size_t i = 0; i < outcome.Calls; ++i) {
    disagreements.Check(texts[i], BatchOutcome(results[i], texts[i]),
                        ExpectedOutcome(CandidateCases()[i]));
  }
  EXPECT_EQ(disagreements.Count(), 0);
}

}  // namespace
