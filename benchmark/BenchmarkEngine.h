#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "benchmark/BenchmarkLine.h"
#include "benchmark/NoiseVerdict.h"
#include "benchmark/SubBench.h"
#include "registry/FunctionRegistry.h"
#include "validation/CandidateCall.h"

// What the front ends (the window's commands, the command line) ask of benchmarking: entries in,
// one result per entry out, in their order, with progress and a way to stop. Every timed loop runs
// on the calling thread; the engine starts no thread of its own.

enum class TBenchmarkMode {
  // Seven runs over each whole set, the best one rounded to a whole number: the figures and lines
  // of the three sub-benchmarks as they have always been.
  Specified,
  // Interleaved visits of every entry, each warmed on its set as a standard run is before it is
  // timed, so that all entries sample the same periods of the machine; figures with one decimal
  // and their uncertainty.
  Precise,
  // The specified mode with every pass over a set in a fresh pseudo-random order: the cost of
  // input whose sequence the processor cannot learn, in the same unit.
  Unpredictable,
};

// How the precise mode cuts the work. The defaults are the mode; other values serve tests and
// measurements of the schedule itself.
struct TPreciseSchedule {
  // Passes over each sub-benchmark's set in one timed slice.
  std::array<int, SubBenchmarkCount> SlicePasses = {280, 10, 6};
  // A visit first warms the entry on the set until its pass time has stopped falling, since the
  // processor learns the branches of a repeated set over tens to thousands of passes and a
  // standard run's timed passes are in that learned state. The warm-up is judged after
  // FirstWarmCheck slices and again each time the count has doubled: warm when the fastest slice
  // of the later half is no more than WarmMargin faster than the fastest of the quarter before.
  // Set 1 is learned within ten passes but most entries get faster once more, by 5 to 10 %, after
  // 5000 to 80000 passes: its first judgement comes after 35840 passes.
  std::array<int, SubBenchmarkCount> FirstWarmCheck = {128, 32, 32};
  double WarmMargin = 0.01;
  // Passes of warm-up at most: those a standard sub-benchmark runs before its last run, which is
  // its fastest for a candidate still learning. An entry still learning by then is timed where it
  // stands, and its result says so.
  std::array<int, SubBenchmarkCount> MaxWarmPasses = {(RunCount - 1) * SubBench1Repetitions,
                                                      (RunCount - 1) * SubBench2Repetitions,
                                                      (RunCount - 1) * SubBench3Repetitions};
  // Slices timed after the warm-up; their whole time is the visit's figure, as a standard run's
  // is its own (the median slice would leave out the interruptions a standard run keeps).
  int TimedSlices = 32;
  // Rounds; each visits every entry once in each sub-benchmark.
  int Rounds = 5;
  // The rounds are cut into this many blocks of consecutive rounds. In each block a sub-benchmark
  // is estimated by this quantile of its visits' figures (with one visit per block, that visit).
  // The figure is the median of the blocks' estimates, its uncertainty their disagreement.
  int Blocks = 5;
  double Quantile = 0.1;
  // A calibration visit after every this many entries of a round (and at the end of a round).
  int CalibrationEvery = 8;
};

// What one completed round of the precise mode measured, so that a run can go on from it: each
// member's visits in the round by sub-benchmark (the baseline's beside each other member's too),
// the figures of the baseline's visits beside them, the visits whose warm-up reached its cap, and
// the calibration visits' figures.
struct TPreciseRoundMember {
  std::string Name;
  std::array<std::vector<double>, SubBenchmarkCount> Visits;
  std::array<std::vector<double>, SubBenchmarkCount> BaselineVisits;
  std::array<int, SubBenchmarkCount> StillLearning{};
};
struct TPreciseRound {
  std::vector<TPreciseRoundMember> Members;
  std::vector<double> Calibration;
  std::vector<double> CalibrationMean;
};

// The reference candidate's registered name, the default baseline of the relative figures.
inline constexpr const char* ReferenceEntryName = "StrToInt32_RTL_Pas_1_a";

