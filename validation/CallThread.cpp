#include "validation/CallThread.h"

#include <errno.h>
#include <pthread.h>
#include <signal.h>
#include <string.h>
#include <sys/mman.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <iterator>
#include <mutex>
#include <new>
#include <random>
#include <system_error>
#include <thread>
#include <vector>

#include "validation/CallFrame.h"
#include "validation/CallRun.h"
#include "validation/GuardedTexts.h"

__thread TCallFrame S32CallFrame;

namespace {

constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE};
// Enough for the handler, and for a handler it passes a fault on to (a sanitizer's report).
constexpr std::size_t kAlternateStackSize = 256 * 1024;
// How often the watchdog looks at a watched thread, as a part of its timeout, and within what.
constexpr int64_t kPollsPerTimeout = 16;
constexpr int64_t kShortestPollNs = 1'000'000;
constexpr int64_t kLongestPollNs = 100'000'000;

struct sigaction previousActions[std::size(kFaultSignals)];

// A fault that no checked call and no guard of this thread takes: what would have happened
// without these handlers.
void PassOn(int signal, siginfo_t* info, void* context) {
  const auto slot = std::find(std::begin(kFaultSignals), std::end(kFaultSignals), signal);
  const struct sigaction& previous = previousActions[slot - std::begin(kFaultSignals)];
  if ((previous.sa_flags & SA_SIGINFO) != 0) {
    if (previous.sa_sigaction != nullptr) previous.sa_sigaction(signal, info, context);
    return;
  }
  if (previous.sa_handler == SIG_IGN) return;
  if (previous.sa_handler != SIG_DFL) {
    previous.sa_handler(signal);
    return;
  }
  // Blocked while this runs, so it strikes with the default action as soon as this returns.
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(signal, &fallback, nullptr);
  raise(signal);
}

// A page fault by a write (the processor's error code, x86-64 only).
bool FaultWrote(int signal, void* context) {
#if defined(__x86_64__)
  constexpr greg_t kWriteAccess = 2;
  return signal == SIGSEGV &&
         (static_cast<ucontext_t*>(context)->uc_mcontext.gregs[REG_ERR] & kWriteAccess) != 0;
#else
  (void)signal;
  (void)context;
  return false;
#endif
}

// Read before any signal: sysconf is no function for a signal handler.
const auto kPageSize = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));

// What a fault at `address` did to guarded texts or, in a run of calls, to the text of the call
// in progress: a write into it, an access within a page before or after it.
TTextFault FaultOnTexts(const TCallFrame& frame, const void* address, bool write) {
  const TTextFault guarded = TextFaultAt(address, write);
  if (guarded != TTextFault::None || frame.LoopRsp == 0 || frame.Texts == nullptr) return guarded;
  const TCallResult* const cursor = CurrentCursor(frame);
  if (cursor < frame.Results || cursor >= frame.CursorEnd) return TTextFault::None;
  const TTextRef& text = frame.Texts[cursor - frame.Results];
  if (text.Chars == nullptr) return TTextFault::None;
  const auto at = reinterpret_cast<uintptr_t>(address);
  const auto first = reinterpret_cast<uintptr_t>(text.Chars);
  const uintptr_t last = first + text.Length;  // its NUL
  const uintptr_t page = kPageSize;
  if (at >= first && at <= last) return write ? TTextFault::Written : TTextFault::None;
  if (at + page >= first && at < last + page) return TTextFault::Outside;
  return TTextFault::None;
}

// The watchdog found the current call of this thread's run stalled, and it still is.
bool CallStalled(const TCallFrame& frame) {
  return __atomic_load_n(&frame.StalledGeneration, __ATOMIC_ACQUIRE) == frame.Generation &&
         __atomic_load_n(&frame.StalledCursor, __ATOMIC_RELAXED) == CurrentCursor(frame);
}

