#include "supervision/IsolatedValidation.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>

#include "candidates/SysUtils.h"
#include "data/BenchmarkData.h"
#include "supervision/IsolationProtocol.h"
#include "supervision/SupervisedChild.h"

namespace {

using TClock = std::chrono::steady_clock;

const std::string kProcess = "the validation process";

// ---- The child

// Every call of the engine becomes a message to the parent; a failure report waits for the
// parent's answer, so that it is as modal as in the parent's own process. The verdict is held
// until the entry's run has ended, when the random generator's state is final.
class TChildListener final : public TValidationListener {
 public:
  explicit TChildListener(int channel) : channel_(channel) {}

  void ShowFailureReport(const std::string& caption, const std::string& message) override {
    SendToParent(channel_, TFailureReportMessage{caption, message});
    ReceiveFromParent(channel_, 1);
  }
  void EntryValidated(std::size_t, const TValidationVerdict& verdict) override {
    verdict_ = verdict;
  }
  void Progress(const TValidationProgress& progress) override { SendToParent(channel_, progress); }

  const std::optional<TValidationVerdict>& Verdict() const { return verdict_; }

 private:
  const int channel_;
  std::optional<TValidationVerdict> verdict_;
};

// Validates entries [first, last) one after another.
void ValidateInChild(std::span<const TFunctionEntry> entries, std::size_t first, std::size_t last,
                     const TValidationSettings& settings, int channel) {
  try {
    for (std::size_t index = first; index < last; ++index) {
      SendToParent(channel, TEntryStartedMessage{index, false});
      TChildListener listener(channel);
      ValidateEntries(entries.subspan(index, 1), settings, listener);
      if (!listener.Verdict()) throw Exception("the engine gave no verdict");
      SendToParent(channel, TRandomStateMessage{RandomState});
      SendToParent(channel, *listener.Verdict());
    }
  } catch (...) {
    SendToParent(channel, TRaisedMessage{ExceptionDetail(std::current_exception())});
  }
}

// ---- The parent

// Where the child's entry stands in the whole run.
struct TRunPosition {
  std::size_t Entry = 0;
  std::size_t EntryCount = 0;
  TClock::time_point Start;
};

// The child's progress on its entry as progress of the run: entries count alike.
TValidationProgress RunProgress(const TValidationProgress& child, const TRunPosition& position) {
  TValidationProgress progress = child;
  progress.Entry = position.Entry;
  progress.EntryCount = position.EntryCount;
  progress.RunFraction =
      (static_cast<double>(position.Entry) + std::clamp(child.RunFraction, 0.0, 1.0)) /
      static_cast<double>(position.EntryCount);
  const double elapsed = std::chrono::duration<double>(TClock::now() - position.Start).count();
  progress.SecondsLeft =
      progress.RunFraction > 0 ? elapsed * (1 - progress.RunFraction) / progress.RunFraction : -1;
  return progress;
}

bool Advanced(const std::optional<TValidationProgress>& last, const TValidationProgress& next) {
  return !last || last->Test != next.Test || last->TestFraction != next.TestFraction ||
         last->RunFraction != next.RunFraction;
}

bool StopRequested(const std::atomic<bool>* stop) {
  return stop != nullptr && stop->load();
}

// One child's part of the run, as the parent follows it.
class TValidationChildRun {
 public:
  TValidationChildRun(std::span<const TFunctionEntry> entries, std::size_t first,
                      const TValidationSettings& settings, TValidationListener& listener,
                      TClock::time_point start, std::vector<TValidationVerdict>& verdicts)
      : entries_(entries),
        settings_(settings),
        listener_(listener),
        start_(start),
        verdicts_(verdicts),
        current_(first),
        silence_(settings.Calls.TimeoutSeconds) {}

  // Follows a child over entries [first, last). False when the run was stopped; otherwise every
  // entry the child began has its verdict (at least the first), and the child either finished or
  // died in the entry that the last verdict is about.
  bool Follow(std::size_t last, const std::atomic<bool>* stop) {
    const std::size_t first = current_;
    TSupervisedChild child(
        [&](int channel) { ValidateInChild(entries_, first, last, settings_, channel); });
    TFrameDecoder decoder;
    for (;;) {
      if (StopRequested(stop)) {
        child.Kill();
        return false;
      }
      if (silence_.Passed()) {
        child.Kill();
        return Fail(silence_.Description(kProcess));
      }
      const TReadResult read =
          ReadFromChild(child.Channel(), decoder, silence_.WaitMilliseconds(stop != nullptr));
      if (read == TReadResult::End) break;
      try {
        TIsolationMessage message;
        // A stop that the listener asked for holds before the next entry.
        while (!StopRequested(stop) && decoder.Next(message)) Relay(message, child);
      } catch (const TMalformedFrame&) {
        child.Kill();
        return Fail(kProcess + " sent a malformed message");
      }
    }
    const std::optional<int> status = child.Reap();
    const bool normal = EndedNormally(status) && !decoder.HasPartialFrame();
    if (normal && raised_) throw Exception(kProcess + " failed: " + *raised_);
    if (normal && pending_) {
      Commit();
      return true;
    }
    return started_ ? Fail(ChildEndDescription(kProcess, status)) : true;
  }

