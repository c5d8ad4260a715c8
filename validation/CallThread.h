#pragma once

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

struct TCallFrame;

// The signal state the harness relies on: this thread's signal mask, and the process's
// dispositions of the fault signals and the watchdog's signal, which are always the harness's
// handlers.
class TSignalState {
 public:
  // The state now.
  static TSignalState Now();
  // What differs in `now` from this, or in the dispositions from the harness's ("signal mask
  // changed", "disposition of SIGSEGV changed"), empty when nothing; all of it is put back. A
  // changed disposition is told only when `ownDispositions`: the caller knows no other candidate
  // ran meanwhile that may have changed it.
  std::string PutBackChanges(const TSignalState& now, bool ownDispositions = true) const;

 private:
  sigset_t mask_;
};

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

  // Around a batch of checked calls of `candidate`: the signal state as the harness set it is
  // taken before the first batch of each candidate, and compared after a batch whenever a
  // look is due (at the first batch of a candidate, after one that ended abnormally, and at
  // least every millisecond of calls), so that the check costs little on long runs of short
  // batches. What a candidate changed is put back before the harness goes on.
  void BeforeBatch(const void* candidate);
  // What the batch changed (TSignalState::PutBackChanges), empty when nothing or not looked at.
  std::string AfterBatch(bool ended);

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
  // This thread's place in the table of batches in flight, or -1 when the table is full.
  int inFlightSlot_ = -1;
  // The signal check's: the candidate whose harness state is kept, and when it was last compared.
  const void* signalCandidate_ = nullptr;
  TSignalState harnessSignals_{};
  int64_t signalsComparedAt_ = 0;
  bool firstBatch_ = false;
  // When the last batch of checked calls ended (MonotonicNanoseconds), 0 before the first.
  int64_t lastBatchEnd_ = 0;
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
