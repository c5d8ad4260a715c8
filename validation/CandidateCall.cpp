#include "validation/CandidateCall.h"

#include <atomic>
#include <optional>
#include <string>
#include <string_view>

#include "candidates/SysUtils.h"
#include "validation/CallFrame.h"
#include "validation/CallRun.h"
#include "validation/CallThread.h"
#include "validation/FaultGuard.h"
#include "validation/GuardedTexts.h"

namespace {

// What the reasons call the registers, in the order of TCallFrame::Random.
constexpr const char* kRegisterNames[] = {"rbx", "rbp", "r12", "r13", "r14", "r15"};

std::string BrokenReason(uint32_t reason) {
  switch (reason) {
    case S32_REASON_STACK_POINTER:
      return "stack pointer not preserved";
    case S32_REASON_DIRECTION_FLAG:
      return "direction flag set";
    case S32_REASON_X87_CONTROL:
      return "x87 control word changed";
    case S32_REASON_MXCSR:
      return "MXCSR changed";
    case S32_REASON_X87_STACK:
      return "x87 stack not empty: missing EMMS";
    case S32_REASON_UPPER_VECTOR:
      return "upper vector state dirty: missing VZEROUPPER";
    default:
      return std::string(kRegisterNames[reason - 1]) + " not preserved";
  }
}

TBatchOutcome Ended(std::size_t calls, TBatchEnd end, std::string reason = {},
                    std::exception_ptr exception = {}) {
  TBatchOutcome outcome;
  outcome.Calls = calls;
  outcome.End = end;
  outcome.Reason = std::move(reason);
  outcome.Exception = std::move(exception);
  return outcome;
}

// A batch of an outer checked call of this thread (a candidate that calls candidates itself),
// kept aside while this one runs and put back afterwards.
class TOuterBatch {
 public:
  TOuterBatch() : frame_(S32CallFrame) {}
  ~TOuterBatch() {
    const uint64_t generation = S32CallFrame.Generation;
    S32CallFrame = frame_;
    S32CallFrame.Generation = generation + 1;
  }
  TOuterBatch(const TOuterBatch&) = delete;
  TOuterBatch& operator=(const TOuterBatch&) = delete;

 private:
  const TCallFrame frame_;
};

// The call timeout of this batch, for the watchdog.
class TWatched {
 public:
  TWatched(TThreadCallState& state, double seconds)
      : state_(state), outer_(state.WatchedNanoseconds()) {
    state.StartWatching(seconds);
  }
  ~TWatched() {
    if (outer_ == 0) state_.StopWatching();
  }
  TWatched(const TWatched&) = delete;
  TWatched& operator=(const TWatched&) = delete;

 private:
  TThreadCallState& state_;
  const int64_t outer_;
};

// Runs the batch as runs of calls with deferred checks. A run that ends where its registers
// cannot be checked (a rejection or a throw from inside the candidate's frames, a fault, a
// stall) or that failed a deferred check has its earlier calls run again with every check after
// every call, which pins a violation to its call; the batch then ends at the first call that went
// wrong. A candidate that rejects from inside its frames has its registers checked after every
// call for the rest of the batch instead, which costs less than calling it twice.
class TBatch {
 public:
  TBatch(TThreadCallState& state, std::size_t count, double timeoutSeconds)
      : state_(state), count_(count), timeoutSeconds_(timeoutSeconds) {}

  TBatchOutcome Run() {
    std::size_t next = 0;
    while (next < count_) {
      const std::size_t start = next;
      const TRun run = RunCalls(state_, start, count_, checks_);
      switch (run.Exit) {
        case S32_EXIT_DONE:
          return Ended(count_, TBatchEnd::Completed);
        case S32_EXIT_BROKEN:
          return Ended(run.Index, TBatchEnd::Broken, BrokenReason(run.Reason));
        case S32_EXIT_UNVERIFIED: {
          const std::size_t last = std::min(run.Index, count_ - 1);
          return First(Recheck(start, last + 1),
                       Ended(last, TBatchEnd::Broken, BrokenReason(run.Reason)));
        }
        case S32_EXIT_REJECTED:
          if (auto broken = Recheck(start, run.Index)) return *broken;
          checks_ = TChecks::Registers;
          next = run.Index + 1;
          break;
        case kExitThrown:
          if (run.Reason != 0) {
            return First(Recheck(start, run.Index + 1),
                         Ended(run.Index, TBatchEnd::Broken, BrokenReason(run.Reason)));
          }
          if (!run.Verified) {
            if (auto broken = Recheck(start, run.Index)) return *broken;
            checks_ = TChecks::Registers;
          }
          if (auto raised = RaisedUnlessRejected(run)) return *raised;
          next = run.Index + 1;
          break;
        default:
          return First(Recheck(start, run.Index), Abnormal(run));
      }
    }
    return Ended(count_, TBatchEnd::Completed);
  }

 private:
  static TBatchOutcome First(std::optional<TBatchOutcome> earlier, TBatchOutcome otherwise) {
    return earlier ? std::move(*earlier) : std::move(otherwise);
  }

  // Calls [from, to) again, checking after every call; how the first of them went wrong, if one
  // did.
  std::optional<TBatchOutcome> Recheck(std::size_t from, std::size_t to) {
    std::size_t next = from;
    while (next < to) {
      const TRun run = RunCalls(state_, next, to, TChecks::All);
      switch (run.Exit) {
        case S32_EXIT_DONE:
          return std::nullopt;
        case kExitThrown:
          if (run.Reason != 0) return Ended(run.Index, TBatchEnd::Broken, BrokenReason(run.Reason));
          if (auto raised = RaisedUnlessRejected(run)) return raised;
          next = run.Index + 1;
          break;
        case S32_EXIT_BROKEN:
        case S32_EXIT_UNVERIFIED:
        case S32_EXIT_REJECTED:
          return Ended(run.Index, TBatchEnd::Broken, BrokenReason(run.Reason));
        default:
          return Abnormal(run);
      }
    }
    return std::nullopt;
  }

