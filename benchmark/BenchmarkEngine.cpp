#include "benchmark/BenchmarkEngine.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <limits>
#include <stdexcept>

#include "benchmark/BenchmarkCheck.h"
#include "benchmark/BenchmarkStatistics.h"
#include "benchmark/PredictorScrub.h"
#include "benchmark/ProcessorPin.h"
#include "candidates/SysUtils.h"
#include "validation/FaultGuard.h"

namespace {

using TClock = std::chrono::steady_clock;

// The listener hears of progress at most this often.
constexpr auto kProgressInterval = std::chrono::milliseconds(250);
constexpr double kPercent = 100;
constexpr std::size_t kNoReference = std::numeric_limits<std::size_t>::max();

// The state every mode shares: the listener, the stop flag, the clock.
class TRunContext {
 public:
  TRunContext(const TBenchmarkSettings& settings, TBenchmarkListener& listener,
              const std::atomic<bool>* stop)
      : Settings(settings),
        Listener(listener),
        stop_(stop),
        start_(TClock::now()),
        counterStart_(ReadPerformanceCounter()) {}

  bool StopRequested() const { return stop_ != nullptr && stop_->load(); }
  const std::atomic<bool>* Stop() const { return stop_; }
  double Seconds() const { return std::chrono::duration<double>(TClock::now() - start_).count(); }
  // The run's length so far by the performance counter, the clock of its figures.
  double CounterSeconds() const {
    return ScaledSeconds(ReadPerformanceCounter() - counterStart_, 1);
  }

  // Tells the listener where the run stands, unless it heard of it very recently.
  void Report(TBenchmarkProgress progress, bool always = false) {
    const TClock::time_point now = TClock::now();
    if (!always && now - lastReport_ < kProgressInterval) return;
    lastReport_ = now;
    if (progress.RunFraction > 0) {
      progress.SecondsLeft = Seconds() * (1 - progress.RunFraction) / progress.RunFraction;
    }
    Listener.Progress(progress);
  }

  const TBenchmarkSettings& Settings;
  TBenchmarkListener& Listener;