void OnSignal(int signal, siginfo_t* info, void* context) {
  const int savedErrno = errno;
  TCallFrame& frame = S32CallFrame;
  if (signal == WatchdogSignal()) {
    if (!(CallStalled(frame) && EndRunOfCalls(frame, context, S32_EXIT_TIMED_OUT, 0))) {
      JumpToExpiredFaultGuard();
    }
  } else {
    frame.TextFault =
        static_cast<uint8_t>(FaultOnTexts(frame, info->si_addr, FaultWrote(signal, context)));
    if (EndRunOfCalls(frame, context, S32_EXIT_FAULTED, signal)) {
      errno = savedErrno;
      return;
    }
    JumpToInnermostFaultGuard(signal);
    PassOn(signal, info, context);
  }
  errno = savedErrno;
}

// The handlers' action, the disposition the harness keeps for every signal it handles.
struct sigaction harnessAction {};

void InstallHandlers() {
  harnessAction.sa_sigaction = OnSignal;
  harnessAction.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESTART;
  sigemptyset(&harnessAction.sa_mask);
  for (const int signal : kFaultSignals) sigaddset(&harnessAction.sa_mask, signal);
  sigaddset(&harnessAction.sa_mask, WatchdogSignal());
  for (std::size_t i = 0; i < std::size(kFaultSignals); ++i) {
    sigaction(kFaultSignals[i], &harnessAction, &previousActions[i]);
  }
  sigaction(WatchdogSignal(), &harnessAction, nullptr);
  // As the kernel gives it back, flags included, for comparing.
  sigaction(WatchdogSignal(), nullptr, &harnessAction);
}

uint64_t StackLowAddress() {
  pthread_attr_t attributes;
  if (pthread_getattr_np(pthread_self(), &attributes) != 0) return 0;
  void* low = nullptr;
  std::size_t size = 0;
  pthread_attr_getstack(&attributes, &low, &size);
  pthread_attr_destroy(&attributes);
  return reinterpret_cast<uint64_t>(low);
}

uint64_t SplitMix64(uint64_t& state) {
  uint64_t z = (state += 0x9E3779B97F4A7C15);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EB;
  return z ^ (z >> 31);
}

// The batches of checked calls in flight, one slot per thread, so that a thread that finds a
// disposition changed (a process-wide state) knows whether another candidate's batch ran beside
// its own, which may have changed it instead.
struct TInFlight {
  std::atomic<bool> Taken{false};
  std::atomic<const void*> Candidate{nullptr};
  std::atomic<bool> Overlapped{false};
};
constexpr int kInFlightSlots = 256;
TInFlight inFlight[kInFlightSlots];
std::atomic<int> inFlightEnd{0};  // one past the highest slot ever taken

// This thread's slot, for a child of fork, which has only the forking thread.
thread_local int ownInFlightSlot = -1;

void KeepOnlyOwnInFlightSlot() {
  for (TInFlight& slot : inFlight) {
    slot.Candidate.store(nullptr);
    slot.Taken.store(false);
  }
  if (ownInFlightSlot >= 0) inFlight[ownInFlightSlot].Taken.store(true);
}

int TakeInFlightSlot() {
  static std::once_flag atFork;
  std::call_once(atFork, [] { pthread_atfork(nullptr, nullptr, KeepOnlyOwnInFlightSlot); });
  for (int slot = 0; slot < kInFlightSlots; ++slot) {
    bool free = false;
    if (inFlight[slot].Taken.compare_exchange_strong(free, true)) {
      int end = inFlightEnd.load();
      while (end < slot + 1 && !inFlightEnd.compare_exchange_weak(end, slot + 1)) {
      }
      ownInFlightSlot = slot;
      return slot;
    }
  }
  return -1;
}

// The longest run of calls of one candidate between two looks at the signal state.
constexpr int64_t kSignalLookIntervalNs = 1'000'000;

