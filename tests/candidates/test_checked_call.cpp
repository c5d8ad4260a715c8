// The register-checking call: it catches a routine that changes a callee-saved register, lets
// exceptions through, and every registered entry passes it on the case table.

#include <gtest/gtest.h>

#include "tests/candidates/CandidateHarness.h"
#include "tests/candidates/CheckedCall.h"
#include "tests/candidates/EntryChecks.h"

extern "C" {
int32_t ClobbersRbx(const char*, std::size_t);
int32_t ClobbersRbp(const char*, std::size_t);
int32_t ClobbersR12(const char*, std::size_t);
int32_t ClobbersR13(const char*, std::size_t);
int32_t ClobbersR14(const char*, std::size_t);
int32_t ClobbersR15(const char*, std::size_t);
int32_t ClobbersOnlyScratchRegisters(const char*, std::size_t);
}

using namespace std::string_literals;

namespace {

// A routine of the candidate shape that calls the trampoline directly with a text it rejects,
// and catches the exception. It saves none of the checked registers itself, so it returns them as
// the unwinding through the trampoline left them.
int32_t CatchesARejectionThroughTheTrampoline(const char*, std::size_t) {
  const uint64_t values[6] = {1, 2, 3, 4, 5, 6};
  uint64_t changed[6];
  try {
    CheckedCandidateCall(ReferenceStrToInt32, "-", 1, values, changed);
  } catch (const EConvertError&) {
    return 1;
  }
  return 0;
}

}  // namespace

TEST(CheckedCall, NamesTheRegisterThatWasNotPreserved) {
  struct TFaulty {
    TStrToInt32Function Func;
    const char* Message;
  };
  const TFaulty faultyRoutines[] = {
      {ClobbersRbx, "failed to preserve register rbx"},
      {ClobbersRbp, "failed to preserve register rbp"},
      {ClobbersR12, "failed to preserve register r12"},
      {ClobbersR13, "failed to preserve register r13"},
      {ClobbersR14, "failed to preserve register r14"},
      {ClobbersR15, "failed to preserve register r15"},
  };
  for (const TFaulty& faulty : faultyRoutines) {
    try {
      CheckedCall(faulty.Func, "1", 1);
      ADD_FAILURE() << "no failure reported for " << faulty.Message;
    } catch (const ERegisterNotPreserved& error) {
      EXPECT_STREQ(error.what(), faulty.Message);
    }
  }
}

TEST(CheckedCall, AcceptsChangesOfScratchRegisters) {
  EXPECT_EQ(CheckedCall(ClobbersOnlyScratchRegisters, "1", 1), 7);
}

TEST(CheckedCall, PassesArgumentsAndResultAndLetsExceptionsThrough) {
  EXPECT_EQ(CheckedCall(ReferenceStrToInt32, " -$1E", 5), -30);
  const AnsiString rejected(
      "12x\0"
      "3"s);
  try {
    CheckedCall(ReferenceStrToInt32, rejected.data(), rejected.length());
    ADD_FAILURE() << "no EConvertError";
  } catch (const EConvertError& error) {
    EXPECT_EQ(error.Message(), FormatInvalidIntegerMessage(rejected.data(), rejected.length()));
  }
  // Unwinding through the inner trampoline gives the catching routine its registers back, or the
  // outer checked call reports the ones that still hold the inner call's values.
  EXPECT_EQ(CheckedCall(CatchesARejectionThroughTheTrampoline, "", 0), 1);
}

class CheckedCalls : public EntryTest {};
S32_INSTANTIATE_FOR_EVERY_ENTRY(CheckedCalls);

TEST_P(CheckedCalls, PreserveTheCalleeSavedRegisters) {
  TDisagreements disagreements(GetParam().Name);
  for (const TCandidateCase& testCase : CandidateCases()) {
    const AnsiString text = CaseText(testCase);
    const TOutcome outcome =
        OutcomeOf([&] { return CheckedCall(GetParam().Func, text.data(), text.length()); });
    disagreements.Check(text, outcome, ExpectedOutcome(testCase));
  }
  EXPECT_EQ(disagreements.Count(), 0);
}