  // A throw that rejects its whole text is that text's result; any other ends the batch.
  static std::optional<TBatchOutcome> RaisedUnlessRejected(const TRun& run) {
    if (!run.RejectsWholeText) return Ended(run.Index, TBatchEnd::Raised, {}, run.Exception);
    S32CallFrame.Results[run.Index] = TCallResult{0, true};
    return std::nullopt;
  }

  TBatchOutcome Abnormal(const TRun& run) const {
    if (run.Exit == S32_EXIT_TIMED_OUT) {
      return Ended(run.Index, TBatchEnd::TimedOut, DidNotReturnMessage(timeoutSeconds_));
    }
    const auto onTexts = static_cast<TTextFault>(run.TextFault);
    return Ended(run.Index, TBatchEnd::Faulted,
                 onTexts != TTextFault::None ? TextFaultMessage(onTexts)
                                             : ExternalExceptionMessage(run.Signal));
  }

  TThreadCallState& state_;
  const std::size_t count_;
  const double timeoutSeconds_;
  TChecks checks_ = TChecks::Deferred;
};

std::atomic<bool> bareCalls{false};
std::atomic<uint64_t> bareCallNanoseconds{0};
std::atomic<uint64_t> bareCallTexts{0};
std::atomic<uint64_t> bareOtherTexts{0};

// The calls of a batch in a plain loop, each rejection thrown and caught; how the batch ended.
TBatchOutcome CaughtBareBatch(TStrToInt32Function candidate, std::span<const TTextRef> texts,
                              TCallResult* results) {
  std::size_t i = 0;
  while (i < texts.size()) {
    try {
      for (; i < texts.size(); ++i) {
        results[i].Value = candidate(texts[i].Chars, texts[i].Length);
        results[i].Rejected = false;
      }
    } catch (const EConvertError& error) {
      if (!QuotesWholeText(error, texts[i])) {
        return Ended(i, TBatchEnd::Raised, {}, std::current_exception());
      }
      results[i++] = TCallResult{0, true};
    } catch (...) {
      return Ended(i, TBatchEnd::Raised, {}, std::current_exception());
    }
  }
  return Ended(texts.size(), TBatchEnd::Completed);
}

// The batch through the bare loop, timed; one that throws is called again in a loop that catches,
// and only counted.
TBatchOutcome BareBatch(TStrToInt32Function candidate, std::span<const TTextRef> texts,
                        TCallResult* results) {
  const int64_t start = MonotonicNanoseconds();
  try {
    RunBareCalls(candidate, texts.data(), results, texts.size());
  } catch (...) {
    bareOtherTexts.fetch_add(texts.size(), std::memory_order_relaxed);
    return CaughtBareBatch(candidate, texts, results);
  }
  const int64_t end = MonotonicNanoseconds();
  bareCallNanoseconds.fetch_add(static_cast<uint64_t>(end - start), std::memory_order_relaxed);
  bareCallTexts.fetch_add(texts.size(), std::memory_order_relaxed);
  return Ended(texts.size(), TBatchEnd::Completed);
}

}  // namespace

void CallCandidateBare(TStrToInt32Function candidate, std::span<const TTextRef> texts,
                       TCallResult* results) {
  RunBareCalls(candidate, texts.data(), results, texts.size());
}

void MeasureBareCalls(bool on) {
  bareCalls.store(on);
}

TBareCallCount TakeBareCallCount() {
  return {bareCallNanoseconds.exchange(0), bareCallTexts.exchange(0), bareOtherTexts.exchange(0)};
}

bool QuotesWholeText(const EConvertError& error, const TTextRef& text) {
  const std::string_view message = error.Message();
  const std::size_t placeholder = InvalidIntegerMessage.find("%s");
  const std::string_view before = InvalidIntegerMessage.substr(0, placeholder);
  const std::string_view after = InvalidIntegerMessage.substr(placeholder + 2);
  const std::string_view quoted(text.Chars == nullptr ? "" : text.Chars,
                                text.Chars == nullptr ? 0 : text.Length);
  return message.size() == before.size() + quoted.size() + after.size() &&
         message.starts_with(before) && message.ends_with(after) &&
         message.substr(before.size(), quoted.size()) == quoted;
}

TBatchOutcome CallCandidate(TStrToInt32Function candidate, std::span<const TTextRef> texts,
                            TCallResult* results, const TCallSettings& settings) {
  if (bareCalls.load(std::memory_order_relaxed)) return BareBatch(candidate, texts, results);
  TThreadCallState& state = ThisThreadCallState();
  const TOuterBatch outer;
  TCallFrame& frame = S32CallFrame;
  frame.Candidate = candidate;
  frame.Texts = texts.data();
  frame.Results = results;
  frame.Fast = settings.FastRejection;
  const TWatched watched(state, settings.TimeoutSeconds);
  state.BeforeBatch(reinterpret_cast<const void*>(candidate));
  TBatchOutcome outcome = TBatch(state, texts.size(), settings.TimeoutSeconds).Run();
  std::string signals = state.AfterBatch(outcome.End != TBatchEnd::Completed);
  // Changed signal state is seen after the batch: it fails the batch's last call.
  if (!signals.empty() && outcome.End == TBatchEnd::Completed) {
    outcome = Ended(texts.size() - 1, TBatchEnd::Broken, std::move(signals));
  }
  return outcome;
}

std::string CallingConventionReason(uint32_t reason) {
  return BrokenReason(reason);
}
