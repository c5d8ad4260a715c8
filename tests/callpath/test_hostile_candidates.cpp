// Candidates that break the calling convention, fault, stall or raise wrongly: each batch ends as
// it must, with its reason and at the text concerned, whether rejections are thrown or not, and
// the harness is whole again for the next batch on the same thread.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "candidates/StrToInt32GAVUnit.h"
#include "candidates/StrToInt32NEBUnit.h"
#include "candidates/StrToInt32RTLUnit.h"
#include "tests/callpath/BatchTexts.h"
#include "tests/callpath/HostileCandidates.h"
#include "validation/CallRun.h"

namespace {

// Short, so that the stalling candidates cost little; the others get one that a loaded machine
// cannot overrun.
constexpr double kShortTimeout = 0.2;
constexpr double kLongTimeout = 10;

// One row of the table: a candidate and the whole outcome its batch must give. Reason and
// Exception are compared as complete strings, so Raised rows fill Exception, TimedOut, Faulted and
// Broken rows fill Reason, and Completed rows leave both empty.
struct THostileCase {
  const char* Name;
  TStrToInt32Function Candidate;
  TBatchEnd End;
  std::size_t Calls;  // the index of the text at which the batch ends
  std::string Reason;
  std::string Exception;  // Raised: the exception's class and message
};

// Texts valid and invalid, the same for every case.
TBatchTexts HostileBatch() {
  // The order and number of the texts are part of the table: kIndexOf13 and kIndexOf7 point into
  // this list, and the Completed rows expect 8 calls. Rejected texts stand at index 1 and at the
  // end, so a batch that ends at 13 or at 7 has already passed a rejection.
  return {"12", "x", "-2", "13", "$1F", "7", " 5", ""};
}

constexpr std::size_t kIndexOf13 = 3;
constexpr std::size_t kIndexOf7 = 5;
constexpr std::size_t kLastIndex = 7;

const std::string kSegmentationFault = "External exception SIGSEGV (Segmentation fault)";
const std::string kOtherRejected = "EConvertError: 'other' is not a valid integer value";
const std::string kTimedOut = "did not return within 0.2 s";
const std::string kMissingEmms = "x87 stack not empty: missing EMMS";

std::vector<THostileCase> HostileCases() {
  std::vector<THostileCase> cases = {
      {"RejectsAnotherTextInFrame", RejectsAnotherTextInFrame, TBatchEnd::Raised, 0, "",
       kOtherRejected},
      {"RaisesFromADeepFrame", RaisesFromADeepFrame, TBatchEnd::Completed, 8, "", ""},
      {"ThrowsIntOverflowOn13", ThrowsIntOverflowOn13, TBatchEnd::Raised, kIndexOf13, "",
       "EIntOverflow: Integer overflow"},
      {"NeverReturnsInCpp", NeverReturnsInCpp, TBatchEnd::TimedOut, 0, kTimedOut, ""},
      {"ReadsForbiddenMemory", ReadsForbiddenMemory, TBatchEnd::Faulted, 0, kSegmentationFault, ""},
      {"OverflowsTheStackInCpp", OverflowsTheStackInCpp, TBatchEnd::Faulted, 0, kSegmentationFault,
       ""},
      // Seen after the batch, at its last text.
      {"BlocksASignal", BlocksASignal, TBatchEnd::Broken, kLastIndex, "signal mask changed", ""},
      {"InstallsItsOwnSegvHandler", InstallsItsOwnSegvHandler, TBatchEnd::Broken, kLastIndex,
       "disposition of SIGSEGV changed", ""},
  };
#if defined(__x86_64__)
  const std::vector<THostileCase> assembler = {
      {"NeverReturns", NeverReturns, TBatchEnd::TimedOut, 0, kTimedOut, ""},
      {"ReadsAddressZero", ReadsAddressZero, TBatchEnd::Faulted, 0, kSegmentationFault, ""},
      {"OverflowsTheStack", OverflowsTheStack, TBatchEnd::Faulted, 0, kSegmentationFault, ""},
      {"LosesItsStackAndFaults", LosesItsStackAndFaults, TBatchEnd::Faulted, 0, kSegmentationFault,
       ""},
      {"LosesItsStackAndSpins", LosesItsStackAndSpins, TBatchEnd::TimedOut, 0, kTimedOut, ""},
      {"RejectsAnotherTextByJump", RejectsAnotherTextByJump, TBatchEnd::Raised, 0, "",
       kOtherRejected},
      {"PreservesEverything", PreservesEverything, TBatchEnd::Completed, 8, "", ""},
  };
  cases.insert(cases.end(), assembler.begin(), assembler.end());
#endif
#if defined(S32_CHECKED_CALLS)
  const std::vector<THostileCase> breaking = {
      // The checked call leaves the 32 bytes above the return address unused.
      {"WritesTheHomeSpace", WritesTheHomeSpace, TBatchEnd::Completed, 8, "", ""},
      {"ChangesRbx", ChangesRbx, TBatchEnd::Broken, 0, "rbx not preserved", ""},
      {"ChangesRbp", ChangesRbp, TBatchEnd::Broken, 0, "rbp not preserved", ""},
      {"ChangesR12", ChangesR12, TBatchEnd::Broken, 0, "r12 not preserved", ""},
      {"ChangesR13", ChangesR13, TBatchEnd::Broken, 0, "r13 not preserved", ""},
      {"ChangesR14", ChangesR14, TBatchEnd::Broken, 0, "r14 not preserved", ""},
      {"ChangesR15", ChangesR15, TBatchEnd::Broken, 0, "r15 not preserved", ""},
      {"ChangesR14OnSeven", ChangesR14OnSeven, TBatchEnd::Broken, kIndexOf7, "r14 not preserved",
       ""},
      {"ChangesMxcsrOnSeven", ChangesMxcsrOnSeven, TBatchEnd::Broken, kIndexOf7, "MXCSR changed",
       ""},
      {"LeavesDirectionFlagSetOnSeven", LeavesDirectionFlagSetOnSeven, TBatchEnd::Broken, kIndexOf7,
       "direction flag set", ""},
      {"ChangesR14AndRejectsByJump", ChangesR14AndRejectsByJump, TBatchEnd::Broken, 0,
       "r14 not preserved", ""},
      {"LeavesDirectionFlagSet", LeavesDirectionFlagSet, TBatchEnd::Broken, 0, "direction flag set",
       ""},
      {"LowersStackPointerBy8", LowersStackPointerBy8, TBatchEnd::Broken, 0,
       "stack pointer not preserved", ""},
      {"RaisesStackPointerBy8", RaisesStackPointerBy8, TBatchEnd::Broken, 0,
       "stack pointer not preserved", ""},
      {"ChangesMxcsr", ChangesMxcsr, TBatchEnd::Broken, 0, "MXCSR changed", ""},
      {"ChangesX87ControlWord", ChangesX87ControlWord, TBatchEnd::Broken, 0,
       "x87 control word changed", ""},
      {"LeavesMmxState", LeavesMmxState, TBatchEnd::Broken, 0, kMissingEmms, ""},
      {"LeavesAValueOnTheX87Stack", LeavesAValueOnTheX87Stack, TBatchEnd::Broken, 0, kMissingEmms,
       ""},
      {"LeavesMmxStateOnSeven", LeavesMmxStateOnSeven, TBatchEnd::Broken, kIndexOf7, kMissingEmms,
       ""},
  };
  cases.insert(cases.end(), breaking.begin(), breaking.end());
  if (UpperVectorStateReported()) {
    cases.push_back({"LeavesTheUpperVectorStateDirty", LeavesTheUpperVectorStateDirty,
                     TBatchEnd::Broken, 0, "upper vector state dirty: missing VZEROUPPER", ""});
  }
#endif
  return cases;
}

// Well-behaved entries of each kind on texts valid and invalid: all of them right again.
void ExpectTheHarnessWhole(const TControlState& before) {
  EXPECT_EQ(ReadControlState(), before);
  TBatchTexts texts = {"92", "", "-$1E", "12x", " 7", "2147483648", "-2147483648"};
  const TStrToInt32Function wellBehaved[] = {ReferenceStrToInt32, StrToInt32_GAV_IA32_4_a,
                                             StrToInt32_NEB_IA32_4_a, StrToInt32_GAV_Pas_24_a};
  for (const TStrToInt32Function candidate : wellBehaved) {
    const TBatchOutcome outcome = texts.Call(candidate);
    EXPECT_EQ(EndName(outcome.End), "Completed") << outcome.Reason;
    for (std::size_t i = 0; i < texts.Size(); ++i) {
      EXPECT_EQ(texts.Results()[i], ReferenceResult(texts.Text(i))) << i;
    }
  }
}

class HostileCandidate : public ::testing::TestWithParam<THostileCase> {};

// GoogleTest makes Name the suffix of the test's name, so it must be unique in the table and hold
// nothing but letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Table, HostileCandidate, ::testing::ValuesIn(HostileCases()),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_P(HostileCandidate, EndsItsBatchAtItsTextAndLeavesTheHarnessWhole) {
  const THostileCase& hostile = GetParam();
  OnAThreadOfItsOwn([&hostile] {
    for (const bool fast : {true, false}) {
      SCOPED_TRACE(fast ? "fast rejection" : "thrown rejection");
      const TControlState before = ReadControlState();
      TBatchTexts texts = HostileBatch();
      const double timeout = hostile.End == TBatchEnd::TimedOut ? kShortTimeout : kLongTimeout;
      const TBatchOutcome outcome = texts.Call(hostile.Candidate, {fast, timeout});
      EXPECT_EQ(EndName(outcome.End), EndName(hostile.End));
      EXPECT_EQ(outcome.Calls, hostile.Calls);
      EXPECT_EQ(outcome.Reason, hostile.Reason);
      EXPECT_EQ(ExceptionText(outcome), hostile.Exception);
      for (std::size_t i = 0; i < outcome.Calls; ++i) {
        EXPECT_EQ(texts.Results()[i], ReferenceResult(texts.Text(i))) << i;
      }
      ExpectTheHarnessWhole(before);
    }
  });
}