 private:
  void Relay(const TIsolationMessage& message, TSupervisedChild& child) {
    if (const auto* started = std::get_if<TEntryStartedMessage>(&message)) {
      if (pending_) Commit();
      current_ = static_cast<std::size_t>(started->Index);
      started_ = true;
      lastProgress_.reset();
      silence_.Restart();
    } else if (const auto* box = std::get_if<TFailureReportMessage>(&message)) {
      listener_.ShowFailureReport(box->Caption, box->Message);
      child.Answer(std::string(1, kFailureReportAnswered));
      silence_.Restart();
    } else if (const auto* progress = std::get_if<TValidationProgress>(&message)) {
      if (Advanced(lastProgress_, *progress)) silence_.Restart();
      lastProgress_ = *progress;
      listener_.Progress(RunProgress(*progress, {current_, entries_.size(), start_}));
    } else if (const auto* verdict = std::get_if<TValidationVerdict>(&message)) {
      pending_ = verdict_ = *verdict;
      silence_.Restart();
    } else if (const auto* state = std::get_if<TRandomStateMessage>(&message)) {
      randomState_ = state->State;
    } else if (const auto* raised = std::get_if<TRaisedMessage>(&message)) {
      raised_ = raised->Detail;
    }
  }

  // The child has gone past its entry: the verdict counts.
  void Commit() {
    RandomState = randomState_;
    pending_.reset();
    started_ = false;
    Tell(*verdict_);
  }

  bool Fail(std::string detail) {
    pending_.reset();
    started_ = false;
    Tell({false, 0, std::move(detail)});
    return true;
  }

  void Tell(const TValidationVerdict& verdict) {
    verdicts_.push_back(verdict);
    listener_.EntryValidated(current_, verdicts_.back());
    ++current_;
  }

  std::span<const TFunctionEntry> entries_;
  const TValidationSettings& settings_;
  TValidationListener& listener_;
  const TClock::time_point start_;
  std::vector<TValidationVerdict>& verdicts_;
  // The entry the child works on, or the next one; a child that dies before it announces its
  // first entry ends that one.
  std::size_t current_;
  bool started_ = true;
  TSilenceLimit silence_;
  std::optional<TValidationProgress> lastProgress_;
  std::optional<TValidationVerdict> verdict_;
  std::optional<TValidationVerdict> pending_;
  uint32_t randomState_ = 0;
  std::optional<std::string> raised_;
};

// Validates `entries` in children of at most `entriesPerChild` entries each.
std::vector<TValidationVerdict> ValidateInChildren(std::span<const TFunctionEntry> entries,
                                                   const TValidationSettings& settings,
                                                   TValidationListener& listener,
                                                   const std::atomic<bool>* stop,
                                                   std::size_t entriesPerChild) {
  // The children inherit the priority of the thread that forks them.
  if (settings.WorkerPriority && !SetCurrentThreadPriority(*settings.WorkerPriority)) {
    RaiseThreadPriorityFailed(*settings.WorkerPriority);
  }
  const TClock::time_point start = TClock::now();
  std::vector<TValidationVerdict> verdicts;
  std::size_t next = 0;
  while (next < entries.size() && !StopRequested(stop)) {
    TValidationChildRun child(entries, next, settings, listener, start, verdicts);
    if (!child.Follow(std::min(entries.size(), next + entriesPerChild), stop)) break;
    next = verdicts.size();
  }
  return verdicts;
}

}  // namespace

std::vector<TValidationVerdict> ValidateEntriesIsolated(std::span<const TFunctionEntry> entries,
                                                        const TValidationSettings& settings,
                                                        TValidationListener& listener,
                                                        const std::atomic<bool>* stop) {
  return ValidateInChildren(entries, settings, listener, stop, 1);
}

std::vector<TValidationVerdict> ValidateEntriesSupervised(std::span<const TFunctionEntry> entries,
                                                          const TValidationSettings& settings,
                                                          TValidationListener& listener,
                                                          const std::atomic<bool>* stop) {
  return ValidateInChildren(entries, settings, listener, stop, entries.size());
}