struct TBenchmarkSettings {
  TBenchmarkMode Mode = TBenchmarkMode::Specified;
  // Each entry's figures also relative to the baseline's, measured beside it: in every round each
  // entry's visit of a sub-benchmark is followed or preceded by one of the baseline, and every
  // figure is divided by the baseline's of the same round, so that a slow phase of the machine
  // cancels. The baseline is added to the rotation when it is not among the entries (an entry of
  // the same name is the baseline). Precise mode only.
  bool Relative = false;
  TFunctionEntry Baseline = {ReferenceEntryName, ReferenceStrToInt32};
  // Relative mode: the run ends once the ratio interval of every entry's total is at most this
  // many percent wide on either side, adding rounds until then; 0 for the schedule's rounds.
  double UntilPercent = 0;
  // Precise mode: no round is started that would, at the pace of the last one, end after this
  // many seconds of the run (rounds as many as the blocks are run in any case); 0 for no limit.
  double MaxSeconds = 0;
  // Precise mode: rounds completed earlier, which the run takes as its first ones and goes on
  // from (after the check); a member not among the entries and the baseline is left out.
  std::vector<TPreciseRound> CompletedRounds;
  // Before an entry is timed, every string of the three sets goes once through a checked call and
  // its value is compared with the reference's; any difference fails the entry. Off, a candidate
  // that converts wrongly gets figures and one that breaks the calling convention is timed anyway.
  bool CheckBeforeTiming = true;
  // How the check calls the candidate (its call timeout above all).
  TCallSettings CheckCalls;
  // A sub-benchmark of the specified mode, or a visit of the precise one, that has not ended after
  // this many seconds fails its entry ("did not return within 120 s"); 0 for no limit. The
  // reference takes about a second for its slowest sub-benchmark.
  double TimedLoopLimitSeconds = 120;
  // The user's decimal separator, for the one-decimal figures of the precise lines.
  char DecimalSeparator = '.';
  TPreciseSchedule Schedule;
};

// A median ratio and its interval; Low and High are NaN when the rounds were too few for one.
struct TRatioFigure {
  double Ratio = 1;
  double Low = 1;
  double High = 1;
};

// What one entry gave.
struct TBenchmarkResult {
  // False when the entry failed; Line is then its failure line.
  bool Benchmarked = false;
  char PlacementDigit = '0';
  // SubBench1 to SubBench3 and the total (the sum of the three). Specified mode: whole numbers and
  // no uncertainty (0). Precise mode: the half-width of a 95 % confidence interval beside each.
  std::array<TMeasuredFigure, 4> Figures{};
  // Relative mode: the same four as percent of the baseline's (the median of the rounds' ratios),
  // with the half-width of their 95 % confidence interval.
  std::optional<std::array<TMeasuredFigure, 4>> Relative;
  // Relative mode: the same four as ratios to the baseline's (1 the same, below 1 faster) with a
  // distribution-free interval over the rounds, widened for the number of figures compared at
  // once; none for the baseline itself and when the baseline failed.
  std::optional<std::array<TRatioFigure, 4>> Ratios;
  // Relative mode: this entry is the baseline.
  bool IsBaseline = false;
  // The last value each sub-benchmark's candidate call returned (the window's ResultEdit shows
  // that of SubBench3).
  std::array<int32_t, SubBenchmarkCount> LastValues{};
  // Why it failed: the check's finding ("r14 not preserved on SubBench2 string 17 '-109440697'",
  // "returned 5 for SubBench1 string 2 '2', expected 2"), or the exception that ended the timing.
  std::string FailureReason;
  // The report line: the benchmark line (specified or precise) or the failure line.
  std::string Line;
  // Relative mode: the same line with the relative figures in place of the measured ones.
  std::string RelativeLine;
  // Precise mode: the figure of each visit in each sub-benchmark, in the order they were taken.
  std::array<std::vector<double>, SubBenchmarkCount> VisitFigures;
  // Precise mode: the visits of each sub-benchmark whose warm-up ended at its cap, the entry
  // still learning the set.
  std::array<int, SubBenchmarkCount> StillLearningVisits{};
  // What a benchmarked entry's figures do not say ("still learning SubBench3 after 4500 passes in
  // 6 of 6 visits"); empty when nothing.
  std::string Note;
};

