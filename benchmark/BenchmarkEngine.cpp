#include "benchmark/BenchmarkEngine.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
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
constexpr double kInfinite = std::numeric_limits<double>::infinity();

// The state every mode shares: the listener, the stop flag, the clock.
class TRunContext {
 public:
  // Both clocks start here, so the context must be made as the run begins. Settings, listener and
  // stop flag are only referred to and must outlive it.
  TRunContext(const TBenchmarkSettings& settings, TBenchmarkListener& listener,
              const std::atomic<bool>* stop)
      : Settings(settings),
        Listener(listener),
        stop_(stop),
        start_(TClock::now()),
        counterStart_(ReadPerformanceCounter()) {}

  // Without a flag the run cannot be stopped.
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
    // A forced report restarts the interval too, so an ordinary one that follows within it is
    // dropped.
    if (!always && now - lastReport_ < kProgressInterval) return;
    lastReport_ = now;
    // Assumes the rest goes at the pace so far: 30 seconds at fraction 0.25 leave 30 * 0.75 / 0.25
    // = 90. At fraction 0 there is nothing to extrapolate from, and the division would fail.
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

// The line names the entry without figures; the reason travels separately in the result.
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
  // Whatever is thrown ends here as text, so one failing candidate does not end the run for the
  // others. Callers take an empty text as success.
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

// One candidate of the rotation: an entry of the run, or the baseline added for relative figures.
struct TRotationMember {
  TFunctionEntry Entry;
  char Digit = '0';
  std::string Failure;
  // Visit figures by sub-benchmark, one per round so far (the baseline's: one beside every other
  // member's visit).
  std::array<std::vector<double>, SubBenchmarkCount> Visits;
  // Relative mode: the figure of the baseline's visit beside each of Visits.
  std::array<std::vector<double>, SubBenchmarkCount> BaselineVisits;
  std::array<int, SubBenchmarkCount> StillLearning{};
  std::array<int32_t, SubBenchmarkCount> LastValues{};
};

// Per block of rounds, the estimate of each sub-benchmark and of the total.
using TBlockEstimates = std::vector<std::array<double, SubBenchmarkCount + 1>>;

// Per round, the ratio of each sub-benchmark's visit to the baseline's beside it, and of the sum
// of the three to the sum of the baseline's three.
using TRoundRatios = std::array<std::vector<double>, SubBenchmarkCount + 1>;

// The overall confidence of the ratio intervals, shared by all figures compared (Bonferroni).
constexpr double kRatioAlpha = 0.05;

class TPreciseRun {
 public:
  TPreciseRun(std::span<const TFunctionEntry> entries, TRunContext& context,
              TBenchmarkRunResult& run)
      : entries_(entries), context_(context), run_(run), schedule_(context.Settings.Schedule) {
    const TFunctionEntry& baseline = context.Settings.Baseline;
    for (std::size_t index = 0; index < entries.size(); ++index) {
      members_.push_back(NewMember(entries[index]));
      if (context.Settings.Relative && entries[index].Name == baseline.Name) baseline_ = index;
    }
    if (context.Settings.Relative && baseline_ == kNoReference) {
      baseline_ = members_.size();
      members_.push_back(NewMember(baseline));
    }
    for (std::size_t index = 0; index < members_.size(); ++index) {
      if (index != baseline_) compared_.push_back(index);
    }
    // A relative run with nothing to compare visits its baseline like any entry.
    if (!Paired() && baseline_ != kNoReference) compared_.push_back(baseline_);
    // Four figures of every entry compared (one at least, so that alpha stays defined).
    const std::size_t figures =
        std::max<std::size_t>(1, Paired() ? compared_.size() : 1) * (SubBenchmarkCount + 1);
    ratioAlpha_ = kRatioAlpha / static_cast<double>(figures);
    minimumRounds_ = schedule_.Blocks;
    plannedRounds_ = schedule_.Rounds;
    if (Paired()) {
      minimumRounds_ = std::max(minimumRounds_, SignTestMinimumCount(ratioAlpha_));
      plannedRounds_ = std::max(plannedRounds_, minimumRounds_);
    }
  }