// By the kernel's part of the sets: the C library's have room for more, left undefined.
bool SameSet(const sigset_t& a, const sigset_t& b) {
  return memcmp(&a, &b, (SIGRTMAX + 7) / 8) == 0;
}

bool SameAction(const struct sigaction& a, const struct sigaction& b) {
  return a.sa_handler == b.sa_handler && a.sa_flags == b.sa_flags && SameSet(a.sa_mask, b.sa_mask);
}

int64_t PollInterval(int64_t timeoutNs) {
  return std::clamp(timeoutNs / kPollsPerTimeout, kShortestPollNs, kLongestPollNs);
}

}  // namespace

// One thread for the process, started with the first thread state and never stopped. It sleeps
// while no thread is watched and no guard has a time limit.
class TWatchdog {
 public:
  static TWatchdog& Instance() {
    // Never destroyed: threads may still leave after the static objects are gone.
    static TWatchdog* const watchdog = new TWatchdog;
    return *watchdog;
  }

  void Add(TThreadCallState* state) {
    const std::lock_guard lock(mutex_);
    states_.push_back(state);
  }

  void Remove(TThreadCallState* state) {
    const std::lock_guard lock(mutex_);
    states_.erase(std::find(states_.begin(), states_.end(), state));
  }

  // After a thread has started watching something that needs a look by `lookBy`
  // (MonotonicNanoseconds): wakes the watchdog unless it already plans to look by then.
  void Wake(int64_t lookBy) {
    if (!idle_.load()) {
      // 0 while it looks: it may not have seen the new deadline, so it must look again.
      const int64_t planned = plannedLook_.load();
      if (planned != 0 && planned <= lookBy) return;
    }
    const std::lock_guard lock(mutex_);
    idle_.store(false);
    wakeUp_.notify_one();
  }

 private:
  TWatchdog() {
    // A child of fork has only the forking thread: the mutex must not be inherited held, and the
    // child needs a watch thread of its own (validation forks a child for each isolated entry).
    pthread_atfork([] { Instance().mutex_.lock(); }, [] { Instance().mutex_.unlock(); },
                   [] { Instance().RestartInChild(); });
    Start();
  }

  void Start() {
    std::thread([this] { Watch(); }).detach();
  }

  // In the child, with the mutex held by this, the forking, thread since before the fork.
  void RestartInChild() {
    new (&wakeUp_) std::condition_variable;
    std::erase_if(states_, [](const TThreadCallState* state) {
      return pthread_equal(state->thread_, pthread_self()) == 0;
    });
    idle_.store(false);
    plannedLook_.store(0);
    mutex_.unlock();
    Start();
  }

  [[noreturn]] void Watch() {
    std::unique_lock lock(mutex_);
    for (;;) {
      plannedLook_.store(0);
      const int64_t now = MonotonicNanoseconds();
      const int64_t pause = Inspect(now);
      if (pause > 0) {
        // A later, earlier deadline wakes it (Wake): a long time limit does not make it sleep
        // through a short call timeout that comes after it.
        plannedLook_.store(now + pause);
        wakeUp_.wait_for(lock, std::chrono::nanoseconds(pause));
        continue;
      }
      // Idle first, then look again: a thread that starts watching either is seen here or sees
      // the watchdog idle and wakes it.
      idle_.store(true);
      if (Inspect(MonotonicNanoseconds()) > 0) {
        idle_.store(false);
        continue;
      }
      wakeUp_.wait(lock, [this] { return !idle_.load(); });
    }
  }

