#include "supervision/SupervisedBenchmark.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "benchmark/BenchmarkLine.h"
#include "benchmark/NoiseVerdict.h"
#include "candidates/SysUtils.h"
#include "supervision/IsolationProtocol.h"
#include "supervision/SupervisedChild.h"

namespace {

using TClock = std::chrono::steady_clock;

const std::string kProcess = "the benchmark process";

// How long a precise run's child may take to end after it was asked to stop: its visit, which
// lasts well under a second, and the results.
constexpr std::chrono::seconds kStopGrace(10);

// ---- The child

// Hands the engine's news to the parent, with the indices of the parent's run: entries[i] of the
// child's run is entries[runIndices[i]] of the parent's.
class TChildListener final : public TBenchmarkListener {
 public:
  TChildListener(int channel, std::vector<std::size_t> runIndices, std::size_t runEntryCount)
      : channel_(channel), runIndices_(std::move(runIndices)), runEntryCount_(runEntryCount) {}

  void RunStarting(int processor) override {
    SendToParent(channel_, TRunStartingMessage{processor});
  }
  void EntryBenchmarked(std::size_t index, const TBenchmarkResult& result) override {
    SendToParent(channel_, TBenchmarkEntryMessage{runIndices_[index], result});
  }
  void Progress(const TBenchmarkProgress& progress) override {
    TBenchmarkProgress run = progress;
    run.Entry = runIndices_[progress.Entry];
    run.EntryCount = runEntryCount_;
    SendToParent(channel_, run);
  }
  void EntryStarting(std::size_t index, TBenchmarkPhase phase) override {
    // The baseline added for relative figures is the index past the parent's entries.
    const std::size_t entry = index < runIndices_.size() ? runIndices_[index] : runEntryCount_;
    SendToParent(channel_, TEntryStartedMessage{entry, phase == TBenchmarkPhase::Timing});
    ListenForStop();
  }
  void RoundCompleted(const TPreciseRound& round) override {
    SendToParent(channel_, TPreciseRoundMessage{round});
  }

  // The precise mode: set once the parent has asked to stop (or is gone).
  const std::atomic<bool>* Stop() const { return &stop_; }

 private:
  // Between two visits: whether the parent has asked to stop, without waiting.
  void ListenForStop() {
    pollfd ready{channel_, POLLIN, 0};
    if (stop_ || poll(&ready, 1, 0) <= 0) return;
    char asked = 0;
    if (read(channel_, &asked, 1) != 1 || asked == kStopAsked) stop_ = true;
  }

