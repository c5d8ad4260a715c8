#include "benchmark/SubBench.h"

#include <time.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "benchmark/BenchmarkData.h"
#include "candidates/SysUtils.h"
#include "registry/EngineForm.h"
#include "registry/FunctionRegistry.h"

namespace {

constexpr int64_t kNanosecondsPerSecond = 1000000000;

class TMonotonicCounter : public TPerformanceCounter {
 public:
  bool QueryPerformanceFrequency(int64_t& frequency) override {
    frequency = kNanosecondsPerSecond;
    return true;
  }
  bool QueryPerformanceCounter(int64_t& count) override {
    timespec now;
    if (clock_gettime(CLOCK_MONOTONIC, &now) != 0) return false;
    count = static_cast<int64_t>(now.tv_sec) * kNanosecondsPerSecond + now.tv_nsec;
    return true;
  }
};

int64_t ReadCounter() {
  int64_t count;
  if (!PerformanceCounter->QueryPerformanceCounter(count)) {
    throw Exception("QueryPerformanceCounter failed");
  }
  return count;
}

double RunSubBench(const std::vector<AnsiString>& strings, int repetitions, double scale) {
  // Nothing is allocated here: a candidate that faults leaves this frame without unwinding it.
  const AnsiString* const first = strings.data();
  const AnsiString* const end = first + strings.size();
  const TStrToInt32Function candidate = StrToInt32Function;
  // Every result is stored, so the calls can be neither dropped nor merged.
  volatile int32_t last = 0;
  for (int64_t& ticks : RunTicks) {
    const int64_t t0 = ReadCounter();
    for (int pass = 0; pass < repetitions; ++pass) {
      for (const AnsiString* text = first; text != end; ++text) {
        last = candidate(text->data(), text->length());
      }
    }
    const int64_t t1 = ReadCounter();
    // Signed 64-bit difference, wrapping like the hardware counter would.
    const int64_t duration =
        static_cast<int64_t>(static_cast<uint64_t>(t1) - static_cast<uint64_t>(t0));
    if (duration < 0) throw Exception("Tick counter wrapped around");
    ticks = duration;
  }
  EngineForm->SetResultEditText(std::to_string(last));
  const int64_t best = *std::min_element(RunTicks.begin(), RunTicks.end());
  const double seconds = static_cast<double>(static_cast<long double>(best) / TimerFrequency);
  return static_cast<double>(static_cast<int64_t>(std::nearbyint(seconds * scale)));
}

}  // namespace

TPerformanceCounter& SystemPerformanceCounter() {
  static TMonotonicCounter counter;
  return counter;
}

TPerformanceCounter* PerformanceCounter = &SystemPerformanceCounter();

int64_t TimerFrequency = 0;
std::array<int64_t, RunCount> RunTicks{};

void ReadTimerFrequency() {
  // A frequency of zero or less would make every figure meaningless; it counts as a failure.
  if (!PerformanceCounter->QueryPerformanceFrequency(TimerFrequency) || TimerFrequency <= 0) {
    throw Exception("QueryPerformanceFrequency failed");
  }
}

double SubBench1() {
  return RunSubBench(BenchmarkStrings1, SubBench1Repetitions, SubBench1Scale);
}
double SubBench2() {
  return RunSubBench(BenchmarkStrings2, SubBench2Repetitions, SubBench2Scale);
}
double SubBench3() {
  return RunSubBench(BenchmarkStrings3, SubBench3Repetitions, SubBench3Scale);
}
