#include "validation/FaultGuard.h"

#include <setjmp.h>
#include <signal.h>
#include <string.h>

#include <iterator>
#include <memory>
#include <string>

namespace {

constexpr int kGuardedSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE};
constexpr std::size_t kSignalCount = std::size(kGuardedSignals);
// The handler runs on a stack of its own, so that a candidate that ran its stack out is caught too.
constexpr std::size_t kAlternateStackSize = 64 * 1024;

// The innermost active guard of this thread, and the signal that ended it.
thread_local sigjmp_buf* activeGuard = nullptr;
thread_local volatile sig_atomic_t caughtSignal = 0;

void OnFault(int signal) {
  if (activeGuard == nullptr) {
    // A fault outside every guard of this thread: die of it as without a guard.
    ::signal(signal, SIG_DFL);
    raise(signal);
    return;
  }
  caughtSignal = signal;
  siglongjmp(*activeGuard, 1);
}

std::string FaultMessage(int signal) {
  const char* name = signal == SIGSEGV  ? "SIGSEGV"
                     : signal == SIGBUS ? "SIGBUS"
                     : signal == SIGILL ? "SIGILL"
                                        : "SIGFPE";
  return std::string("External exception ") + name + " (" + strsignal(signal) + ")";
}

// Installs the fault handlers and their stack for its lifetime, then puts back what was there.
class TFaultHandlers {
 public:
  TFaultHandlers() : stack_(std::make_unique<char[]>(kAlternateStackSize)) {
    stack_t alternate{};
    alternate.ss_sp = stack_.get();
    alternate.ss_size = kAlternateStackSize;
    sigaltstack(&alternate, &previousStack_);
    struct sigaction action {};
    action.sa_handler = OnFault;
    action.sa_flags = SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < kSignalCount; ++i) {
      sigaction(kGuardedSignals[i], &action, &previousActions_[i]);
    }
  }
  ~TFaultHandlers() {
    for (std::size_t i = 0; i < kSignalCount; ++i) {
      sigaction(kGuardedSignals[i], &previousActions_[i], nullptr);
    }
    sigaltstack(&previousStack_, nullptr);
  }
  TFaultHandlers(const TFaultHandlers&) = delete;
  TFaultHandlers& operator=(const TFaultHandlers&) = delete;

 private:
  std::unique_ptr<char[]> stack_;
  stack_t previousStack_{};
  struct sigaction previousActions_[kSignalCount] {};
};

// Makes `guard` the active one for its lifetime, however it ends.
class TActiveGuard {
 public:
  explicit TActiveGuard(sigjmp_buf* guard) : outer_(activeGuard) { activeGuard = guard; }
  ~TActiveGuard() { activeGuard = outer_; }
  TActiveGuard(const TActiveGuard&) = delete;
  TActiveGuard& operator=(const TActiveGuard&) = delete;

 private:
  sigjmp_buf* const outer_;
};

}  // namespace

void RunWithFaultGuard(const std::function<void()>& action) {
  const TFaultHandlers handlers;
  sigjmp_buf guard;
  const TActiveGuard active(&guard);
  // Saving the signal mask lets the jump back unblock the signal that is being handled.
  if (sigsetjmp(guard, 1) != 0) throw EExternal(FaultMessage(caughtSignal));
  action();
}