  std::atomic<bool> stop_ = false;
  const int channel_;
  const std::vector<std::size_t> runIndices_;
  const std::size_t runEntryCount_;
};

TBenchmarkRunMessage RunMessage(const TBenchmarkRunResult& run) {
  return {run.Noise,        run.Stopped, run.Processor, run.Seconds,
          run.NoiseSamples, run.Rounds,  run.End,       run.EndText};
}

// The specified mode: entries [first, end) one after another, each in a run of its own. Progress
// goes as the entry's own run tells it; the parent places it in the whole run.
void BenchmarkEachInChild(std::span<const TFunctionEntry> entries, std::size_t first,
                          const TBenchmarkSettings& settings, int channel) {
  try {
    for (std::size_t index = first; index < entries.size(); ++index) {
      SendToParent(channel, TEntryStartedMessage{index, false});
      TChildListener listener(channel, {index}, 1);
      const TBenchmarkRunResult run =
          BenchmarkEntries(entries.subspan(index, 1), settings, listener);
      SendToParent(channel, RunMessage(run));
    }
  } catch (...) {
    SendToParent(channel, TRaisedMessage{ExceptionDetail(std::current_exception())});
  }
}

// The precise mode: the entries at `runIndices` measured together.
void BenchmarkTogetherInChild(std::span<const TFunctionEntry> entries,
                              const std::vector<std::size_t>& runIndices,
                              const TBenchmarkSettings& settings, int channel) {
  try {
    std::vector<TFunctionEntry> members;
    for (const std::size_t index : runIndices) members.push_back(entries[index]);
    TChildListener listener(channel, runIndices, entries.size());
    SendToParent(channel,
                 RunMessage(BenchmarkEntries(members, settings, listener, listener.Stop())));
  } catch (...) {
    SendToParent(channel, TRaisedMessage{ExceptionDetail(std::current_exception())});
  }
}

// ---- The parent

bool StopRequested(const std::atomic<bool>* stop) {
  return stop != nullptr && stop->load();
}

TBenchmarkResult FailedResult(const TFunctionEntry& entry, std::string reason) {
  TBenchmarkResult result;
  result.PlacementDigit = PlacementDigit(entry.Func);
  result.FailureReason = std::move(reason);
  result.Line = FormatBenchmarkFailureLine(entry.Name);
  return result;
}

// What one child said, and how it ended.
struct TChildOutcome {
  bool Stopped = false;
  // Ended by itself, with code 0 and every message whole.
  bool Normal = false;
  // How it ended, for a child that did not finish its work.
  std::string End;
  // The entry it was working on last, unless that entry's work has counted.
  std::optional<std::size_t> Current;
  // The precise mode: the results and the run's end, told only when the run has ended, and the
  // rounds it completed on the way.
  std::vector<TBenchmarkEntryMessage> Results;
  std::optional<TBenchmarkRunMessage> Run;
  std::vector<TPreciseRound> Rounds;
};

// The specified mode: an entry's run and its result, once the child has gone past the entry.
using TEntryDone = std::function<void(const TBenchmarkRunMessage&, const TBenchmarkEntryMessage&)>;

// Follows one child until it ends.
class TBenchmarkChildFollower {
 public:
  // `entryDone` for the specified mode; none for the precise one.
  TBenchmarkChildFollower(const TBenchmarkSettings& settings, TBenchmarkListener& listener,
                          std::size_t entryCount, TEntryDone entryDone, TClock::time_point start,
                          const std::atomic<bool>* stop)
      : settings_(settings),
        listener_(listener),
        entryCount_(entryCount),
        entryDone_(std::move(entryDone)),
        start_(start),
        stop_(stop),
        silence_(settings.CheckCalls.TimeoutSeconds) {}

  TChildOutcome Follow(const TSupervisedChild::TBody& body) {
    TSupervisedChild child(body);
    TFrameDecoder decoder;
    for (;;) {
      if (StopRequested(stop_) && !outcome_.Stopped) {
        outcome_.Stopped = true;
        // The precise mode's child ends by itself after its visit, with the completed rounds.
        if (!entryDone_) {
          child.Answer(std::string(1, kStopAsked));
          stopAsked_ = TClock::now();
        } else {
          child.Kill();
          return std::move(outcome_);
        }
      }
      // A child that does not end soon after (a visit that hangs) is not waited for.
      if (stopAsked_ && TClock::now() - *stopAsked_ > kStopGrace) {
        child.Kill();
        outcome_.Normal = false;
        return std::move(outcome_);
      }
      if (silence_.Passed()) {
        child.Kill();
        outcome_.End = silence_.Description(kProcess);
        return std::move(outcome_);
      }
      const TReadResult read =
          ReadFromChild(child.Channel(), decoder, silence_.WaitMilliseconds(stop_ != nullptr));
      if (read == TReadResult::End) break;
      try {
        TIsolationMessage message;
        // A stop that the listener asked for holds before the next entry; the precise mode's
        // child goes on to tell what it completed.
        while ((!entryDone_ || !StopRequested(stop_)) && decoder.Next(message)) Relay(message);
      } catch (const TMalformedFrame&) {
        child.Kill();
        outcome_.End = kProcess + " sent a malformed message";
        return std::move(outcome_);
      }
    }
    const std::optional<int> status = child.Reap();
    outcome_.Normal = EndedNormally(status) && !decoder.HasPartialFrame();
    if (outcome_.Normal && raised_) throw Exception(kProcess + " failed: " + *raised_);
    if (outcome_.Normal) EntryDone();
    outcome_.End = ChildEndDescription(kProcess, status);
    return std::move(outcome_);
  }

