#pragma once

#include <pthread.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

struct TCallFrame;

// What each thread that calls candidates owns: an alternate signal stack (so that a candidate
// that runs out of stack is caught), a random generator of its own for the register values, and
// a place in the watchdog's list. Created on the thread's first checked call or fault guard,
// released when the thread ends. Creating the first one installs the process's handlers for
// SIGSEGV, SIGBUS, SIGILL, SIGFPE and the watchdog's signal, once, and starts the watchdog.
class TThreadCallState {
 public:
  TThreadCallState();
  ~TThreadCallState();
  TThreadCallState(const TThreadCallState&) = delete;
  TThreadCallState& operator=(const TThreadCallState&) = delete;

  // Six fresh values for rbx, rbp, r12 to r15.
  void FillRandom(uint64_t (&values)[6]);

  // While watched, a call of this thread's frame that has not returned within `seconds` gets the
  // watchdog's signal. Watching with 0 seconds watches nothing.
  void StartWatching(double seconds);
  void StopWatching();
  int64_t WatchedNanoseconds() const { return timeoutNs_.load(std::memory_order_relaxed); }

  // The earliest deadline (MonotonicNanoseconds) of this thread's timed fault guards, 0 for none;
  // once it has passed, the thread gets the watchdog's signal.
  void SetGuardDeadline(int64_t deadline);
  int64_t GuardDeadline() const { return guardDeadline_.load(std::memory_order_relaxed); }

 private:
  friend class TWatchdog;

  pthread_t thread_;
  TCallFrame* frame_;
  uint64_t random_;
  void* alternateStack_ = nullptr;
  std::size_t alternateStackSize_ = 0;
  std::atomic<int64_t> timeoutNs_{0};
  std::atomic<int64_t> guardDeadline_{0};
  // The watchdog's notes, under its lock: the call it saw last and since when.
  bool seen_ = false;
  uint64_t seenGeneration_ = 0;
  const void* seenCursor_ = nullptr;
  int64_t seenSince_ = 0;
  bool stallSignalled_ = false;
  int64_t guardSignalledFor_ = 0;
};

// This thread's state, created on first use.
TThreadCallState& ThisThreadCallState();

// CLOCK_MONOTONIC in nanoseconds; safe in a signal handler.
int64_t MonotonicNanoseconds();
int64_t SecondsToNanoseconds(double seconds);

// The signal with which the watchdog interrupts a thread.
int WatchdogSignal();

// For the signal handler, defined by the fault guard: abandons the action of this thread's
// innermost fault guard for `signal`; returns only when the thread has none.
void JumpToInnermostFaultGuard(int signal);
// Abandons the action of the outermost of this thread's guards whose time limit has passed;
// returns when none has.
void JumpToExpiredFaultGuard();