 private:
  const std::atomic<bool>* const stop_;
  const TClock::time_point start_;
  const int64_t counterStart_;
  TClock::time_point lastReport_{};
};

// The calibration visit: the reference over the first set in short slices until they stop
// getting faster (its last kCalibrationTimed slices no more than 1 % slower than the best before
// them), at most kCalibrationMaxSlices. The set is learned within a few passes.
constexpr int kCalibrationPasses = 280;
constexpr int kCalibrationMinSlices = 8;
constexpr int kCalibrationTimed = 5;
constexpr int kCalibrationMaxSlices = 40;
constexpr double kCalibrationMargin = 0.01;

struct TCalibration {
  double Fastest = 0;  // the fastest of the last slices
  double Mean = 0;     // their mean
};

TCalibration CalibrationVisit(std::span<const TTextRef> texts, std::vector<int64_t>& slices) {
  const TSubBenchmark& sub = SubBenchmarks[0];
  const auto first = slices.begin();
  int32_t last = 0;
  int taken = 0;
  int64_t lastBest = 0;
  // From the same predictor state as every visit, whatever ran before.
  ScrubBranchPredictor();
  for (bool warm = false; !warm;) {
    slices[static_cast<std::size_t>(taken++)] =
        TimePasses(ReferenceStrToInt32, texts, kCalibrationPasses, last);
    if (taken < kCalibrationMinSlices) continue;
    const int64_t before = *std::min_element(first, first + taken - kCalibrationTimed);
    lastBest = *std::min_element(first + taken - kCalibrationTimed, first + taken);
    warm =
        static_cast<double>(lastBest) >= (1 - kCalibrationMargin) * static_cast<double>(before) ||
        taken == kCalibrationMaxSlices;
  }
  int64_t sum = 0;
  for (auto slice = first + taken - kCalibrationTimed; slice != first + taken; ++slice)
    sum += *slice;
  const double scale = sub.Scale * sub.Repetitions / kCalibrationPasses;
  return {ScaledSeconds(lastBest, scale), ScaledSeconds(sum, scale / kCalibrationTimed)};
}

void AddCalibration(TNoiseSamples& samples, const TCalibration& calibration) {
  samples.Calibration.push_back(calibration.Fastest);
  samples.CalibrationMean.push_back(calibration.Mean);
}

// The slices a precise visit of sub-benchmark k takes at most.
int MaxVisitSlices(const TPreciseSchedule& schedule, std::size_t k) {
  return std::max(schedule.FirstWarmCheck[k], schedule.MaxWarmPasses[k] / schedule.SlicePasses[k]) +
         schedule.TimedSlices;
}

int MaxVisitSlices(const TPreciseSchedule& schedule) {
  int slices = kCalibrationMaxSlices;
  for (std::size_t k = 0; k < SubBenchmarkCount; ++k) {
    slices = std::max(slices, MaxVisitSlices(schedule, k));
  }
  return slices;
}

struct TVisit {
  double Figure = 0;
  bool StillLearning = false;  // the warm-up ended at its cap
};

// One precise visit: `candidate` warmed on sub-benchmark `subBench`'s set until its pass time has
// stopped falling (or the cap), then TimedSlices slices whose whole time, scaled to the whole
// sub-benchmark, is the visit's figure: like a standard run, the time of consecutive passes.
// `slices` holds at least MaxVisitSlices ticks, allocated outside the fault guard.
TVisit Visit(TStrToInt32Function candidate, int subBench, std::span<const TTextRef> texts,
             const TPreciseSchedule& schedule, int32_t& last, std::vector<int64_t>& slices) {
  const std::size_t k = static_cast<std::size_t>(subBench);
  const TSubBenchmark& sub = SubBenchmarks[k];
  const int passes = schedule.SlicePasses[k];
  const int cap = MaxVisitSlices(schedule, k) - schedule.TimedSlices;
  const auto first = slices.begin();
  TVisit visit;
  int taken = 0;
  // From the same predictor state as a standard sub-benchmark, whatever ran before.
  ScrubBranchPredictor();
  for (int check = schedule.FirstWarmCheck[k];;) {
    slices[static_cast<std::size_t>(taken++)] = TimePasses(candidate, texts, passes, last);
    if (taken == check) {
      const int64_t later = *std::min_element(first + taken / 2, first + taken);
      const int64_t before = *std::min_element(first + taken / 4, first + taken / 2);
      if (static_cast<double>(later) >= (1 - schedule.WarmMargin) * static_cast<double>(before))
        break;
      check *= 2;
    }
    if (taken >= cap) {
      visit.StillLearning = true;
      break;
    }
  }
  const auto timed = first + taken;
  for (int slice = 0; slice < schedule.TimedSlices; ++slice) {
    slices[static_cast<std::size_t>(taken++)] = TimePasses(candidate, texts, passes, last);
  }
  int64_t ticks = 0;
  for (auto slice = timed; slice != first + taken; ++slice) ticks += *slice;
  visit.Figure = ScaledSeconds(ticks, sub.Scale * sub.Repetitions / passes / schedule.TimedSlices);
  return visit;
}

TBenchmarkResult FailedResult(const TFunctionEntry& entry, char digit, std::string reason) {
  TBenchmarkResult result;
  result.PlacementDigit = digit;
  result.FailureReason = std::move(reason);
  result.Line = FormatBenchmarkFailureLine(entry.Name);
  return result;
}

// Runs `action` under the fault guard with `timeLimitSeconds`; the text of what ended it
// abnormally, empty when nothing.
template <typename TAction>
std::string Guarded(const TAction& action, double timeLimitSeconds) {
  try {
    RunWithFaultGuard(action, timeLimitSeconds);
  } catch (...) {
    return ExceptionDetail(std::current_exception());
  }
  return {};
}

// --- The specified mode: each entry in turn, its sub-benchmarks as they have always been. ---

class TSpecifiedRun {
 public:
  TSpecifiedRun(std::span<const TFunctionEntry> entries, TRunContext& context,
                TBenchmarkRunResult& run)
      : entries_(entries), context_(context), run_(run) {}

  void Run() {
    for (std::size_t index = 0; index < entries_.size(); ++index) {
      std::optional<TBenchmarkResult> result = BenchmarkEntry(index);
      if (!result) {
        run_.Stopped = true;
        break;
      }
      run_.Results.push_back(std::move(*result));
      context_.Listener.EntryBenchmarked(index, run_.Results.back());
    }
    run_.Noise = SpecifiedRunNoise(run_.NoiseSamples, context_.CounterSeconds(),
                                   context_.Settings.DecimalSeparator);
  }