 private:
  void Relay(const TIsolationMessage& message) {
    if (const auto* started = std::get_if<TEntryStartedMessage>(&message)) {
      EntryDone();
      outcome_.Current = static_cast<std::size_t>(started->Index);
      Allow(started->Timing ? TBenchmarkPhase::Timing : TBenchmarkPhase::Checking);
    } else if (const auto* progress = std::get_if<TBenchmarkProgress>(&message)) {
      Allow(progress->Phase);
      listener_.Progress(RunProgress(*progress));
    } else if (const auto* starting = std::get_if<TRunStartingMessage>(&message)) {
      if (!entryDone_) listener_.RunStarting(starting->Processor);
    } else if (const auto* result = std::get_if<TBenchmarkEntryMessage>(&message)) {
      outcome_.Results.push_back(*result);
      silence_.Restart();
    } else if (const auto* run = std::get_if<TBenchmarkRunMessage>(&message)) {
      outcome_.Run = *run;
    } else if (const auto* raised = std::get_if<TRaisedMessage>(&message)) {
      raised_ = raised->Detail;
    } else if (const auto* round = std::get_if<TPreciseRoundMessage>(&message)) {
      outcome_.Rounds.push_back(round->Round);
    }
  }

  // The specified mode: the child has gone past its entry, whose run has ended.
  void EntryDone() {
    if (!entryDone_ || !outcome_.Run) return;
    if (outcome_.Results.size() != 1) throw Exception(kProcess + " gave no result");
    entryDone_(*outcome_.Run, outcome_.Results.front());
    outcome_.Run.reset();
    outcome_.Results.clear();
    outcome_.Current.reset();
  }

  // The silence the phase may take, counted from now.
  void Allow(TBenchmarkPhase phase) {
    silence_.Reset(phase == TBenchmarkPhase::Timing ? settings_.TimedLoopLimitSeconds
                                                    : settings_.CheckCalls.TimeoutSeconds);
  }

  // The specified mode's progress is that of the entry's own run: entries count alike.
  TBenchmarkProgress RunProgress(const TBenchmarkProgress& child) const {
    if (!entryDone_ || !outcome_.Current) return child;
    TBenchmarkProgress progress = child;
    progress.Entry = *outcome_.Current;
    progress.EntryCount = entryCount_;
    progress.RunFraction =
        (static_cast<double>(*outcome_.Current) + std::clamp(child.RunFraction, 0.0, 1.0)) /
        static_cast<double>(entryCount_);
    const double elapsed = std::chrono::duration<double>(TClock::now() - start_).count();
    progress.SecondsLeft =
        progress.RunFraction > 0 ? elapsed * (1 - progress.RunFraction) / progress.RunFraction : -1;
    return progress;
  }

  const TBenchmarkSettings& settings_;
  TBenchmarkListener& listener_;
  const std::size_t entryCount_;
  const TEntryDone entryDone_;
  const TClock::time_point start_;
  const std::atomic<bool>* const stop_;
  TSilenceLimit silence_;
  TChildOutcome outcome_;
  std::optional<std::string> raised_;
  std::optional<TClock::time_point> stopAsked_;
};

double SecondsSince(TClock::time_point start) {
  return std::chrono::duration<double>(TClock::now() - start).count();
}

class TSupervisedRun {
 public:
  TSupervisedRun(std::span<const TFunctionEntry> entries, const TBenchmarkSettings& settings,
                 TBenchmarkListener& listener, const std::atomic<bool>* stop)
      : entries_(entries), settings_(settings), listener_(listener), stop_(stop) {}

  TBenchmarkRunResult Specified() {
    listener_.RunStarting(-1);
    std::size_t next = 0;
    const TEntryDone entryDone = [&](const TBenchmarkRunMessage& entryRun,
                                     const TBenchmarkEntryMessage& result) {
      run_.NoiseSamples.Append(entryRun.NoiseSamples);
      TellResult(next++, result.Result);
    };
    while (next < entries_.size()) {
      if (StopRequested(stop_)) {
        run_.Stopped = true;
        break;
      }
      const std::size_t first = next;
      TChildOutcome outcome =
          TBenchmarkChildFollower(settings_, listener_, entries_.size(), entryDone, start_, stop_)
              .Follow(
                  [&](int channel) { BenchmarkEachInChild(entries_, first, settings_, channel); });
      if (outcome.Stopped) {
        run_.Stopped = true;
      } else if (next < entries_.size() && (outcome.Current || !outcome.Normal)) {
        // Ended in the entry it worked on; before any, in the first one it had.
        TellResult(next, FailedResult(entries_[next], outcome.End));
        ++next;
      }
    }
    run_.Seconds = SecondsSince(start_);
    run_.Noise = SpecifiedRunNoise(run_.NoiseSamples, run_.Seconds, settings_.DecimalSeparator);
    return std::move(run_);
  }

