#pragma once

#include <array>
#include <cstdint>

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