 private:
  // None when the stop flag ended it.
  std::optional<TBenchmarkResult> BenchmarkEntry(std::size_t index) {
    // Before the check as well: a stopped run tells no further entry, not even a failed one.
    if (context_.StopRequested()) return std::nullopt;
    const TFunctionEntry& entry = entries_[index];
    const char digit = PlacementDigit(entry.Func);
    TBenchmarkProgress progress;
    progress.Entry = index;
    progress.EntryCount = entries_.size();
    progress.RunFraction = static_cast<double>(index) / static_cast<double>(entries_.size());
    context_.Report(progress, true);
    if (context_.Settings.CheckBeforeTiming) {
      std::string finding = check_.Check(entry.Func, context_.Settings.CheckCalls);
      if (!finding.empty()) return FailedResult(entry, digit, std::move(finding));
    }
    progress.Phase = TBenchmarkPhase::Timing;
    std::array<double, SubBenchmarkCount> figures{};
    TBenchmarkResult result;
    bool stopped = false;
    for (int k = 0; k < SubBenchmarkCount && !stopped; ++k) {
      if (context_.StopRequested()) return std::nullopt;
      progress.SubBench = k + 1;
      context_.Report(progress, true);
      AddCalibration(run_.NoiseSamples, CalibrationVisit(check_.Texts(0), slices_));
      std::string failure = Guarded(
          [&] {
            const std::optional<TSubBenchOutcome> outcome =
                RunSubBenchmark(k, entry.Func, check_.Texts(k), ticks_, context_.Stop(), shuffled_);
            if (!outcome) {
              stopped = true;
              return;
            }
            figures[static_cast<std::size_t>(k)] = outcome->Figure;
            result.LastValues[static_cast<std::size_t>(k)] = outcome->LastValue;
          },
          context_.Settings.TimedLoopLimitSeconds);
      if (failure.empty()) failure = UnsoundFigure(k, figures[static_cast<std::size_t>(k)]);
      if (!failure.empty()) return FailedResult(entry, digit, std::move(failure));
    }
    if (stopped) return std::nullopt;
    result.Benchmarked = true;
    result.PlacementDigit = digit;
    double total = 0;
    for (std::size_t k = 0; k < SubBenchmarkCount; ++k) {
      result.Figures[k].Value = figures[k];
      total += figures[k];
    }
    result.Figures[SubBenchmarkCount].Value = total;
    result.Line = FormatBenchmarkLine(entry.Name, digit, figures[0], figures[1], figures[2]);
    return result;
  }

  std::span<const TFunctionEntry> entries_;
  TRunContext& context_;
  TBenchmarkRunResult& run_;
  const TBenchmarkCheck check_;
  const bool shuffled_ = context_.Settings.Mode == TBenchmarkMode::Unpredictable;
  std::array<int64_t, RunCount> ticks_{};
  std::vector<int64_t> slices_ = std::vector<int64_t>(kCalibrationMaxSlices);
};

// --- The precise mode: every entry visited once per round in every sub-benchmark. ---

// One candidate of the rotation: an entry of the run, or the reference added for relative figures.
struct TRotationMember {
  TFunctionEntry Entry;
  char Digit = '0';
  std::string Failure;
  // Visit figures by sub-benchmark, one per round so far.
  std::array<std::vector<double>, SubBenchmarkCount> Visits;
  std::array<int, SubBenchmarkCount> StillLearning{};
  std::array<int32_t, SubBenchmarkCount> LastValues{};
};

// Per block of rounds, the estimate of each sub-benchmark and of the total.
using TBlockEstimates = std::vector<std::array<double, SubBenchmarkCount + 1>>;

class TPreciseRun {
 public:
  TPreciseRun(std::span<const TFunctionEntry> entries, TRunContext& context,
              TBenchmarkRunResult& run)
      : entries_(entries), context_(context), run_(run), schedule_(context.Settings.Schedule) {
    for (std::size_t index = 0; index < entries.size(); ++index) {
      members_.push_back({entries[index], PlacementDigit(entries[index].Func), {}, {}, {}, {}});
      if (entries[index].Name == ReferenceEntryName) reference_ = index;
    }
    if (context.Settings.Relative && reference_ == kNoReference) {
      reference_ = members_.size();
      const TFunctionEntry reference{ReferenceEntryName, ReferenceStrToInt32};
      members_.push_back({reference, PlacementDigit(reference.Func), {}, {}, {}, {}});
    }
  }