enum class TRunEnd : uint8_t { Rounds, Until, TimeLimit, Stop };

// What the whole run gave.
struct TBenchmarkRunResult {
  // One per entry finished, in the order of the entries.
  std::vector<TBenchmarkResult> Results;
  // How noisy the machine was while the run measured.
  TNoiseVerdict Noise;
  // True when the stop flag ended the run early.
  bool Stopped = false;
  // The processor the timed loops were held on; -1 when they were not held on one.
  int Processor = -1;
  // How long the run took, by the performance counter.
  double Seconds = 0;
  // What the run measured of the machine's noise; Noise is its verdict.
  TNoiseSamples NoiseSamples;
  // Precise mode: the rounds the figures come from.
  int Rounds = 0;
  // Precise mode: what ended the run, when it was not the schedule's rounds.
  TRunEnd End = TRunEnd::Rounds;
  // Relative mode with a time limit or UntilPercent: "every interval within 0.5 % after 23
  // rounds", "the time limit of 20 s ended the run after 17 rounds, the widest interval 0.8 %";
  // empty otherwise.
  std::string EndText;
};

enum class TBenchmarkPhase { Checking, Timing };

// Where the run stands; handed to the listener a few times a second.
struct TBenchmarkProgress {
  TBenchmarkPhase Phase = TBenchmarkPhase::Checking;
  std::size_t Entry = 0;       // index of the entry now worked on, into the run's entries
  std::size_t EntryCount = 0;  // entries in the run
  int SubBench = 0;            // 1 to 3 while timing; 0 while checking
  int Round = 0;               // precise mode: the round now running, from 1
  int RoundCount = 0;          // precise mode: rounds in the run
  double RunFraction = 0;      // 0 to 1: how much of the whole run is done
  double SecondsLeft = -1;     // an estimate; negative while unknown
};

// The front end's side of a run, called on the calling thread between timed loops: keep it short
// (hand the news to another thread), since the time it takes is time between two slices.
class TBenchmarkListener {
 public:
  virtual ~TBenchmarkListener() = default;
  // The processor the timed loops are held on (-1 when none), before anything is timed: a front
  // end keeps its other threads off it for the run.
  virtual void RunStarting(int) {}
  // The result of entries[index], in the order of the entries. The specified mode tells each as
  // soon as the entry is done; the precise mode tells all at the end, since every entry is
  // measured until the last round.
  virtual void EntryBenchmarked(std::size_t, const TBenchmarkResult&) {}
  virtual void Progress(const TBenchmarkProgress&) {}
  // The precise mode calls entries[index]'s candidate next (its check, or a visit in `phase`),
  // or with index the number of entries the baseline added for relative figures: a supervisor
  // blames what ends the process from now on on that entry.
  virtual void EntryStarting(std::size_t, TBenchmarkPhase) {}
  // The precise mode completed a round: a supervisor keeps it for a run that must go on without
  // an entry.
  virtual void RoundCompleted(const TPreciseRound&) {}
};

// Benchmarks `entries` in `settings.Mode`. When `stop` becomes true the run ends before the next
// timed run (specified mode) or visit (precise mode): the results returned (and told) are those of
// the entries finished before it; in the precise mode those of every entry from the rounds it
// completed, with their wider intervals, or none when fewer rounds than blocks were completed.
// Reads TimerFrequency first (Exception "QueryPerformanceFrequency failed"); std::invalid_argument
// for relative figures in the specified mode or a schedule that cannot be run. Every failure of
// one entry becomes its failure line; the run goes on.
TBenchmarkRunResult BenchmarkEntries(std::span<const TFunctionEntry> entries,
                                     const TBenchmarkSettings& settings,
                                     TBenchmarkListener& listener,
                                     const std::atomic<bool>* stop = nullptr);
