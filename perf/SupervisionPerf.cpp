// strtoint32-supervision-cost: what running the engine in a supervised child process costs.
//
//   strtoint32-supervision-cost [--repeats N] [--validate NAME] [--benchmark-entries K]
//
// In this one process, alternating the two ways so that both sample the same periods of the
// machine: the start and end of a supervised child that does nothing (many times); a Faster
// Validation of NAME (StrToInt32_GAV_Pas_24_a by default) on one thread, in this process and
// supervised, N times each (3 by default); a standard-mode benchmark of the first K entries in
// display order (all of them, a Benchmark All, by default) the same way. Prints the median wall
// time and the median processor time (this process and its children, user and system) of each,
// and the ratios supervised / in this process. On a loaded machine the processor time is the
// steadier figure: the wall time holds every wait for a processor. Pin it to one processor
// (taskset -c N) to measure.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "startup/ProgramStartup.h"
#include "benchmark/BenchmarkEngine.h"
#include "benchmark/SubBench.h"
#include "registry/FunctionRegistry.h"
#include "supervision/IsolatedValidation.h"
#include "supervision/SupervisedBenchmark.h"
#include "supervision/SupervisedChild.h"
#include "validation/ValidationEngine.h"
#include "validation/ValidationSets.h"

namespace {

using TClock = std::chrono::steady_clock;

constexpr int kChildStarts = 200;

struct TOptions {
  int Repeats = 3;
  std::string Validated = "StrToInt32_GAV_Pas_24_a";
  std::size_t BenchmarkEntries = 0;  // 0 for all
};

bool ParseOptions(int argc, char** argv, TOptions& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--repeats" && hasValue) {
      options.Repeats = std::atoi(argv[++i]);
    } else if (arg == "--validate" && hasValue) {
      options.Validated = argv[++i];
    } else if (arg == "--benchmark-entries" && hasValue) {
      options.BenchmarkEntries = static_cast<std::size_t>(std::atoi(argv[++i]));
    } else {
      std::cerr << "strtoint32-supervision-cost: unknown option '" << arg << "'\n";
      return false;
    }
  }
  return options.Repeats >= 1;
}

// Wall and processor seconds.
struct TCost {
  double Wall = 0;
  double Processor = 0;
};

double ProcessorSeconds() {
  const auto seconds = [](int who) {
    rusage usage{};
    getrusage(who, &usage);
    const auto of = [](const timeval& t) {
      return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6;
    };
    return of(usage.ru_utime) + of(usage.ru_stime);
  };
  return seconds(RUSAGE_SELF) + seconds(RUSAGE_CHILDREN);
}

TCost CostOf(const std::function<void()>& action) {
  const TClock::time_point start = TClock::now();
  const double processorStart = ProcessorSeconds();
  action();
  return {std::chrono::duration<double>(TClock::now() - start).count(),
          ProcessorSeconds() - processorStart};
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

class TSilentValidation : public TValidationListener {
 public:
  void ShowFailureReport(const std::string&, const std::string&) override {}
};

// `inProcess` and `supervised` alternately, `repeats` times each; prints their medians.
void Compare(const std::string& what, int repeats, const std::function<void()>& inProcess,
             const std::function<void()>& supervised) {
  std::vector<double> wallIn, wallOut, processorIn, processorOut;
  for (int i = 0; i < repeats; ++i) {
    const TCost in = CostOf(inProcess);
    const TCost out = CostOf(supervised);
    wallIn.push_back(in.Wall);
    wallOut.push_back(out.Wall);
    processorIn.push_back(in.Processor);
    processorOut.push_back(out.Processor);
    std::fprintf(stderr,
                 "  %s %d/%d: in this process %.3f s (%.3f s processor), supervised %.3f s "
                 "(%.3f s processor)\n",
                 what.c_str(), i + 1, repeats, in.Wall, in.Processor, out.Wall, out.Processor);
  }
  std::printf(
      "%s: wall median %.3f s in this process, %.3f s supervised, ratio %.4f; processor median "
      "%.3f s, %.3f s, ratio %.4f\n",
      what.c_str(), Median(wallIn), Median(wallOut), Median(wallOut) / Median(wallIn),
      Median(processorIn), Median(processorOut), Median(processorOut) / Median(processorIn));
}

}  // namespace

int main(int argc, char** argv) {
  TOptions options;
  if (!ParseOptions(argc, argv, options)) return 2;
  InitialiseModules();
  BuildDataSets();
  ReadTimerFrequency();
  SortFunctions();

  std::vector<double> starts;
  for (int i = 0; i < kChildStarts; ++i) {
    starts.push_back(CostOf([] { TSupervisedChild([](int) {}).Reap(); }).Wall);
  }
  std::printf("a supervised child's start and end: median %.2f ms\n", 1000 * Median(starts));

  std::vector<TFunctionEntry> validated;
  for (const TFunctionEntry& entry : RegisteredFunctions) {
    if (entry.Name == options.Validated) validated.push_back(entry);
  }
  if (validated.empty()) {
    std::cerr << "strtoint32-supervision-cost: unknown entry '" << options.Validated << "'\n";
    return 2;
  }
  TValidationSettings validation;
  validation.FasterValidation = true;
  validation.Jobs = 1;
  TSilentValidation validationListener;
  Compare(
      "Faster Validation of " + options.Validated, options.Repeats,
      [&] { ValidateEntries(validated, validation, validationListener); },
      [&] { ValidateEntriesSupervised(validated, validation, validationListener); });

  std::vector<TFunctionEntry> benchmarked = RegisteredFunctions;
  if (options.BenchmarkEntries > 0 && options.BenchmarkEntries < benchmarked.size()) {
    benchmarked.resize(options.BenchmarkEntries);
  }
  const TBenchmarkSettings benchmark;
  TBenchmarkListener benchmarkListener;
  Compare(
      "standard benchmark of " + std::to_string(benchmarked.size()) + " entries", options.Repeats,
      [&] { BenchmarkEntries(benchmarked, benchmark, benchmarkListener); },
      [&] { BenchmarkEntriesSupervised(benchmarked, benchmark, benchmarkListener); });
  return 0;
}