#if defined(S32_CHECKED_CALLS)
// A run of valid texts checks the registers in full only at its last calls and its end; a register
// changed back by then must still be seen, at the first call that changed it: one inverted on
// every call, in runs of every length, and one inverted on each of twenty texts in the middle of a
// long run.
TEST(CheckedCall, SeesARegisterChangedBackWithinOneRun) {
  struct TCase {
    const char* Name;
    TStrToInt32Function Candidate;
    std::size_t FirstSeven;  // where a run of twenty "7"s starts; none when past the batch
    const char* Reason;
  };
  constexpr std::size_t kNone = 1000;
  const TCase cases[] = {
      {"ChangesRbx", ChangesRbx, kNone, "rbx not preserved"},
      {"ChangesRbp", ChangesRbp, kNone, "rbp not preserved"},
      {"ChangesR12", ChangesR12, kNone, "r12 not preserved"},
      {"ChangesR13", ChangesR13, kNone, "r13 not preserved"},
      {"ChangesR14", ChangesR14, kNone, "r14 not preserved"},
      {"ChangesR15", ChangesR15, kNone, "r15 not preserved"},
      {"ChangesR14OnSeven", ChangesR14OnSeven, 20, "r14 not preserved"},
  };
  const auto batch = [](std::size_t length, std::size_t firstSeven) {
    TBatchTexts texts;
    for (std::size_t i = 0; i < length; ++i) {
      texts.Add(i >= firstSeven && i < firstSeven + 20 ? "7" : "1" + std::to_string(i));
    }
    return texts;
  };
  OnAThreadOfItsOwn([&cases, &batch] {
    for (const TCase& c : cases) {
      const bool everyCall = c.FirstSeven == kNone;
      for (std::size_t length = everyCall ? 1 : 100; length <= 100; ++length) {
        SCOPED_TRACE(std::string(c.Name) + ", " + std::to_string(length) + " texts");
        TBatchTexts texts = batch(length, c.FirstSeven);
        const TBatchOutcome outcome = texts.Call(c.Candidate);
        EXPECT_EQ(EndName(outcome.End), "Broken");
        EXPECT_EQ(outcome.Calls, everyCall ? 0 : c.FirstSeven);
        EXPECT_EQ(outcome.Reason, c.Reason);
      }
    }
  });
}
#endif

