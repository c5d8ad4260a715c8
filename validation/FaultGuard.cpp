/*
 * Runs an action so that a signal or an expired deadline during it ends as a C++ exception in the
 * caller. RunWithFaultGuard sets a recovery point and links its guard into a per-thread chain; the
 * two Jump functions pick a guard from that chain and jump back to it. The thread state saved
 * beforehand is then restored and the exception thrown. An action that returns normally is still
 * checked for state it left changed.
 */
#include "validation/FaultGuard.h"

#include <fenv.h>
#include <setjmp.h>
#include <signal.h>
#include <string.h>

#include <algorithm>
#include <cstdio>

#include "candidates/StrToInt32RTLUnit.h"
#include "validation/CallFrame.h"
#include "validation/CallRun.h"
#include "validation/CallThread.h"
#include "validation/GuardedTexts.h"

namespace {

// What a guard's recovery is told: a signal number, or that its time limit passed.
constexpr int kTimeLimitPassed = -1;

struct TGuard {
  sigjmp_buf Recovery;
  TGuard* Outer = nullptr;
  int64_t Deadline = 0;  // MonotonicNanoseconds, 0 for none
  // Written after sigsetjmp and read after the jump back; volatile keeps that value defined.
  volatile sig_atomic_t Cause = 0;
};

// The innermost guard of this thread; plain thread-local storage for the signal handler.
__thread TGuard* innermostGuard = nullptr;

// What a guarded action may leave behind when it is abandoned: a checked call in its calls.
struct TCallStateSnapshot {
  TCallFrame Frame;
  const void* Hook;
  int64_t WatchedNanoseconds;
};

TCallStateSnapshot TakeSnapshot(const TThreadCallState& state) {
  return {S32CallFrame, RejectionHook, state.WatchedNanoseconds()};
}

void PutBack(const TCallStateSnapshot& snapshot, TThreadCallState& state) {
  S32CallFrame = snapshot.Frame;
  RejectionHook = snapshot.Hook;
  // Watching stops only if nothing was being watched at the snapshot; otherwise the outer watch
  // goes on.
  if (snapshot.WatchedNanoseconds == 0) state.StopWatching();
}

// Keeps `guard` innermost for its lifetime, and its deadline among the thread's.
class TActiveGuard {
 public:
  TActiveGuard(TGuard& guard, TThreadCallState& state)
      : guard_(guard), state_(state), outerDeadline_(state.GuardDeadline()) {
    guard.Outer = innermostGuard;
    innermostGuard = &guard;
    if (guard.Deadline != 0) {
      // The nearer deadline wins: with 500 outside, an inner 800 leaves 500 and an inner 300 sets
      // 300. Zero means none, so it must stay out of the min.
      state.SetGuardDeadline(outerDeadline_ == 0 ? guard.Deadline
                                                 : std::min(outerDeadline_, guard.Deadline));
    }
  }
  ~TActiveGuard() {
    // Also right after a jump past inner guards whose destructors never ran: taking this guard's
    // own Outer drops them all from the chain at once.
    innermostGuard = guard_.Outer;
    if (guard_.Deadline != 0) state_.SetGuardDeadline(outerDeadline_);
  }
  TActiveGuard(const TActiveGuard&) = delete;
  TActiveGuard& operator=(const TActiveGuard&) = delete;

 private:
  TGuard& guard_;
  TThreadCallState& state_;
  const int64_t outerDeadline_;
};

[[noreturn]] void Abandon(TGuard& guard, int cause) {
  guard.Cause = cause;
  // The jump runs no destructors on its way, which is why RunWithFaultGuard restores the thread's
  // state by hand.
  siglongjmp(guard.Recovery, 1);
}

}  // namespace

void JumpToInnermostFaultGuard(int signal) {
  // Returns to the caller when the thread has no guard.
  if (innermostGuard != nullptr) Abandon(*innermostGuard, signal);
}

void JumpToExpiredFaultGuard() {
  const int64_t now = MonotonicNanoseconds();
  TGuard* expired = nullptr;
  for (TGuard* guard = innermostGuard; guard != nullptr; guard = guard->Outer) {
    // The walk goes outwards and keeps the last match, so the outermost expired guard is chosen.
    // With deadlines 300 inside and 200 outside, at 400 the outer one ends, and the inner action
    // with it.
    if (guard->Deadline != 0 && now >= guard->Deadline) expired = guard;
  }
  if (expired != nullptr) Abandon(*expired, kTimeLimitPassed);
}

void RunWithFaultGuard(const std::function<void()>& action, double timeLimitSeconds) {
  TThreadCallState& state = ThisThreadCallState();
  const TCallStateSnapshot snapshot = TakeSnapshot(state);
  fenv_t environment;
  fegetenv(&environment);
  TGuard guard;
  // Zero or a negative limit means no deadline.
  if (timeLimitSeconds > 0) {
    guard.Deadline = MonotonicNanoseconds() + SecondsToNanoseconds(timeLimitSeconds);
  }
  const TSignalState signals = TSignalState::Now();
  // Constructed before sigsetjmp, so it is still alive after the jump back and the throws below
  // unwind it.
  const TActiveGuard active(guard, state);
  // Saving the signal mask lets the jump back unblock the signal that is being handled.
  if (sigsetjmp(guard.Recovery, 1) != 0) {
    // Read first, because PutBack overwrites S32CallFrame.
    const auto onTexts = static_cast<TTextFault>(S32CallFrame.TextFault);
    LeftStateReason();
    fesetenv(&environment);
    PutBack(snapshot, state);
    signals.PutBackChanges(TSignalState::Now());
    // An expired limit is reported ahead of a text fault, and a text fault ahead of the bare
    // signal.
    if (guard.Cause == kTimeLimitPassed) throw ETimedOut(DidNotReturnMessage(timeLimitSeconds));
    if (onTexts != TTextFault::None) throw EExternal(TextFaultMessage(onTexts));
    throw EExternal(ExternalExceptionMessage(guard.Cause));
  }
  // An exception thrown by the action passes straight through and skips the checks below.
  action();
  const uint32_t left = LeftStateReason();
  std::string broken = signals.PutBackChanges(TSignalState::Now());
  // When both kinds of change occurred, the calling convention's reason comes first, then a comma
  // and the signal changes.
  if (left != 0) broken = CallingConventionReason(left) + (broken.empty() ? "" : ", " + broken);
  if (!broken.empty()) throw EBrokenState(broken);
}

std::string ExternalExceptionMessage(int signal) {
  // Expects one of these four signals; SIGFPE is the fallback branch.
  const char* name = signal == SIGSEGV  ? "SIGSEGV"
                     : signal == SIGBUS ? "SIGBUS"
                     : signal == SIGILL ? "SIGILL"
                                        : "SIGFPE";
  return std::string("External exception ") + name + " (" + strsignal(signal) + ")";
}

std::string DidNotReturnMessage(double seconds) {
  char text[64];
  // %g drops trailing zeros: 2.50 reads "2.5 s" and 10.0 reads "10 s".
  std::snprintf(text, sizeof text, "did not return within %g s", seconds);
  return text;
}
