#include <fenv.h>
#include <setjmp.h>

#include "candidates/SysUtils.h"
#include "validation/CallRun.h"
#include "validation/CallThread.h"

namespace {

// Calls the texts from Cursor up to `to` in turn; a throw ends the run with Cursor at its call.
uint32_t CallInTurn(TCallFrame& frame, std::size_t to, TRun& run) {
  for (std::size_t i = frame.Index(); i < to; ++i) {
    __atomic_store_n(&frame.Cursor, frame.Results + i, __ATOMIC_RELAXED);
    const TTextRef& text = frame.Texts[i];
    TCallResult& result = frame.Results[i];
    try {
      result.Value = frame.Candidate(text.Chars, text.Length);
      result.Rejected = false;
    } catch (const EConvertError& error) {
      run.Exception = std::current_exception();
      run.RejectsWholeText = QuotesWholeText(error, text);
      return kExitThrown;
    } catch (...) {
      run.Exception = std::current_exception();
      return kExitThrown;
    }
  }
  __atomic_store_n(&frame.Cursor, frame.Results + to, __ATOMIC_RELAXED);
  return S32_EXIT_DONE;
}

}  // namespace

TRun RunCalls(TThreadCallState&, std::size_t from, std::size_t to, TChecks) {
  TCallFrame& frame = S32CallFrame;
  frame.Cursor = frame.Results + from;
  __atomic_store_n(&frame.Generation, frame.Generation + 1, __ATOMIC_RELAXED);
  fenv_t environment;
  fegetenv(&environment);
  TRun run;
  sigjmp_buf recovery;
  // One recovery point per run: a fault or a stall jumps back here.
  if (sigsetjmp(recovery, 1) == 0) {
    frame.PortableRecovery = &recovery;
    run.Exit = CallInTurn(frame, to, run);
  } else {
    fesetenv(&environment);
    run.Exit = frame.Exit;
    run.Signal = static_cast<int>(frame.Signal);
    run.TextFault = frame.TextFault;
  }
  frame.PortableRecovery = nullptr;
  run.Index = frame.Index();
  run.Verified = true;
  return run;
}

TCallResult* CurrentCursor(const TCallFrame& frame) {
  return __atomic_load_n(&frame.Cursor, __ATOMIC_RELAXED);
}

bool EndRunOfCalls(TCallFrame& frame, void*, uint32_t exit, int signal) {
  auto* const recovery = static_cast<sigjmp_buf*>(frame.PortableRecovery);
  if (recovery == nullptr) return false;
  // Disarmed on the way out: a fault at the recovery point is not the candidate's.
  frame.PortableRecovery = nullptr;
  frame.Exit = exit;
  frame.Signal = static_cast<uint32_t>(signal);
  siglongjmp(*recovery, 1);
}

bool UpperVectorStateReported() {
  return false;
}

uint32_t LeftStateReason() {
  return 0;
}

void RunBareCalls(TStrToInt32Function candidate, const TTextRef* texts, TCallResult* results,
                  std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    results[i].Value = candidate(texts[i].Chars, texts[i].Length);
    results[i].Rejected = false;
  }
}