  TBenchmarkRunResult Precise() {
    std::vector<std::size_t> members;
    for (std::size_t index = 0; index < entries_.size(); ++index) members.push_back(index);
    std::map<std::size_t, std::string> failures;
    std::vector<TBenchmarkEntryMessage> results;
    std::optional<TBenchmarkRunMessage> end;
    // A child that dies leaves the rounds it completed to the next one, which goes on from them
    // without the entry that ended it, as a run of each entry in turn keeps the entries before.
    TBenchmarkSettings settings = settings_;
    while (!members.empty() && !end) {
      TChildOutcome outcome =
          TBenchmarkChildFollower(settings, listener_, entries_.size(), nullptr, start_, stop_)
              .Follow([&](int channel) {
                BenchmarkTogetherInChild(entries_, members, settings, channel);
              });
      settings.CompletedRounds.insert(settings.CompletedRounds.end(), outcome.Rounds.begin(),
                                      outcome.Rounds.end());
      // A stopped child that ended by itself tells the rounds it completed, when enough.
      if (outcome.Stopped && !(outcome.Normal && outcome.Run && !outcome.Results.empty())) {
        run_.Stopped = true;
        run_.Noise = UnmeasuredNoise();
        return std::move(run_);
      }
      if (outcome.Normal && outcome.Run) {
        run_.Stopped = outcome.Run->Stopped;
        results = std::move(outcome.Results);
        end = outcome.Run;
        break;
      }
      // Ended in the entry it called last; before any, in the first one. A baseline that is no
      // entry ends the relative figures: the entries go on without them.
      const std::size_t failed = outcome.Current.value_or(members.front());
      if (failed == entries_.size()) {
        settings.Relative = false;
        settings.UntilPercent = 0;
        continue;
      }
      failures[failed] = outcome.End;
      members.erase(std::remove(members.begin(), members.end(), failed), members.end());
    }
    for (std::size_t index = 0; index < entries_.size(); ++index) {
      const auto failure = failures.find(index);
      if (failure != failures.end()) {
        TellResult(index, FailedResult(entries_[index], failure->second));
        continue;
      }
      const auto result = std::find_if(results.begin(), results.end(),
                                       [index](const auto& r) { return r.Index == index; });
      if (result == results.end()) throw Exception(kProcess + " gave no result");
      TellResult(index, result->Result);
    }
    run_.Seconds = SecondsSince(start_);
    if (end) {
      run_.Noise = end->Noise;
      run_.Processor = end->Processor;
      run_.NoiseSamples = end->NoiseSamples;
      run_.Rounds = end->Rounds;
      run_.End = end->End;
      run_.EndText = end->EndText;
    } else {
      run_.Noise = UnmeasuredNoise();
    }
    return std::move(run_);
  }

 private:
  void TellResult(std::size_t index, TBenchmarkResult result) {
    run_.Results.push_back(std::move(result));
    listener_.EntryBenchmarked(index, run_.Results.back());
  }

  std::span<const TFunctionEntry> entries_;
  const TBenchmarkSettings& settings_;
  TBenchmarkListener& listener_;
  const std::atomic<bool>* const stop_;
  const TClock::time_point start_ = TClock::now();
  TBenchmarkRunResult run_;
};

}  // namespace

TBenchmarkRunResult BenchmarkEntriesSupervised(std::span<const TFunctionEntry> entries,
                                               const TBenchmarkSettings& settings,
                                               TBenchmarkListener& listener,
                                               const std::atomic<bool>* stop) {
  TSupervisedRun run(entries, settings, listener, stop);
  return settings.Mode == TBenchmarkMode::Specified ? run.Specified() : run.Precise();
}
