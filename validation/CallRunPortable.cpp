#include <fenv.h>
#include <setjmp.h>

#include "validation/CallRun.h"
#include "validation/CallThread.h"

namespace {

// Calls texts [Index, to) in turn; a throw ends the run with Index at its call.
uint32_t CallInTurn(TCallFrame& frame, std::size_t to, std::exception_ptr& exception) {
  for (std::size_t i = frame.Index; i < to; __atomic_store_n(&frame.Index, ++i, __ATOMIC_RELAXED)) {
    const TTextRef& text = frame.Texts[i];
    TCallResult& result = frame.Results[i];
    try {
      result.Value = frame.Candidate(text.Chars, text.Length);
      result.Rejected = false;
    } catch (...) {
      exception = std::current_exception();
      return kExitThrown;
    }
  }
  return S32_EXIT_DONE;
}

}  // namespace

TRun RunCalls(TThreadCallState&, std::size_t from, std::size_t to, bool) {
  TCallFrame& frame = S32CallFrame;
  frame.Index = from;
  __atomic_store_n(&frame.Generation, frame.Generation + 1, __ATOMIC_RELAXED);
  fenv_t environment;
  fegetenv(&environment);
  TRun run;
  sigjmp_buf recovery;
  // One recovery point per run: a fault or a stall jumps back here.
  if (sigsetjmp(recovery, 1) == 0) {
    frame.PortableRecovery = &recovery;
    run.Exit = CallInTurn(frame, to, run.Exception);
  } else {
    fesetenv(&environment);
    run.Exit = frame.Exit;
    run.Signal = static_cast<int>(frame.Signal);
  }
  frame.PortableRecovery = nullptr;
  run.Index = frame.Index;
  run.Verified = true;
  return run;
}

bool EndRunOfCalls(TCallFrame& frame, void*, uint32_t exit, int signal) {
  if (frame.PortableRecovery == nullptr) return false;
  frame.Exit = exit;
  frame.Signal = static_cast<uint32_t>(signal);
  siglongjmp(*static_cast<sigjmp_buf*>(frame.PortableRecovery), 1);
}
