#include "tests/hostile/ProcessHostileCandidates.h"

#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

#include "candidates/StrToInt32RTLUnit.h"
#include "tests/callpath/HostileCandidates.h"

namespace {

int ReadAddressZero() {
  // Volatile makes the read a side effect that the compiler may not drop as unused.
  return *static_cast<volatile int*>(nullptr);
}

// Gives up: the read it returns to faults again, now with the default action.
void GivingUpHandler(int) {
  signal(SIGSEGV, SIG_DFL);
}

}  // namespace

int32_t ExitsTheProcessFromAThread(const char* chars, std::size_t length) {
  const int32_t value = ReferenceStrToInt32(chars, length);
  // The raw call ends every thread at once, skipping the atexit handlers and static destructors
  // that std::exit runs.
  std::thread([] { syscall(SYS_exit_group, 0); }).join();
  return value;
}

int32_t CallsExitFromAThread(const char* chars, std::size_t length) {
  const int32_t value = ReferenceStrToInt32(chars, length);
  std::thread([] { std::exit(0); }).join();
  return value;
}

int32_t BlocksEverySignalAndWaits(const char* chars, std::size_t length) {
  const int32_t value = ReferenceStrToInt32(chars, length);
  sigset_t all;
  sigfillset(&all);
  // SIGKILL cannot be blocked, so a supervising process can still end this one.
  pthread_sigmask(SIG_BLOCK, &all, nullptr);
  for (;;) pause();
  return value;
}

int32_t FaultsUnderItsOwnHandler(const char* chars, std::size_t length) {
  const int32_t value = ReferenceStrToInt32(chars, length);
  struct sigaction action = {};
  action.sa_handler = GivingUpHandler;
  sigemptyset(&action.sa_mask);
  sigaction(SIGSEGV, &action, nullptr);
  return value + ReadAddressZero();
}

int32_t FaultsWithTheDefaultHandler(const char* chars, std::size_t length) {
  const int32_t value = ReferenceStrToInt32(chars, length);
  signal(SIGSEGV, SIG_DFL);
  return value + ReadAddressZero();
}

int32_t OverflowsWithTheAlternateStackOff(const char* chars, std::size_t length) {
  stack_t off = {};
  off.ss_flags = SS_DISABLE;
  // The setting is per thread. With the stack exhausted, the kernel has nowhere to put a handler's
  // frame and kills the process with SIGSEGV.
  sigaltstack(&off, nullptr);
  return OverflowsTheStackInCpp(chars, length);
}