  void Run() {
    CheckMembers();
    for (const TPreciseRound& round : context_.Settings.CompletedRounds) TakeRound(round);
    // A round that the stop flag ends is unfinished and does not count.
    while (!Ended()) {
      const double roundStart = context_.CounterSeconds();
      RunRound(roundsDone_);
      if (run_.Stopped) break;
      ++roundsDone_;
      lastRoundSeconds_ = context_.CounterSeconds() - roundStart;
      context_.Listener.RoundCompleted(LastRound());
    }
    // A stopped run gives figures from the rounds it completed, when each block holds one.
    if (run_.Stopped) {
      run_.End = TRunEnd::Stop;
      DropUnfinishedRound();
      if (roundsDone_ < schedule_.Blocks) {
        run_.Noise = UnmeasuredNoise();
        return;
      }
    }
    run_.Rounds = roundsDone_;
    for (std::size_t index = 0; index < entries_.size(); ++index) {
      run_.Results.push_back(ResultOf(index));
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
  static TRotationMember NewMember(const TFunctionEntry& entry) {
    TRotationMember member;
    member.Entry = entry;
    member.Digit = PlacementDigit(entry.Func);
    return member;
  }

  // Each compared entry is measured beside the baseline.
  bool Paired() const { return baseline_ != kNoReference && members_.size() > 1; }

  bool BaselineSound() const {
    return baseline_ != kNoReference && members_[baseline_].Failure.empty();
  }

  // Whether the rounds done are enough; sets what ended the run.
  bool Ended() {
    if (roundsDone_ < minimumRounds_) return false;
    const TBenchmarkSettings& settings = context_.Settings;
    if (settings.MaxSeconds > 0 &&
        context_.CounterSeconds() + lastRoundSeconds_ > settings.MaxSeconds) {
      run_.End = TRunEnd::TimeLimit;
      run_.EndText = "the time limit of " + Decimal(settings.MaxSeconds, 2) +
                     " s ended the run after " + std::to_string(roundsDone_) + " rounds" +
                     WidestIntervalText(", the widest interval ");
      return true;
    }
    if (settings.UntilPercent > 0 && Paired() && BaselineSound()) {
      const double widest = WidestHalfWidth();
      if (widest > settings.UntilPercent) return false;
      run_.End = TRunEnd::Until;
      run_.EndText = "every interval within " + Decimal(settings.UntilPercent, 2) + " % after " +
                     std::to_string(roundsDone_) + " rounds";
      return true;
    }
    return roundsDone_ >= plannedRounds_;
  }

  // The largest half-width of the compared entries' total intervals, in percent; infinite while
  // one has no interval.
  double WidestHalfWidth() const {
    double widest = 0;
    for (const std::size_t index : compared_) {
      const TRotationMember& member = members_[index];
      if (!member.Failure.empty() || index == baseline_) continue;
      const TMedianRange range =
          SignTestInterval(RoundRatios(member)[SubBenchmarkCount], ratioAlpha_);
      const double half = kPercent * (range.High - range.Low) / 2;
      widest = std::max(widest, std::isfinite(half) ? half : kInfinite);
    }
    return widest;
  }

  std::string WidestIntervalText(const std::string& lead) const {
    if (!Paired() || !BaselineSound()) return "";
    const double widest = WidestHalfWidth();
    return std::isfinite(widest) ? lead + Decimal(widest, 2) + " %" : lead + "not yet known";
  }

  // `value` with at most `decimals` decimals and no trailing zeros ("0.5", "20").
  std::string Decimal(double value, int decimals) const {
    char text[32];
    const auto [end, error] =
        std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
    std::string shown = error == std::errc{} ? std::string(text, end) : "?";
    const std::size_t point = shown.find('.');
    if (point == std::string::npos) return shown;
    while (shown.back() == '0') shown.pop_back();
    if (shown.back() == '.') shown.pop_back();
    if (shown.size() > point) shown[point] = context_.Settings.DecimalSeparator;
    return shown;
  }

  void CheckMembers() {
    if (!context_.Settings.CheckBeforeTiming) return;
    const TBenchmarkCheck& check = check_;
    TBenchmarkProgress progress;
    progress.EntryCount = entries_.size();
    progress.RoundCount = plannedRounds_;
    for (std::size_t index = 0; index < members_.size(); ++index) {
      progress.Entry = std::min(index, entries_.size() - 1);
      context_.Report(progress);
      Announce(index, TBenchmarkPhase::Checking);
      members_[index].Failure =
          check.Check(members_[index].Entry.Func, context_.Settings.CheckCalls);
    }
  }

  // A round completed earlier, as if this run had made it.
  void TakeRound(const TPreciseRound& round) {
    for (const TPreciseRoundMember& taken : round.Members) {
      const auto member =
          std::find_if(members_.begin(), members_.end(),
                       [&](const TRotationMember& m) { return m.Entry.Name == taken.Name; });
      if (member == members_.end()) continue;
      for (std::size_t k = 0; k < SubBenchmarkCount; ++k) {
        member->Visits[k].insert(member->Visits[k].end(), taken.Visits[k].begin(),
                                 taken.Visits[k].end());
        member->BaselineVisits[k].insert(member->BaselineVisits[k].end(),
                                         taken.BaselineVisits[k].begin(),
                                         taken.BaselineVisits[k].end());
        member->StillLearning[k] += taken.StillLearning[k];
      }
    }
    TNoiseSamples& samples = run_.NoiseSamples;
    samples.Calibration.insert(samples.Calibration.end(), round.Calibration.begin(),
                               round.Calibration.end());
    samples.CalibrationMean.insert(samples.CalibrationMean.end(), round.CalibrationMean.begin(),
                                   round.CalibrationMean.end());
    ++roundsDone_;
  }

  // What the round just completed added, from the state at its start.
  TPreciseRound LastRound() const {
    TPreciseRound round;
    for (std::size_t index = 0; index < members_.size(); ++index) {
      const TRotationMember& member = members_[index];
      const TRoundStart& start = roundStart_[index];
      TPreciseRoundMember taken{member.Entry.Name, {}, {}, {}};
      for (std::size_t k = 0; k < SubBenchmarkCount; ++k) {
        const auto from = [&](const std::vector<double>& visits) {
          return std::vector<double>(
              visits.begin() + static_cast<long>(std::min(start.Visits[k], visits.size())),
              visits.end());
        };
        taken.Visits[k] = from(member.Visits[k]);
        taken.BaselineVisits[k] = from(member.BaselineVisits[k]);
        taken.StillLearning[k] = member.StillLearning[k] - start.StillLearning[k];
      }
      round.Members.push_back(std::move(taken));
    }
    const TNoiseSamples& samples = run_.NoiseSamples;
    round.Calibration.assign(samples.Calibration.begin() + static_cast<long>(calibrationsAtStart_),
                             samples.Calibration.end());
    round.CalibrationMean.assign(
        samples.CalibrationMean.begin() + static_cast<long>(calibrationsAtStart_),
        samples.CalibrationMean.end());
    return round;
  }

  // Every member's visits as they were when the unfinished round began.
  void DropUnfinishedRound() {
    for (std::size_t index = 0; index < members_.size(); ++index) {
      for (std::size_t k = 0; k < SubBenchmarkCount; ++k) {
        const std::size_t kept = roundStart_[index].Visits[k];
        TRotationMember& member = members_[index];
        member.Visits[k].resize(std::min(member.Visits[k].size(), kept));
        member.BaselineVisits[k].resize(std::min(member.BaselineVisits[k].size(), kept));
      }
    }
  }

  void RunRound(int round) {
    roundStart_.clear();
    for (const TRotationMember& member : members_) {
      TRoundStart start;
      for (std::size_t k = 0; k < SubBenchmarkCount; ++k) start.Visits[k] = member.Visits[k].size();
      start.StillLearning = member.StillLearning;
      roundStart_.push_back(start);
    }
    calibrationsAtStart_ = run_.NoiseSamples.Calibration.size();
    TBenchmarkProgress progress;
    progress.Phase = TBenchmarkPhase::Timing;
    progress.EntryCount = entries_.size();
    progress.Round = round + 1;
    progress.RoundCount = std::max(plannedRounds_, round + 1);
    progress.RunFraction = RunFraction(round, 0, 0);
    // Every round begins with news, whatever was told just before.
    context_.Report(progress, true);
    int sinceCalibration = 0;
    // The order of the entries turns by one every round, and an entry comes before or after the
    // baseline by turns, so that a drift of the machine's speed falls on both sides alike.
    const std::size_t count = compared_.size();
    for (std::size_t position = 0; position < count; ++position) {
      const std::size_t index =
          compared_[Paired() ? (position + static_cast<std::size_t>(round)) % count : position];
      TRotationMember& member = members_[index];
      if (!member.Failure.empty()) continue;
      progress.Entry = std::min(index, entries_.size() - 1);
      for (int k = 0; k < SubBenchmarkCount && member.Failure.empty(); ++k) {
        if (context_.StopRequested()) {
          run_.Stopped = true;
          return;
        }
        progress.SubBench = k + 1;
        progress.RunFraction = RunFraction(round, position, k);
        context_.Report(progress);
        const bool baselineFirst = (static_cast<std::size_t>(round) + position + k) % 2 == 1;
        if (baselineFirst) VisitBaselineBeside(member, k);
        Announce(index, TBenchmarkPhase::Timing);
        VisitMember(member, k);
        if (!baselineFirst && member.Failure.empty()) VisitBaselineBeside(member, k);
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

  // Relative mode: a visit of the baseline, its figure kept beside `member`'s visit.
  void VisitBaselineBeside(TRotationMember& member, int subBench) {
    if (!Paired() || !BaselineSound()) return;
    TRotationMember& baseline = members_[baseline_];
    Announce(baseline_, TBenchmarkPhase::Timing);
    VisitMember(baseline, subBench);
    if (baseline.Failure.empty()) {
      const std::size_t k = static_cast<std::size_t>(subBench);
      member.BaselineVisits[k].push_back(baseline.Visits[k].back());
    }
  }

  // The baseline added for relative figures is no entry of the run: it is told as the index past
  // the last entry.
  void Announce(std::size_t member, TBenchmarkPhase phase) {
    context_.Listener.EntryStarting(std::min(member, entries_.size()), phase);
  }

  double RunFraction(int round, std::size_t position, int subBench) const {
    const double visitsPerRound = static_cast<double>(compared_.size() * SubBenchmarkCount);
    const double visit = static_cast<double>(position * SubBenchmarkCount + subBench);
    const double rounds = std::max(plannedRounds_, round + 1);
    const double byRounds = (round + visit / visitsPerRound) / rounds;
    const double limit = context_.Settings.MaxSeconds;
    // With a time limit the rounds are open-ended: the time tells more.
    if (limit > 0 && context_.Settings.UntilPercent > 0) {
      return std::clamp(context_.CounterSeconds() / limit, 0.0, 1.0);
    }
    return byRounds;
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

  // Visits [first, last) of each block: the rounds cut into blocks, by the visits each round
  // holds (the baseline has one beside every other entry's).
  std::pair<std::size_t, std::size_t> BlockVisits(int block, std::size_t visits) const {
    const auto bound = [&](int b) {
      return static_cast<std::size_t>(b) * visits / static_cast<std::size_t>(schedule_.Blocks);
    };
    return {bound(block), bound(block + 1)};
  }

  TBlockEstimates BlockEstimates(const TRotationMember& member) const {
    TBlockEstimates estimates(static_cast<std::size_t>(schedule_.Blocks));
    for (int block = 0; block < schedule_.Blocks; ++block) {
      auto& estimate = estimates[static_cast<std::size_t>(block)];
      estimate[SubBenchmarkCount] = 0;
      for (std::size_t k = 0; k < SubBenchmarkCount; ++k) {
        const std::vector<double>& visits = member.Visits[k];
        const auto [first, last] = BlockVisits(block, visits.size());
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
    // Includes the total's column for the sake of its interval; the median found there is replaced
    // below.
    for (std::size_t k = 0; k <= SubBenchmarkCount; ++k) {
      std::vector<double> column;
      for (const auto& block : estimates) column.push_back(block[k]);
      const TMedianInterval interval = MedianWithInterval(column);
      figures[k] = {interval.Median, interval.HalfWidth};
    }
    // The median of the totals need not equal the sum of the medians. Blocks (1, 2, 9), (2, 9, 1)
    // and (9, 1, 2) each total 12, while their medians 2, 2 and 2 sum to 6; the sum keeps the
    // printed total in step with the printed parts.
    figures[SubBenchmarkCount].Value = 0;
    for (std::size_t k = 0; k < SubBenchmarkCount; ++k) {
      figures[SubBenchmarkCount].Value += figures[k].Value;
    }
    return figures;
  }

  static TRoundRatios RoundRatios(const TRotationMember& member) {
    TRoundRatios ratios;
    const std::size_t rounds = member.Visits[0].size();
    for (std::size_t round = 0; round < rounds; ++round) {
      double sum = 0;
      double baselineSum = 0;
      for (std::size_t k = 0; k < SubBenchmarkCount; ++k) {
        const double visit = member.Visits[k][round];
        const double baseline = member.BaselineVisits[k][round];
        ratios[k].push_back(visit / baseline);
        sum += visit;
        baselineSum += baseline;
      }
      ratios[SubBenchmarkCount].push_back(sum / baselineSum);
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

  // Relative mode: the figures of `member` relative to the baseline's, from the rounds' ratios.
  void AddRatios(TBenchmarkResult& result, std::size_t index) const {
    const TRotationMember& member = members_[index];
    std::array<TMeasuredFigure, SubBenchmarkCount + 1> relative{};
    std::array<TRatioFigure, SubBenchmarkCount + 1> ratios{};
    if (index == baseline_) {
      result.IsBaseline = true;
      for (TMeasuredFigure& figure : relative) figure = {kPercent, 0};
    } else {
      const TRoundRatios rounds = RoundRatios(member);
      for (std::size_t k = 0; k <= SubBenchmarkCount; ++k) {
        const TMedianRange range = SignTestInterval(rounds[k], ratioAlpha_);
        ratios[k] = {range.Median, range.Low, range.High};
        relative[k] = {kPercent * range.Median, kPercent * MedianWithInterval(rounds[k]).HalfWidth};
      }
      result.Ratios = ratios;
    }
    result.Relative = relative;
    result.RelativeLine =
        FormatPreciseBenchmarkLine(member.Entry.Name, member.Digit, relative[0], relative[1],
                                   relative[2], relative[3], context_.Settings.DecimalSeparator);
  }

  TBenchmarkResult ResultOf(std::size_t index) const {
    const TRotationMember& member = members_[index];
    if (!member.Failure.empty()) return FailedResult(member.Entry, member.Digit, member.Failure);
    TBenchmarkResult result;
    result.Benchmarked = true;
    result.PlacementDigit = member.Digit;
    result.LastValues = member.LastValues;
    result.VisitFigures = member.Visits;
    result.StillLearningVisits = member.StillLearning;
    result.Note = LearningNote(member);
    result.Figures = Figures(BlockEstimates(member));
    const auto& f = result.Figures;
    result.Line = FormatPreciseBenchmarkLine(member.Entry.Name, member.Digit, f[0], f[1], f[2],
                                             f[3], context_.Settings.DecimalSeparator);
    if (BaselineSound()) AddRatios(result, index);
    return result;
  }

  std::span<const TFunctionEntry> entries_;
  TRunContext& context_;
  TBenchmarkRunResult& run_;
  const TPreciseSchedule& schedule_;
  // The sets' read-only copies, which the check and the timed loops call.
  const TBenchmarkCheck check_;
  std::vector<TRotationMember> members_;
  std::size_t baseline_ = kNoReference;
  // The members visited in their own slot of a round: all but the baseline of a relative run.
  std::vector<std::size_t> compared_;
  // Per comparison, so that all of them hold kRatioAlpha together.
  double ratioAlpha_ = kRatioAlpha;
  // Rounds before anything may end the run (one per block, and in a relative run as many as the
  // ratio intervals need), and rounds without UntilPercent or a time limit.
  int minimumRounds_ = 0;
  int plannedRounds_ = 0;
  // Rounds completed: all of them, unless the run was stopped.
  int roundsDone_ = 0;
  double lastRoundSeconds_ = 0;
  // Each member's visits, and the calibrations, when the round now running began.
  struct TRoundStart {
    std::array<std::size_t, SubBenchmarkCount> Visits{};
    std::array<int, SubBenchmarkCount> StillLearning{};
  };
  std::vector<TRoundStart> roundStart_;
  std::size_t calibrationsAtStart_ = 0;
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
  if (settings.UntilPercent > 0 && !settings.Relative) {
    throw std::invalid_argument("a run until an interval width needs relative figures");
  }
  if (!(settings.UntilPercent >= 0) || !(settings.MaxSeconds >= 0) ||
      (settings.Relative && settings.Baseline.Func == nullptr)) {
    throw std::invalid_argument("the precise benchmark schedule cannot be run");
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
