// Why a rejection may return to the batch without unwinding: the frames it leaves behind have no
// landing pads. At every rejection of every registered entry on the case table, a survey of the
// frames between the raise routine and the entry's caller finds none that carries language-
// specific data (an LSDA: cleanups or handlers for the unwinder to run); unwinding such frames
// runs nothing in them, so leaving them is the same. A frame that owns a string does carry one,
// which shows that the survey sees them.

#include <gtest/gtest.h>
#include <unwind.h>

#include <cstdint>
#include <string>

#include "candidates/StrToInt32GAVUnit.h"
#include "candidates/StrToInt32NEBUnit.h"
#include "candidates/StrToInt32RTLUnit.h"
#include "tests/candidates/CandidateHarness.h"
#include "tests/candidates/EntryChecks.h"

namespace {

struct TFrameSurvey {
  int Frames = 0;  // frames between the raise routine and the function that called the candidate
  int FramesWithLsda = 0;
};

thread_local TFrameSurvey* survey = nullptr;

extern "C" [[noreturn]] void SurveyingHook(const char* chars, std::size_t length);
[[gnu::noinline]] void SurveyFrames();
TFrameSurvey SurveyRejection(TStrToInt32Function candidate, const AnsiString& text);

// The function that contains the frame's instruction; the return address of a call that does
// not return may lie past its function's end.
const void* FrameFunction(_Unwind_Context* context) {
  int beforeInstruction = 0;
  uintptr_t ip = _Unwind_GetIPInfo(context, &beforeInstruction);
  if (beforeInstruction == 0) --ip;
  return _Unwind_FindEnclosingFunction(reinterpret_cast<void*>(ip));
}

_Unwind_Reason_Code VisitFrame(_Unwind_Context* context, void*) {
  const void* function = FrameFunction(context);
  if (function == reinterpret_cast<void*>(&SurveyFrames) ||
      function == reinterpret_cast<void*>(&SurveyingHook)) {
    return _URC_NO_REASON;
  }
  if (function == reinterpret_cast<void*>(&SurveyRejection)) return _URC_NORMAL_STOP;
  ++survey->Frames;
  if (_Unwind_GetLanguageSpecificData(context) != nullptr) ++survey->FramesWithLsda;
  return _URC_NO_REASON;
}

void SurveyFrames() {
  _Unwind_Backtrace(VisitFrame, nullptr);
}

// Set as RejectionHook, it is reached by a jump from the raise routine and so runs as if the
// candidate had called it; it surveys the frames, then throws as the raise routine would.
extern "C" void SurveyingHook(const char* chars, std::size_t length) {
  SurveyFrames();
  ThrowInvalidInteger(chars, length);
}

// Calls `candidate` with the survey hook set; the survey of its rejection, if it rejected.
[[gnu::noinline, gnu::noclone]] TFrameSurvey SurveyRejection(TStrToInt32Function candidate,
                                                             const AnsiString& text) {
  TFrameSurvey result;
  survey = &result;
  RejectionHook = reinterpret_cast<const void*>(&SurveyingHook);
  try {
    candidate(text.data(), text.length());
  } catch (const EConvertError&) {
  }
  RejectionHook = nullptr;
  survey = nullptr;
  return result;
}

// Not a candidate: a frame that a throw has to clean up.
int32_t OwnsAString(const char* chars, std::size_t length) {
  const std::string copy(chars, length);
  if (copy != "1") RaiseInvalidInteger(chars, length);
  return static_cast<int32_t>(copy.size());
}

TEST(RejectionFrames, TheSurveyFindsAFrameThatNeedsCleaningUp) {
  const TFrameSurvey found = SurveyRejection(OwnsAString, "2");
  EXPECT_EQ(found.FramesWithLsda, 1);
}

class RejectionFrames : public EntryTest {};
S32_INSTANTIATE_FOR_EVERY_ENTRY(RejectionFrames);

TEST_P(RejectionFrames, LeaveNothingToCleanUp) {
  int rejections = 0;
  for (const TCandidateCase& testCase : CandidateCases()) {
    if (testCase.Value) continue;
    const AnsiString text = CaseText(testCase);
    const TFrameSurvey found = SurveyRejection(GetParam().Func, text);
    ++rejections;
    EXPECT_EQ(found.FramesWithLsda, 0) << DescribeText(text.view());
    if (found.FramesWithLsda != 0) break;
  }
  EXPECT_GT(rejections, 0);
}

TEST(RejectionFrames, CountTheFramesOfCandidatesThatRaiseFromInside) {
  // The reference raises from its own frame; of the assembler candidates, NEB IA32 4's wrapper
  // from its frame, GAV IA32 4 and NEB IA32 7 by a tail jump.
  EXPECT_GE(SurveyRejection(ReferenceStrToInt32, "x").Frames, 1);
#if defined(S32_ASSEMBLER_CANDIDATES)
  EXPECT_EQ(SurveyRejection(StrToInt32_NEB_IA32_4_a, "x").Frames, 1);
  EXPECT_EQ(SurveyRejection(StrToInt32_GAV_IA32_4_a, "x").Frames, 0);
  EXPECT_EQ(SurveyRejection(StrToInt32_NEB_IA32_7_a, "x").Frames, 0);
#endif
}

}  // namespace