  void Run() {
    CheckMembers();
    // A round that the stop flag ends is unfinished and does not count.
    for (; roundsDone_ < schedule_.Rounds; ++roundsDone_) {
      RunRound(roundsDone_);
      if (run_.Stopped) break;
    }
    // A stopped run gives figures from the rounds it completed, when each block holds one.
    if (run_.Stopped) {
      DropUnfinishedRound();
      if (roundsDone_ < schedule_.Blocks) {
        run_.Noise = UnmeasuredNoise();
        return;
      }
    }
    for (std::size_t index = 0; index < entries_.size(); ++index) {
      run_.Results.push_back(ResultOf(members_[index]));
      const TBenchmarkResult& result = run_.Results.back();
      if (result.Benchmarked && result.Figures[SubBenchmarkCount].Value > 0) {
        run_.NoiseSamples.EntryDispersion.push_back(kPercent *
                                                    result.Figures[SubBenchmarkCount].Uncertainty /
                                                    result.Figures[SubBenchmarkCount].Value);
      }
    }
    const TNoiseSamples& samples = run_.NoiseSamples;
    run_.Noise =
        samples.Calibration.empty()
            ? UnmeasuredNoise()
            : PreciseNoiseVerdictOf(PreciseModeNoise(samples, schedule_.Blocks, schedule_.Quantile),
                                    context_.CounterSeconds(), context_.Settings.DecimalSeparator);
    for (std::size_t index = 0; index < entries_.size(); ++index) {
      context_.Listener.EntryBenchmarked(index, run_.Results[index]);
    }
  }

 private:
  void CheckMembers() {
    if (!context_.Settings.CheckBeforeTiming) return;
    const TBenchmarkCheck& check = check_;
    TBenchmarkProgress progress;
    progress.EntryCount = entries_.size();
    progress.RoundCount = schedule_.Rounds;
    for (std::size_t index = 0; index < members_.size(); ++index) {
      progress.Entry = std::min(index, entries_.size() - 1);
      context_.Report(progress);
      Announce(index, TBenchmarkPhase::Checking);
      members_[index].Failure =
          check.Check(members_[index].Entry.Func, context_.Settings.CheckCalls);
    }
  }

  void DropUnfinishedRound() {
    for (TRotationMember& member : members_) {
      for (std::vector<double>& visits : member.Visits) {
        visits.resize(std::min(visits.size(), static_cast<std::size_t>(roundsDone_)));
      }
    }
  }

  void RunRound(int round) {
    TBenchmarkProgress progress;
    progress.Phase = TBenchmarkPhase::Timing;
    progress.EntryCount = entries_.size();
    progress.Round = round + 1;
    progress.RoundCount = schedule_.Rounds;
    progress.RunFraction = static_cast<double>(round) / schedule_.Rounds;
    // Every round begins with news, whatever was told just before.
    context_.Report(progress, true);
    int sinceCalibration = 0;
    for (std::size_t index = 0; index < members_.size(); ++index) {
      TRotationMember& member = members_[index];
      if (!member.Failure.empty()) continue;
      progress.Entry = std::min(index, entries_.size() - 1);
      for (int k = 0; k < SubBenchmarkCount && member.Failure.empty(); ++k) {
        if (context_.StopRequested()) {
          run_.Stopped = true;
          return;
        }
        progress.SubBench = k + 1;
        progress.RunFraction = RunFraction(round, index, k);
        context_.Report(progress);
        Announce(index, TBenchmarkPhase::Timing);
        VisitMember(member, k);
      }
      if (++sinceCalibration == schedule_.CalibrationEvery) {
        AddCalibration(run_.NoiseSamples, CalibrationVisit(check_.Texts(0), slices_));
        sinceCalibration = 0;
      }
    }
    if (sinceCalibration > 0) {
      AddCalibration(run_.NoiseSamples, CalibrationVisit(check_.Texts(0), slices_));
    }
  }

  // The reference added for relative figures is no entry of the run.
  void Announce(std::size_t member, TBenchmarkPhase phase) {
    if (member < entries_.size()) context_.Listener.EntryStarting(member, phase);
  }

