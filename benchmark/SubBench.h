#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "candidates/AnsiString.h"
#include "candidates/StrToInt32RTLUnit.h"
#include "candidates/TextRef.h"

// The high-resolution performance counter. The system one counts nanoseconds of CLOCK_MONOTONIC;
// tests put a scripted one in its place.
class TPerformanceCounter {
 public:
  virtual ~TPerformanceCounter() = default;
  // Each returns false when the reading fails.
  virtual bool QueryPerformanceFrequency(int64_t& frequency) = 0;
  virtual bool QueryPerformanceCounter(int64_t& count) = 0;
};

TPerformanceCounter& SystemPerformanceCounter();

// The counter the sub-benchmarks read; the system counter unless a test replaces it.
extern TPerformanceCounter* PerformanceCounter;

inline constexpr int RunCount = 7;
inline constexpr int SubBench1Repetitions = 28000;
inline constexpr int SubBench2Repetitions = 1280;
inline constexpr int SubBench3Repetitions = 750;
inline constexpr double SubBench1Scale = 1136.0;
inline constexpr double SubBench2Scale = 893.0;
inline constexpr double SubBench3Scale = 1000.0;

// Counts per second of the performance counter.
extern int64_t TimerFrequency;
// The duration in counter ticks of each run of the last sub-benchmark.
extern std::array<int64_t, RunCount> RunTicks;

// Reads TimerFrequency; Exception "QueryPerformanceFrequency failed" when that fails.
void ReadTimerFrequency();

// Each times StrToInt32Function over its benchmark data set in RunCount runs, writes the last
// converted value to ResultEdit and returns the best run's seconds times its scale, rounded to
// the nearest whole number (ties to even). Raises Exception on a counter failure; lets every
// exception of the candidate pass unchanged.
double SubBench1();
double SubBench2();
double SubBench3();

// The constants of one sub-benchmark: its data set, passes over it per run and figure per second.
struct TSubBenchmark {
  const std::vector<AnsiString>* Strings;
  int Repetitions;
  double Scale;
};
inline constexpr int SubBenchmarkCount = 3;
extern const std::array<TSubBenchmark, SubBenchmarkCount> SubBenchmarks;

// Reads the performance counter; Exception "QueryPerformanceCounter failed" when that fails.
int64_t ReadPerformanceCounter();

// The ticks that `passes` passes of `candidate` over `texts` take, the counter read right
// before and right after them and nothing else in between; `last` gets the last value returned.
// Allocates nothing, so a candidate that faults may leave it without unwinding. Raises Exception
// on a counter failure or a counter that steps back ("Tick counter wrapped around").
int64_t TimePasses(TStrToInt32Function candidate, std::span<const TTextRef> texts, int passes,
                   int32_t& last);

// The texts of a set where they are stored.
std::vector<TTextRef> TextsOf(const std::vector<AnsiString>& strings);

// Fresh pseudo-random orders of a set's strings, one per pass, for input whose sequence the
// processor cannot learn. Seeded with a constant, so that every candidate meets the same orders
// and a repeated run the same ones again.
class TPassShuffle {
 public:
  explicit TPassShuffle(std::span<const TTextRef> texts);
  // The ticks that `passes` passes of `candidate` over the set take, every pass in a new order.
  // Only the calls are timed: the orders are drawn between the timed stretches of calls. Raises as
  // TimePasses does.
  int64_t TimePasses(TStrToInt32Function candidate, int passes, int32_t& last);

 private:
  void DrawOrders(int passes);

  const std::span<const TTextRef> texts_;
  // The passes timed in one stretch: enough calls that the counter's reads cost nothing.
  int stretchPasses_;
  std::vector<const TTextRef*> order_;
  uint64_t state_;
};

// `ticks` of the counter as the seconds times `scale` (unrounded).
double ScaledSeconds(int64_t ticks, double scale);

// What one sub-benchmark of the specified kind gave.
struct TSubBenchOutcome {
  double Figure = 0;      // the best run's scaled seconds, rounded to a whole number
  int32_t LastValue = 0;  // the last value the candidate returned
};

// Sub-benchmark `index` (0 to 2) of `candidate` exactly as SubBench1 to SubBench3 time it, over
// `texts` (its set's strings, or a copy of them), with `ticks` in place of RunTicks and without
// ResultEdit. When `stop` is set between two runs it ends with no figure. `shuffled`: every pass
// in a fresh pseudo-random order (TPassShuffle), in the same unit. The runs start from a scrubbed
// branch predictor (ScrubBranchPredictor), whatever ran before.
std::optional<TSubBenchOutcome> RunSubBenchmark(int index, TStrToInt32Function candidate,
                                                std::span<const TTextRef> texts,
                                                std::array<int64_t, RunCount>& ticks,
                                                const std::atomic<bool>* stop = nullptr,
                                                bool shuffled = false);