TEST(CheckedCall, GivesEveryResultOfAWellBehavedBatch) {
  TBatchTexts texts;
  // 601 numbers, each also with a z appended, make 1202 texts in which accepted and rejected calls
  // alternate.
  for (int i = -300; i <= 300; ++i) {
    texts.Add(std::to_string(i));
    texts.Add(std::to_string(i) + "z");
  }
  for (const bool fast : {true, false}) {
    const TBatchOutcome outcome = texts.Call(ReferenceStrToInt32, {fast, 10});
    EXPECT_EQ(EndName(outcome.End), "Completed");
    EXPECT_EQ(outcome.Calls, texts.Size());
    for (std::size_t i = 0; i < texts.Size(); ++i) {
      ASSERT_EQ(texts.Results()[i], ReferenceResult(texts.Text(i))) << i;
    }
  }
}

TEST(CheckedCall, RejectsByAnyOfTheRaiseRoutinesAndByACopyOfTheText) {
  // The text's own characters quoted from another storage are still the whole text.
  const auto quotesACopy = [](const char* chars, std::size_t length) -> int32_t {
    // The routine gets equal bytes at another address, so the batch can recognise its text here by
    // length and characters but not by pointer.
    const std::string copy(chars, length);
    RaiseInvalidInteger(copy.c_str(), copy.size());
  };
  const TStrToInt32Function routines[] = {
      +[](const char* c, std::size_t n) -> int32_t { RaiseInvalidInteger(c, n); },
      +[](const char* c, std::size_t n) -> int32_t { RaiseInvalidInteger_GAV(c, n); },
      +[](const char* c, std::size_t n) -> int32_t { RaiseInvalidInteger_NEB(c, n); }, quotesACopy};
  for (const TStrToInt32Function routine : routines) {
    for (const bool fast : {true, false}) {
      // The two empty texts are there to differ in storage. The last text has a NUL in the middle,
      // so a comparison that stopped there would miss the 2; its literal is split because \02
      // would be read as one octal escape, and the length 3 counts the characters on both sides of
      // the NUL.
      TBatchTexts texts = {"a", "", AnsiString::EmptyWithStorage(),
                           AnsiString("1\0"
                                      "2",
                                      3)};
      const TBatchOutcome outcome = texts.Call(routine, {fast, 10});
      EXPECT_EQ(EndName(outcome.End), "Completed") << ExceptionText(outcome);
      for (const TCallResult& result : texts.Results()) EXPECT_TRUE(result.Rejected);
    }
  }
}