  double RunFraction(int round, std::size_t member, int subBench) const {
    const double visitsPerRound = static_cast<double>(members_.size() * SubBenchmarkCount);
    const double visit = static_cast<double>(member * SubBenchmarkCount + subBench);
    return (round + visit / visitsPerRound) / schedule_.Rounds;
  }

  void VisitMember(TRotationMember& member, int subBench) {
    const std::size_t k = static_cast<std::size_t>(subBench);
    TVisit visit;
    member.Failure = Guarded(
        [&] {
          visit = Visit(member.Entry.Func, subBench, check_.Texts(subBench), schedule_,
                        member.LastValues[k], slices_);
        },
        context_.Settings.TimedLoopLimitSeconds);
    if (member.Failure.empty()) member.Failure = UnsoundFigure(subBench, visit.Figure);
    if (!member.Failure.empty()) return;
    member.Visits[k].push_back(visit.Figure);
    if (visit.StillLearning) ++member.StillLearning[k];
  }

  // Rounds [first, last) of each block.
  std::pair<std::size_t, std::size_t> BlockRounds(int block) const {
    const auto bound = [this](int b) {
      return static_cast<std::size_t>(b) * static_cast<std::size_t>(roundsDone_) /
             static_cast<std::size_t>(schedule_.Blocks);
    };
    return {bound(block), bound(block + 1)};
  }

  TBlockEstimates BlockEstimates(const TRotationMember& member) const {
    TBlockEstimates estimates(static_cast<std::size_t>(schedule_.Blocks));
    for (int block = 0; block < schedule_.Blocks; ++block) {
      const auto [first, last] = BlockRounds(block);
      auto& estimate = estimates[static_cast<std::size_t>(block)];
      estimate[SubBenchmarkCount] = 0;
      for (std::size_t k = 0; k < SubBenchmarkCount; ++k) {
        const std::vector<double>& visits = member.Visits[k];
        estimate[k] = Quantile(std::vector<double>(visits.begin() + static_cast<long>(first),
                                                   visits.begin() + static_cast<long>(last)),
                               schedule_.Quantile);
        estimate[SubBenchmarkCount] += estimate[k];
      }
    }
    return estimates;
  }

  // Each sub-benchmark's figure as the median over the blocks, with its confidence interval; the
  // total is their sum, its interval that of the blocks' totals.
  static std::array<TMeasuredFigure, SubBenchmarkCount + 1> Figures(
      const TBlockEstimates& estimates) {
    std::array<TMeasuredFigure, SubBenchmarkCount + 1> figures{};
    for (std::size_t k = 0; k <= SubBenchmarkCount; ++k) {
      std::vector<double> column;
      for (const auto& block : estimates) column.push_back(block[k]);
      const TMedianInterval interval = MedianWithInterval(column);
      figures[k] = {interval.Median, interval.HalfWidth};
    }
    figures[SubBenchmarkCount].Value = 0;
    for (std::size_t k = 0; k < SubBenchmarkCount; ++k) {
      figures[SubBenchmarkCount].Value += figures[k].Value;
    }
    return figures;
  }

  static TBlockEstimates Ratios(const TBlockEstimates& entry, const TBlockEstimates& reference) {
    TBlockEstimates ratios = entry;
    for (std::size_t block = 0; block < ratios.size(); ++block) {
      for (std::size_t k = 0; k <= SubBenchmarkCount; ++k) {
        ratios[block][k] = kPercent * entry[block][k] / reference[block][k];
      }
    }
    return ratios;
  }

  // "still learning SubBench3 after 4500 passes in 6 of 6 visits", for each sub-benchmark whose
  // warm-up reached its cap.
  std::string LearningNote(const TRotationMember& member) const {
    std::string note;
    for (std::size_t k = 0; k < SubBenchmarkCount; ++k) {
      if (member.StillLearning[k] == 0) continue;
      const int passes =
          (MaxVisitSlices(schedule_, k) - schedule_.TimedSlices) * schedule_.SlicePasses[k];
      note += std::string(note.empty() ? "" : "; ") + "still learning SubBench" +
              std::to_string(k + 1) + " after " + std::to_string(passes) + " passes in " +
              std::to_string(member.StillLearning[k]) + " of " +
              std::to_string(member.Visits[k].size()) + " visits";
    }
    return note;
  }

