/*
 * Measures how reliably relative precise runs tell two entries apart, using pairs whose true
 * relation is known. PrintBaselineVerdicts builds the pairs from one registered candidate: the
 * candidate and a twin with the same function pointer, then two wrappers that differ only in added
 * multiplications. RunPair benchmarks the second of a pair against the first and adds the verdict
 * to that pair's tally, which PrintTally sums up at the end. The wrappers reach the candidate
 * through the file-wide pointer `wrapped`, so it must be set before either of them runs.
 */
#include "perf/BaselineVerdicts.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <utility>
#include <vector>

#include "benchmark/BenchmarkEngine.h"
#include "registry/FunctionRegistry.h"
#include "results/RunComparison.h"

namespace {

// The candidate both wrappers call.
TStrToInt32Function wrapped = nullptr;

// The unnamed index only lets the fold in Wrapper repeat the call. Each multiplication reads and
// writes `work`, so it has to wait for the one before it.
inline void Multiply(uint64_t& work, std::size_t) {
  asm volatile("imul %0, %0" : "+r"(work));
}

// A chain of `Count` dependent multiplications beside the conversion, which the processor cannot
// leave out: work that adds no branch, so that both wrappers are learned alike.
template <int Count>
int32_t Wrapper(const char* chars, std::size_t length) {
  int32_t value = wrapped(chars, length);
  uint64_t work = length;
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    (Multiply(work, I), ...);
  }
  (std::make_index_sequence<Count>());
  // Both wrappers return through the same code: no tail call for the one without work.
  asm volatile("" : "+r"(value), "+r"(work));
  return value;
}

constexpr int kMostWork = 16;

TStrToInt32Function SlowerWrapper(int work) {
  // Instantiates Wrapper<0> to Wrapper<16> at compile time and indexes them by their count, since
  // the amount of work is a template argument but arrives here as a run-time number.
  static constexpr auto wrappers = []<std::size_t... N>(std::index_sequence<N...>) {
    return std::array<TStrToInt32Function, sizeof...(N)>{Wrapper<static_cast<int>(N)>...};
  }
  (std::make_index_sequence<kMostWork + 1>());
  if (work < 1 || work > kMostWork) {
    throw std::invalid_argument("the extra work is 1 to 16 multiplications");
  }
  return wrappers[static_cast<std::size_t>(work)];
}

std::string LoadAverage() {
  std::ifstream file("/proc/loadavg");
  std::string one;
  // The first field is the one-minute load average; the string stays empty when the file cannot be
  // read.
  file >> one;
  return one;
}

class TSilentListener : public TBenchmarkListener {};

// The verdict counts and figures of one pair over all its runs. RunPair adds one element to each
// vector per run, so they stay equally long.
struct TTally {
  int Faster = 0;
  int Slower = 0;
  int Same = 0;
  int Unknown = 0;
  std::vector<double> Seconds;
  std::vector<double> HalfWidths;
  std::vector<double> Ratios;
};

// One relative run of `entry` against `baseline`; its verdict counted in `tally`.
void RunPair(const TFunctionEntry& baseline, const TFunctionEntry& entry, double untilPercent,
             double maxSeconds, TTally& tally) {
  TBenchmarkSettings settings;
  settings.Mode = TBenchmarkMode::Precise;
  settings.Relative = true;
  settings.Baseline = baseline;
  settings.UntilPercent = untilPercent;
  settings.MaxSeconds = maxSeconds;
  TSilentListener listener;
  const std::vector<TFunctionEntry> entries = {entry};
  const TBenchmarkRunResult run = BenchmarkEntries(entries, settings, listener);
  const TBenchmarkResult& result = run.Results.at(0);
  // Ratios can be absent, for instance when the entry failed; throwing here ends the whole series
  // rather than leaving a run out of the counts.
  if (!result.Ratios) throw std::runtime_error(entry.Name + ": no ratios: " + result.FailureReason);
  // The last ratio is the one for the total, and the verdict rests on it alone.
  const TRatioFigure& total = result.Ratios->back();
  const TFigureChange change{total.Ratio, total.Low, total.High};
  const std::string key = ChangeVerdictKey(change);
  (key == "faster"          ? tally.Faster
   : key == "slower"        ? tally.Slower
   : key == "no_difference" ? tally.Same
                            : tally.Unknown) += 1;
  tally.Seconds.push_back(run.Seconds);
  // Half the interval's width in percent: bounds of 0.98 and 1.02 give 2.
  tally.HalfWidths.push_back(100 * (total.High - total.Low) / 2);
  tally.Ratios.push_back(total.Ratio);
  std::printf("  %-24s %6.1f s, %3d rounds, %s; %s\n", entry.Name.c_str(), run.Seconds, run.Rounds,
              ChangeVerdict(change).c_str(),
              run.EndText.empty() ? "the schedule's rounds" : run.EndText.c_str());
  std::fflush(stdout);
}

// Takes a copy because it sorts, which leaves the tally in run order. The list must not be empty;
// an even count gives the mean of the middle two.
double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void PrintTally(const char* what, const TTally& tally, int runs) {
  // Needs at least one run, since both iterators are dereferenced below.
  const auto [fastest, slowest] = std::minmax_element(tally.Seconds.begin(), tally.Seconds.end());
  std::printf(
      "%s: faster %d, slower %d, no difference %d, no interval %d of %d runs; median ratio "
      "%.4f, median half-width %.2f %%; %.1f s per answer (median; %.1f to %.1f)\n",
      what, tally.Faster, tally.Slower, tally.Same, tally.Unknown, runs, Median(tally.Ratios),
      Median(tally.HalfWidths), Median(tally.Seconds), *fastest, *slowest);
}

}  // namespace

void PrintBaselineVerdicts(const std::string& name, int runs, double untilPercent,
                           double maxSeconds, int extraWork) {
  const auto found = std::find_if(RegisteredFunctions.begin(), RegisteredFunctions.end(),
                                  [&](const TFunctionEntry& entry) { return entry.Name == name; });
  if (found == RegisteredFunctions.end()) throw std::runtime_error("unknown entry " + name);
  wrapped = found->Func;
  // The same code under a second name, and the two wrappers.
  const TFunctionEntry twin{"StrToInt32_TWIN_Pas_1_a", found->Func};
  const TFunctionEntry plain{"StrToInt32_PLAIN_Pas_1_a", Wrapper<0>};
  // Extra work outside 1 to 16 throws here, before anything is measured or printed.
  const TFunctionEntry slower{"StrToInt32_SLOWER_Pas_1_a", SlowerWrapper(extraWork)};
  std::printf("%d runs of each pair, alternating; load %s at the start\n", runs,
              LoadAverage().c_str());
  TTally same;
  TTally different;
  for (int run = 0; run < runs; ++run) {
    std::printf("run %d, load %s\n", run + 1, LoadAverage().c_str());
    // Taking the pairs in turn spreads a slow change in the machine's load over both tallies
    // instead of letting it fall on one.
    RunPair(*found, twin, untilPercent, maxSeconds, same);
    RunPair(plain, slower, untilPercent, maxSeconds, different);
  }
  std::printf("\nload %s at the end\n", LoadAverage().c_str());
  PrintTally((name + " against itself").c_str(), same, runs);
  PrintTally(("a wrapper with " + std::to_string(extraWork) + " multiplications more").c_str(),
             different, runs);
}