TEST(CheckedCall, OutsideItsCallsTheRaiseRoutinesThrow) {
  TBatchTexts texts = {"1"};
  // A batch comes first so that whatever it sets up for catching rejections must be gone by the
  // time the routine is called directly.
  texts.Call(StrToInt32_GAV_IA32_4_a);
  try {
    RaiseInvalidInteger_GAV("ab", 2);
    ADD_FAILURE() << "nothing thrown";
  } catch (const EConvertError& error) {
    EXPECT_EQ(error.Message(), "'ab' is not a valid integer value");
  }
  EXPECT_THROW(StrToInt32_NEB_IA32_7_a("q", 1), EConvertError);
}

// The value of its text through an inner checked batch of GAV IA32 5, plus 5; empty when the
// inner batch rejects the text (or goes wrong).
std::optional<int32_t> ThroughAnInnerBatch(const char* chars, std::size_t length) {
  TBatchTexts inner = {"5", "y", AnsiString(chars, length)};
  const TBatchOutcome outcome = inner.Call(StrToInt32_GAV_IA32_5_a);
  // An inner batch that goes wrong gives the value -1, not an empty result. Neither 6, 35 nor a
  // rejection equals it, so the outer test fails at the text concerned.
  if (outcome.End != TBatchEnd::Completed || !inner.Results()[1].Rejected) return -1;
  if (inner.Results()[2].Rejected) return std::nullopt;
  return inner.Results()[2].Value + inner.Results()[0].Value;
}

// A candidate that validates another candidate through the checked call, as a harness would. It
// owns nothing when it rejects, as a candidate must.
int32_t CallsACandidateItself(const char* chars, std::size_t length) {
  // The inner texts and outcome are destroyed when ThroughAnInnerBatch returns, so this frame
  // holds just an optional int at the moment it raises.
  const std::optional<int32_t> value = ThroughAnInnerBatch(chars, length);
  if (!value) RaiseInvalidInteger(chars, length);
  return *value;
}

TEST(CheckedCall, KeepsAnOuterBatchOfTheSameThread) {
  TBatchTexts texts = {"1", "w", "30"};
  // Three outer calls, each running an inner batch of three. After an inner batch ends, the outer
  // one must still recognise the rejection of w and go on to 30.
  const TBatchOutcome outcome = texts.Call(CallsACandidateItself);
  EXPECT_EQ(EndName(outcome.End), "Completed") << outcome.Reason;
  EXPECT_EQ(texts.Results()[0], (TCallResult{6, false}));
  EXPECT_EQ(texts.Results()[1], (TCallResult{0, true}));
  EXPECT_EQ(texts.Results()[2], (TCallResult{35, false}));
}

TEST(CheckedCall, AnEmptyBatchIsComplete) {
  TBatchTexts texts;
  // The candidate would not return if called, so Completed with 0 calls shows that it was not
  // called.
  const TBatchOutcome outcome = texts.Call(NeverReturnsInCpp);
  EXPECT_EQ(EndName(outcome.End), "Completed");
  EXPECT_EQ(outcome.Calls, 0u);
}

}  // namespace