  TBenchmarkResult ResultOf(const TRotationMember& member) const {
    if (!member.Failure.empty()) return FailedResult(member.Entry, member.Digit, member.Failure);
    TBenchmarkResult result;
    result.Benchmarked = true;
    result.PlacementDigit = member.Digit;
    result.LastValues = member.LastValues;
    result.VisitFigures = member.Visits;
    result.StillLearningVisits = member.StillLearning;
    result.Note = LearningNote(member);
    const TBlockEstimates estimates = BlockEstimates(member);
    result.Figures = Figures(estimates);
    const char separator = context_.Settings.DecimalSeparator;
    const auto line = [&](const std::array<TMeasuredFigure, SubBenchmarkCount + 1>& f) {
      return FormatPreciseBenchmarkLine(member.Entry.Name, member.Digit, f[0], f[1], f[2], f[3],
                                        separator);
    };
    result.Line = line(result.Figures);
    if (context_.Settings.Relative && members_[reference_].Failure.empty()) {
      const TBlockEstimates reference = BlockEstimates(members_[reference_]);
      std::array<TMeasuredFigure, SubBenchmarkCount + 1> relative =
          Figures(Ratios(estimates, reference));
      // The relative total is that of the two totals, like the total itself a sum of medians.
      relative[SubBenchmarkCount].Value = kPercent * result.Figures[SubBenchmarkCount].Value /
                                          Figures(reference)[SubBenchmarkCount].Value;
      result.Relative = relative;
      result.RelativeLine = line(relative);
    }
    return result;
  }

  std::span<const TFunctionEntry> entries_;
  TRunContext& context_;
  TBenchmarkRunResult& run_;
  const TPreciseSchedule& schedule_;
  // The sets' read-only copies, which the check and the timed loops call.
  const TBenchmarkCheck check_;
  std::vector<TRotationMember> members_;
  std::size_t reference_ = kNoReference;
  // Rounds completed: all of them, unless the run was stopped.
  int roundsDone_ = 0;
  std::vector<int64_t> slices_ =
      std::vector<int64_t>(static_cast<std::size_t>(MaxVisitSlices(schedule_)));
};

void RequireRunnable(const TBenchmarkSettings& settings) {
  if (settings.Mode != TBenchmarkMode::Precise) {
    if (settings.Relative) {
      throw std::invalid_argument("relative figures need the precise benchmark mode");
    }
    return;
  }
  const TPreciseSchedule& schedule = settings.Schedule;
  const bool slicesValid = std::all_of(schedule.SlicePasses.begin(), schedule.SlicePasses.end(),
                                       [](int passes) { return passes > 0; });
  const bool warmValid = std::all_of(schedule.MaxWarmPasses.begin(), schedule.MaxWarmPasses.end(),
                                     [](int passes) { return passes >= 0; });
  const bool checksValid =
      std::all_of(schedule.FirstWarmCheck.begin(), schedule.FirstWarmCheck.end(),
                  [](int slices) { return slices >= 4; });
  const bool visitsValid =
      schedule.TimedSlices >= 1 && checksValid && warmValid && schedule.WarmMargin >= 0;
  if (!slicesValid || !visitsValid || schedule.Blocks < 1 || schedule.Rounds < schedule.Blocks ||
      schedule.Quantile < 0 || schedule.Quantile > 1 || schedule.CalibrationEvery < 1) {
    throw std::invalid_argument("the precise benchmark schedule cannot be run");
  }
}

}  // namespace

TBenchmarkRunResult BenchmarkEntries(std::span<const TFunctionEntry> entries,
                                     const TBenchmarkSettings& settings,
                                     TBenchmarkListener& listener, const std::atomic<bool>* stop) {
  RequireRunnable(settings);
  ReadTimerFrequency();
  TBenchmarkRunResult run;
  TRunContext context(settings, listener, stop);
  if (settings.Mode != TBenchmarkMode::Precise) {
    listener.RunStarting(-1);
    TSpecifiedRun(entries, context, run).Run();
  } else {
    // Held on one processor, the warm state that a visit builds stays where the slices run.
    const TProcessorPin pin;
    run.Processor = pin.Processor();
    listener.RunStarting(run.Processor);
    TPreciseRun(entries, context, run).Run();
  }
  run.Seconds = context.CounterSeconds();
  return run;
}