  // Signals the threads whose call or guarded action overran; returns how long to sleep until the
  // next look, or 0 when nothing is watched.
  int64_t Inspect(int64_t now) {
    int64_t pause = 0;
    const auto sleepAtMost = [&pause](int64_t ns) {
      pause = pause == 0 ? std::max<int64_t>(ns, 1) : std::min(pause, std::max<int64_t>(ns, 1));
    };
    for (TThreadCallState* state : states_) {
      const int64_t timeout = state->timeoutNs_.load();
      if (timeout > 0) {
        InspectCall(*state, timeout, now);
        sleepAtMost(PollInterval(timeout));
      } else {
        state->seen_ = false;
      }
      const int64_t deadline = state->guardDeadline_.load();
      if (deadline == 0) continue;
      if (now < deadline) {
        sleepAtMost(deadline - now);
        continue;
      }
      if (state->guardSignalledFor_ != deadline) {
        pthread_kill(state->thread_, WatchdogSignal());
        state->guardSignalledFor_ = deadline;
      }
      sleepAtMost(kLongestPollNs);
    }
    return pause;
  }

  // The call is identified by the run's generation and its result's place: unchanged since the
  // watchdog first saw it for `timeout`, it has not returned within that time.
  static void InspectCall(TThreadCallState& state, int64_t timeout, int64_t now) {
    TCallFrame& frame = *state.frame_;
    const uint64_t generation = __atomic_load_n(&frame.Generation, __ATOMIC_RELAXED);
    TCallResult* const cursor = CurrentCursor(frame);
    if (!state.seen_ || generation != state.seenGeneration_ || cursor != state.seenCursor_) {
      state.seen_ = true;
      state.seenGeneration_ = generation;
      state.seenCursor_ = cursor;
      state.seenSince_ = now;
      state.stallSignalled_ = false;
      return;
    }
    if (state.stallSignalled_ || now - state.seenSince_ < timeout) return;
    __atomic_store_n(&frame.StalledCursor, cursor, __ATOMIC_RELAXED);
    __atomic_store_n(&frame.StalledGeneration, generation, __ATOMIC_RELEASE);
    pthread_kill(state.thread_, WatchdogSignal());
    state.stallSignalled_ = true;
  }

  std::mutex mutex_;
  std::condition_variable wakeUp_;
  std::vector<TThreadCallState*> states_;
  std::atomic<bool> idle_{false};
  // When it will look next while it sleeps with a pause; 0 while it looks.
  std::atomic<int64_t> plannedLook_{0};
};

TSignalState TSignalState::Now() {
  TSignalState state;
  memset(&state, 0, sizeof state);
  pthread_sigmask(SIG_BLOCK, nullptr, &state.mask_);
  return state;
}

std::string TSignalState::PutBackChanges(const TSignalState& now, bool ownDispositions) const {
  std::string changes;
  const auto add = [&changes](const std::string& change) {
    changes += (changes.empty() ? "" : ", ") + change;
  };
  if (!SameSet(mask_, now.mask_)) {
    pthread_sigmask(SIG_SETMASK, &mask_, nullptr);
    add("signal mask changed");
  }
  // The dispositions are the process's: each is the harness's own, whichever thread looks.
  const auto putBack = [&add, ownDispositions](int signal, const std::string& name) {
    struct sigaction action;
    memset(&action, 0, sizeof action);
    sigaction(signal, nullptr, &action);
    if (SameAction(action, harnessAction)) return;
    sigaction(signal, &harnessAction, nullptr);
    if (ownDispositions) add("disposition of " + name + " changed");
  };
  for (const int signal : kFaultSignals) putBack(signal, "SIG" + std::string(sigabbrev_np(signal)));
  putBack(WatchdogSignal(), "the watchdog's signal");
  return changes;
}

void TThreadCallState::BeforeBatch(const void* candidate) {
  if (inFlightSlot_ >= 0) {
    TInFlight& mine = inFlight[inFlightSlot_];
    mine.Overlapped.store(false);
    mine.Candidate.store(candidate);
    const int end = inFlightEnd.load();
    for (int slot = 0; slot < end; ++slot) {
      if (slot == inFlightSlot_) continue;
      const void* const other = inFlight[slot].Candidate.load();
      if (other == nullptr || other == candidate) continue;
      mine.Overlapped.store(true);
      inFlight[slot].Overlapped.store(true);
    }
  }
  firstBatch_ = candidate != signalCandidate_;
  if (!firstBatch_) return;
  signalCandidate_ = candidate;
  harnessSignals_ = TSignalState::Now();
}

