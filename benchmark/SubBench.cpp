#include "benchmark/SubBench.h"

#include <time.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "candidates/SysUtils.h"
#include "data/BenchmarkData.h"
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

double SubBenchOfCurrentCandidate(int index) {
  const std::vector<TTextRef> texts =
      TextsOf(*SubBenchmarks[static_cast<std::size_t>(index)].Strings);
  const std::optional<TSubBenchOutcome> outcome =
      RunSubBenchmark(index, StrToInt32Function, texts, RunTicks);
  EngineForm->SetResultEditText(std::to_string(outcome->LastValue));
  return outcome->Figure;
}

}  // namespace

TPerformanceCounter& SystemPerformanceCounter() {
  static TMonotonicCounter counter;
  return counter;
}

TPerformanceCounter* PerformanceCounter = &SystemPerformanceCounter();

int64_t TimerFrequency = 0;
std::array<int64_t, RunCount> RunTicks{};

const std::array<TSubBenchmark, SubBenchmarkCount> SubBenchmarks = {{
    {&BenchmarkStrings1, SubBench1Repetitions, SubBench1Scale},
    {&BenchmarkStrings2, SubBench2Repetitions, SubBench2Scale},
    {&BenchmarkStrings3, SubBench3Repetitions, SubBench3Scale},
}};

void ReadTimerFrequency() {
  // A frequency of zero or less would make every figure meaningless; it counts as a failure.
  if (!PerformanceCounter->QueryPerformanceFrequency(TimerFrequency) || TimerFrequency <= 0) {
    throw Exception("QueryPerformanceFrequency failed");
  }
}

int64_t ReadPerformanceCounter() {
  int64_t count;
  if (!PerformanceCounter->QueryPerformanceCounter(count)) {
    throw Exception("QueryPerformanceCounter failed");
  }
  return count;
}

// Out of line, so that every timed loop of the program is this one piece of code.
[[gnu::noinline]] int64_t TimePasses(TStrToInt32Function candidate, std::span<const TTextRef> texts,
                                     int passes, int32_t& last) {
  const TTextRef* const first = texts.data();
  const TTextRef* const end = first + texts.size();
  // Every result is stored, so the calls can be neither dropped nor merged.
  volatile int32_t result = 0;
  const int64_t t0 = ReadPerformanceCounter();
  for (int pass = 0; pass < passes; ++pass) {
    for (const TTextRef* text = first; text != end; ++text) {
      result = candidate(text->Chars, text->Length);
    }
  }
  const int64_t t1 = ReadPerformanceCounter();
  last = result;
  // Signed 64-bit difference, wrapping like the hardware counter would.
  const int64_t duration =
      static_cast<int64_t>(static_cast<uint64_t>(t1) - static_cast<uint64_t>(t0));
  if (duration < 0) throw Exception("Tick counter wrapped around");
  return duration;
}

double ScaledSeconds(int64_t ticks, double scale) {
  const double seconds = static_cast<double>(static_cast<long double>(ticks) / TimerFrequency);
  return seconds * scale;
}

std::vector<TTextRef> TextsOf(const std::vector<AnsiString>& strings) {
  std::vector<TTextRef> texts;
  texts.reserve(strings.size());
  for (const AnsiString& text : strings) texts.push_back({text.data(), text.length()});
  return texts;
}

std::optional<TSubBenchOutcome> RunSubBenchmark(int index, TStrToInt32Function candidate,
                                                std::span<const TTextRef> texts,
                                                std::array<int64_t, RunCount>& ticks,
                                                const std::atomic<bool>* stop) {
  const TSubBenchmark& subBench = SubBenchmarks[static_cast<std::size_t>(index)];
  TSubBenchOutcome outcome;
  for (int64_t& run : ticks) {
    if (stop != nullptr && stop->load()) return std::nullopt;
    run = TimePasses(candidate, texts, subBench.Repetitions, outcome.LastValue);
  }
  const int64_t best = *std::min_element(ticks.begin(), ticks.end());
  outcome.Figure = static_cast<double>(
      static_cast<int64_t>(std::nearbyint(ScaledSeconds(best, subBench.Scale))));
  return outcome;
}

double SubBench1() {
  return SubBenchOfCurrentCandidate(0);
}
double SubBench2() {
  return SubBenchOfCurrentCandidate(1);
}
double SubBench3() {
  return SubBenchOfCurrentCandidate(2);
}
