/*
 * Times each entry pass by pass and prints one table row per entry, showing how its time falls as
 * the passes go on. The checkpoints fix the columns for the header and all rows; one buffer of
 * pass times is refilled for each entry, then reduced to window minima, a final level and the pass
 * that first comes near it. At least one pass is needed, since the minima are read from non-empty
 * ranges.
 */
#include "perf/LearningCurve.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "benchmark/SubBench.h"

namespace {

// The passes at which the curve is shown: about three per decade.
std::vector<int> Checkpoints(int passes) {
  std::vector<int> points;
  // With 30 passes this gives 1, 2, 5, 10, 20; 50 is left out.
  for (int decade = 1; decade <= passes; decade *= 10) {
    for (const int step : {1, 2, 5}) {
      if (decade * step <= passes) points.push_back(decade * step);
    }
  }
  return points;
}

// The fastest of the last fifth of the passes up to a checkpoint, so that one slow pass (an
// interrupt) does not show as the curve.
double WindowBest(const std::vector<double>& times, int end) {
  // For end 50 the window is indices 40 to 49; below 10 it is the single pass before end.
  const int begin = std::max(0, end - std::max(1, end / 5));
  return *std::min_element(times.begin() + begin, times.begin() + end);
}

}  // namespace

void PrintLearningCurves(const std::vector<TFunctionEntry>& entries, int subBench, int passes,
                         int others) {
  const TSubBenchmark& sub = SubBenchmarks[static_cast<std::size_t>(subBench)];
  const std::vector<int> points = Checkpoints(passes);
  ReadTimerFrequency();
  std::printf(
      "SubBench%d: a pass's time in the figure's unit, the fastest of the last fifth of the passes "
      "up to each column; 'learned' = first pass within 2 %% of the fastest of the last tenth\n"
      "%-26s",
      subBench + 1, "pass");
  for (const int point : points) std::printf(" %6d", point);
  std::printf(" %8s %7s\n", "learned", "final");
  int32_t last = 0;
  std::vector<double> times(static_cast<std::size_t>(passes));
  const std::vector<TTextRef> texts = TextsOf(*sub.Strings);
  for (const TFunctionEntry& entry : entries) {
    for (const TFunctionEntry& other : entries) {
      if (other.Func != entry.Func && others > 0)
        TimePasses(other.Func, texts, others, last);
    }
    for (double& time : times) {
      time =
          ScaledSeconds(TimePasses(entry.Func, texts, 1, last), sub.Scale * sub.Repetitions);
    }
    const double final = *std::min_element(times.end() - std::max(1, passes / 10), times.end());
    // The search cannot run off the end, because final is itself one of the times.
    const auto learned = std::find_if(times.begin(), times.end(),
                                      [final](double time) { return time <= 1.02 * final; });
    std::printf("%-26s", entry.Name.c_str());
    for (const int point : points) std::printf(" %6.1f", WindowBest(times, point));
    std::printf(" %8ld %7.1f\n", static_cast<long>(std::distance(times.begin(), learned)) + 1,
                final);
    // Shows each finished row while later entries are still being timed.
    std::fflush(stdout);
  }
}