std::string TThreadCallState::AfterBatch(bool ended) {
  bool alone = true;
  if (inFlightSlot_ >= 0) {
    TInFlight& mine = inFlight[inFlightSlot_];
    mine.Candidate.store(nullptr);
    alone = !mine.Overlapped.load();
  }
  const int64_t now = MonotonicNanoseconds();
  lastBatchEnd_ = now;
  if (!firstBatch_ && !ended && now - signalsComparedAt_ < kSignalLookIntervalNs) return {};
  signalsComparedAt_ = now;
  return harnessSignals_.PutBackChanges(TSignalState::Now(), alone);
}

TThreadCallState::TThreadCallState() : thread_(pthread_self()), frame_(&S32CallFrame) {
  static std::once_flag installed;
  std::call_once(installed, InstallHandlers);
  frame_->StackLow = StackLowAddress();
  static const bool upperReported = UpperVectorStateReported();
  frame_->UpperCheck = upperReported ? 1 : 0;
  random_ = std::random_device{}() ^ reinterpret_cast<uint64_t>(this) ^
            static_cast<uint64_t>(MonotonicNanoseconds());
  stack_t current{};
  sigaltstack(nullptr, &current);
  if ((current.ss_flags & SS_DISABLE) != 0) {
    void* stack = mmap(nullptr, kAlternateStackSize, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (stack == MAP_FAILED) throw std::system_error(errno, std::generic_category(), "mmap");
    stack_t alternate{};
    alternate.ss_sp = stack;
    alternate.ss_size = kAlternateStackSize;
    sigaltstack(&alternate, nullptr);
    alternateStack_ = stack;
    alternateStackSize_ = kAlternateStackSize;
  }
  TWatchdog::Instance().Add(this);
  inFlightSlot_ = TakeInFlightSlot();
}

TThreadCallState::~TThreadCallState() {
  TWatchdog::Instance().Remove(this);
  if (inFlightSlot_ >= 0) {
    inFlight[inFlightSlot_].Candidate.store(nullptr);
    inFlight[inFlightSlot_].Taken.store(false);
  }
  if (alternateStack_ != nullptr) {
    stack_t disable{};
    disable.ss_flags = SS_DISABLE;
    sigaltstack(&disable, nullptr);
    munmap(alternateStack_, alternateStackSize_);
  }
}

void TThreadCallState::FillRandom(uint64_t (&values)[6]) {
  for (uint64_t& value : values) value = SplitMix64(random_);
}

void TThreadCallState::StartWatching(double seconds) {
  const int64_t timeout = SecondsToNanoseconds(seconds);
  if (timeout <= 0) return;
  timeoutNs_.store(timeout);
  // The time of the last batch's end stands for now: a look asked for earlier than needed at
  // most wakes the watchdog once more.
  const int64_t now = lastBatchEnd_ != 0 ? lastBatchEnd_ : MonotonicNanoseconds();
  TWatchdog::Instance().Wake(now + PollInterval(timeout));
}

void TThreadCallState::StopWatching() {
  timeoutNs_.store(0, std::memory_order_relaxed);
}

void TThreadCallState::SetGuardDeadline(int64_t deadline) {
  guardDeadline_.store(deadline);
  if (deadline != 0) TWatchdog::Instance().Wake(deadline);
}

TThreadCallState& ThisThreadCallState() {
  thread_local TThreadCallState state;
  return state;
}

int64_t MonotonicNanoseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

int64_t SecondsToNanoseconds(double seconds) {
  constexpr double kLongest = 1e18;  // about 31 years: "never" without overflowing
  return static_cast<int64_t>(std::min(seconds, kLongest / 1e9) * 1e9);
}

int WatchdogSignal() {
  return SIGRTMIN + 5;
}
