// strtoint32-gbench: the three sub-benchmarks of every entry, timed by Google Benchmark instead of
// the benchmark engine, as a check on the engine's figures from outside it.
//
// The program is linked so that every candidate's code lies at the same address mod 4096 as in
// strtoint32-cli (see perf/CMakeLists.txt). Every value of the three sets is first compared with
// the reference's. Then each sub-benchmark is warmed with runs of a standard run's length (its
// set, passed over as many times as in one of the standard mode's runs) until a run is no more
// than 1 % faster than the best before it, and timed over --runs more such runs; the figure is the
// best timed run's seconds times the sub-benchmark's scale, the unit of the standard mode.
// With --rounds N the whole list is measured N times over, each round warming every entry again,
// and each figure is the median of the rounds': a candidate whose long-text figure lands in a
// different regime from one visit to the next then gets its usual one.
//
//   strtoint32-gbench [--filter REGEX] [--runs N] [--rounds N] [--compare RESULT.json]
//
// --compare reads a result file of `strtoint32-cli benchmark --format json`, measures its entries
// and prints the rank agreement of the totals and each entry's ratio to the reference beside the
// file's.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <numeric>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "benchmark/PredictorScrub.h"
#include "benchmark/SubBench.h"
#include "data/BenchmarkData.h"
#include "registry/FunctionRegistry.h"
#include "results/JsonReader.h"
#include "startup/ProgramStartup.h"
#include "sysinfo/SystemInfoUnit.h"
#include "validation/CandidateCall.h"
#include "validation/ValidationSets.h"

namespace {

constexpr const char* kReferenceName = "StrToInt32_RTL_Pas_1_a";
// Warm-up runs: a run more than this much faster than the best before it means still learning.
constexpr double kWarmMargin = 0.01;
constexpr int kMinWarmRuns = 2;
constexpr int kMaxWarmRuns = 16;

struct TOptions {
  std::string Filter;
  int Runs = RunCount;
  int Rounds = 1;
  std::string CompareFile;
  bool Help = false;
};

// One sub-benchmark of one entry.
struct TMeasurement {
  int WarmRuns = 0;
  bool WarmCapHit = false;
  double BestSeconds = 0;  // of one timed run; 0 until timed
};

using TRoundMeasurements = std::array<TMeasurement, SubBenchmarkCount>;

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double RoundFigure(const TRoundMeasurements& round, std::size_t k) {
  return round[k].BestSeconds * SubBenchmarks[k].Scale;
}

double RoundTotal(const TRoundMeasurements& round) {
  return RoundFigure(round, 0) + RoundFigure(round, 1) + RoundFigure(round, 2);
}

struct TEntryFigures {
  std::string Name;
  TStrToInt32Function Func = nullptr;
  std::string CheckFailure;  // empty when every value agreed with the reference's
  std::vector<TRoundMeasurements> Rounds;

  // The median of the rounds' figures; the total is the sum of the three.
  double Figure(std::size_t k) const {
    std::vector<double> figures;
    for (const TRoundMeasurements& round : Rounds) figures.push_back(RoundFigure(round, k));
    return Median(figures);
  }
  double Total() const { return Figure(0) + Figure(1) + Figure(2); }
  // How far the rounds' totals lie apart: the largest over the smallest, less 1.
  double RoundSpread() const {
    std::vector<double> totals;
    for (const TRoundMeasurements& round : Rounds) totals.push_back(RoundTotal(round));
    const auto [low, high] = std::minmax_element(totals.begin(), totals.end());
    return *high / *low - 1;
  }
};

// What a result file says of one entry.
struct TFileEntry {
  double Total = 0;
  std::optional<int> AddressMod4096;
};

uintptr_t AddressOf(TStrToInt32Function func) {
  return reinterpret_cast<uintptr_t>(func);
}

// One run of a standard run's length: the set, passed over as many times as in one standard run.
void OneRun(TStrToInt32Function func, const TSubBenchmark& set) {
  for (int pass = 0; pass < set.Repetitions; ++pass) {
    for (const AnsiString& text : *set.Strings) {
      benchmark::DoNotOptimize(func(text.data(), text.length()));
    }
  }
}

double SecondsOfOneRun(TStrToInt32Function func, const TSubBenchmark& set) {
  const auto start = std::chrono::steady_clock::now();
  OneRun(func, set);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Runs until the processor has learned the set: until a run is no more than kWarmMargin faster
// than the best run before it.
void WarmUp(TStrToInt32Function func, const TSubBenchmark& set, TMeasurement& measurement) {
  double best = SecondsOfOneRun(func, set);
  measurement.WarmRuns = 1;
  while (measurement.WarmRuns < kMaxWarmRuns) {
    const double seconds = SecondsOfOneRun(func, set);
    ++measurement.WarmRuns;
    const bool stillFalling = seconds < best * (1 - kWarmMargin);
    best = std::min(best, seconds);
    if (!stillFalling && measurement.WarmRuns >= kMinWarmRuns) return;
  }
  measurement.WarmCapHit = true;
}

// Google Benchmark calls this once per timed run (one iteration each); the first call of a round
// scrubs the branch predictor, as the engine does before every sub-benchmark, and warms up.
void TimeSubBenchmark(benchmark::State& state, TStrToInt32Function func, std::size_t k,
                      TMeasurement* measurement) {
  if (measurement->WarmRuns == 0) {
    ScrubBranchPredictor();
    WarmUp(func, SubBenchmarks[k], *measurement);
  }
  for (auto _ : state) OneRun(func, SubBenchmarks[k]);
}

// Every string of the three sets through the checked call, its value compared with the
// reference's: a candidate that passes can be timed with bare calls.
std::string CheckAgainstReference(TStrToInt32Function func) {
  for (std::size_t k = 0; k < SubBenchmarkCount; ++k) {
    const std::vector<AnsiString>& strings = *SubBenchmarks[k].Strings;
    std::vector<TTextRef> texts;
    for (const AnsiString& text : strings) texts.push_back({text.data(), text.length()});
    std::vector<TCallResult> results(texts.size());
    const TBatchOutcome outcome = CallCandidate(func, texts, results.data());
    for (std::size_t i = 0; i <= outcome.Calls && i < strings.size(); ++i) {
      const std::string where = " on SubBench" + std::to_string(k + 1) + " string " +
                                std::to_string(i) + " '" + strings[i].str() + "'";
      if (i == outcome.Calls) {
        return (outcome.End == TBatchEnd::Raised ? std::string("raised an exception")
                                                 : outcome.Reason) +
               where;
      }
      const int32_t expected = ReferenceStrToInt32(strings[i]);
      if (results[i].Rejected) return "rejected the text" + where;
      if (results[i].Value != expected) {
        return "returned " + std::to_string(results[i].Value) + where + ", expected " +
               std::to_string(expected);
      }
    }
  }
  return {};
}

// Keeps the best timed run of every benchmark, found by its name.
class TBestRunReporter : public benchmark::BenchmarkReporter {
 public:
  explicit TBestRunReporter(std::map<std::string, TMeasurement*> byName)
      : byName_(std::move(byName)) {}
  bool ReportContext(const Context&) override { return true; }
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      TMeasurement& measurement = *byName_.at(run.run_name.function_name);
      const double seconds = run.real_accumulated_time / static_cast<double>(run.iterations);
      if (measurement.BestSeconds == 0 || seconds < measurement.BestSeconds) {
        measurement.BestSeconds = seconds;
      }
    }
  }

 private:
  std::map<std::string, TMeasurement*> byName_;
};

std::string BenchmarkName(const TEntryFigures& entry, int round, std::size_t k) {
  return "Round" + std::to_string(round + 1) + "/SubBench" + std::to_string(k + 1) + "/" +
         entry.Name;
}

// Registers the rounds one after another, every entry in each, and runs them.
void Measure(std::vector<TEntryFigures>& entries, int runs, int rounds) {
  std::map<std::string, TMeasurement*> byName;
  for (TEntryFigures& entry : entries) {
    entry.CheckFailure = CheckAgainstReference(entry.Func);
    entry.Rounds.resize(static_cast<std::size_t>(rounds));
  }
  for (int round = 0; round < rounds; ++round) {
    for (TEntryFigures& entry : entries) {
      if (!entry.CheckFailure.empty()) continue;
      for (std::size_t k = 0; k < SubBenchmarkCount; ++k) {
        const std::string name = BenchmarkName(entry, round, k);
        TMeasurement* measurement = &entry.Rounds[static_cast<std::size_t>(round)][k];
        benchmark::RegisterBenchmark(name.c_str(), TimeSubBenchmark, entry.Func, k, measurement)
            ->Iterations(1)
            ->Repetitions(runs)
            ->UseRealTime();
        byName[name] = measurement;
      }
    }
  }
  TBestRunReporter reporter(std::move(byName));
  benchmark::RunSpecifiedBenchmarks(&reporter);
}

std::vector<TEntryFigures> SelectedEntries(const TOptions& options,
                                           const std::map<std::string, TFileEntry>* file) {
  const std::regex filter(options.Filter);
  std::vector<TEntryFigures> entries;
  for (const TFunctionEntry& entry : RegisteredFunctions) {
    const bool reference = entry.Name == kReferenceName;
    const bool wanted =
        std::regex_search(entry.Name, filter) && (file == nullptr || file->contains(entry.Name));
    if (reference || wanted) entries.push_back({entry.Name, entry.Func, {}, {}});
  }
  return entries;
}

const TEntryFigures* Reference(const std::vector<TEntryFigures>& entries) {
  for (const TEntryFigures& entry : entries) {
    if (entry.Name == kReferenceName && entry.CheckFailure.empty()) return &entry;
  }
  return nullptr;
}

void PrintFigures(const std::vector<TEntryFigures>& entries, int runs, int rounds) {
  std::printf("strtoint32-gbench on %s\n", ProcessorDescription().c_str());
  std::printf(
      "best of %d runs of a standard run's length after warm-up, in the standard mode's "
      "unit; ratio = total / reference's total\n",
      runs);
  if (rounds > 1) {
    std::printf("median of %d rounds; spread = largest round total / smallest - 1\n", rounds);
  }
  std::printf("\n%-28s %5s %7s %9s %9s %9s %9s %7s%s\n", "name", "mod64", "mod4096", "SubBench1",
              "SubBench2", "SubBench3", "total", "ratio", rounds > 1 ? "  spread" : "");
  const TEntryFigures* reference = Reference(entries);
  for (const TEntryFigures& entry : entries) {
    const uintptr_t address = AddressOf(entry.Func);
    std::printf("%-28s %5u %7u", entry.Name.c_str(), static_cast<unsigned>(address % 64),
                static_cast<unsigned>(address % 4096));
    if (!entry.CheckFailure.empty()) {
      std::printf("  failed the check: %s\n", entry.CheckFailure.c_str());
      continue;
    }
    std::printf(" %9.1f %9.1f %9.1f %9.1f", entry.Figure(0), entry.Figure(1), entry.Figure(2),
                entry.Total());
    if (reference != nullptr) std::printf(" %7.3f", entry.Total() / reference->Total());
    if (rounds > 1) std::printf(" %6.1f %%", 100 * entry.RoundSpread());
    std::printf("\n");
  }
  for (const TEntryFigures& entry : entries) {
    for (std::size_t r = 0; r < entry.Rounds.size(); ++r) {
      for (std::size_t k = 0; k < SubBenchmarkCount; ++k) {
        if (entry.Rounds[r][k].WarmCapHit) {
          std::printf("%s SubBench%zu, round %zu: still faster after %d warm-up runs\n",
                      entry.Name.c_str(), k + 1, r + 1, kMaxWarmRuns);
        }
      }
    }
  }
}

std::string Narrow(const std::u32string& text) {
  return std::string(text.begin(), text.end());
}

// A benchmark result file: its mode and processor, and its entries that have figures.
struct TResultFile {
  std::string Name;
  std::string Mode;
  std::string Processor;
  std::map<std::string, TFileEntry> Entries;
};

TResultFile ReadResultFile(const std::string& fileName) {
  std::ifstream in(fileName, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + fileName);
  std::ostringstream text;
  text << in.rdbuf();
  const TJson document = TJsonReader::Read(text.str());
  TResultFile file{fileName,
                   Narrow(document["context"]["mode"].String()),
                   Narrow(document["context"]["processor"].String()),
                   {}};
  for (const TJson& result : document["results"].Array()) {
    if (result["failed"].Bool() || result["total"].IsNull()) continue;
    TFileEntry entry;
    entry.Total = result["total"].Number();
    const std::vector<std::string> keys = result.Keys();
    if (std::find(keys.begin(), keys.end(), "address_mod_4096") != keys.end() &&
        !result["address_mod_4096"].IsNull()) {
      entry.AddressMod4096 = static_cast<int>(result["address_mod_4096"].Number());
    }
    file.Entries[Narrow(result["name"].String())] = entry;
  }
  return file;
}

// Ranks from 1, ties sharing the mean of their places.
std::vector<double> Ranks(const std::vector<double>& values) {
  std::vector<std::size_t> order(values.size());
  std::iota(order.begin(), order.end(), 0);
  std::sort(order.begin(), order.end(),
            [&](std::size_t a, std::size_t b) { return values[a] < values[b]; });
  std::vector<double> ranks(values.size());
  for (std::size_t i = 0; i < order.size();) {
    std::size_t j = i;
    while (j + 1 < order.size() && values[order[j + 1]] == values[order[i]]) ++j;
    for (std::size_t t = i; t <= j; ++t) ranks[order[t]] = (static_cast<double>(i + j) / 2) + 1;
    i = j + 1;
  }
  return ranks;
}

double Pearson(const std::vector<double>& x, const std::vector<double>& y) {
  const double n = static_cast<double>(x.size());
  const double mx = std::accumulate(x.begin(), x.end(), 0.0) / n;
  const double my = std::accumulate(y.begin(), y.end(), 0.0) / n;
  double sxy = 0, sxx = 0, syy = 0;
  for (std::size_t i = 0; i < x.size(); ++i) {
    sxy += (x[i] - mx) * (y[i] - my);
    sxx += (x[i] - mx) * (x[i] - mx);
    syy += (y[i] - my) * (y[i] - my);
  }
  return sxy / std::sqrt(sxx * syy);
}

struct TDisagreement {
  std::string Name;
  double FileRatio = 0;
  double HarnessRatio = 0;
  double Difference() const { return FileRatio / HarnessRatio - 1; }
  std::string Placement;  // "" when the file gives no address, else "same" or "differs"
};

// Returns false when there is nothing to compare.
bool PrintComparison(const std::vector<TEntryFigures>& entries, const TResultFile& resultFile) {
  std::printf("\ncompared with %s: %s mode, on %s\n", resultFile.Name.c_str(),
              resultFile.Mode.c_str(), resultFile.Processor.c_str());
  const std::map<std::string, TFileEntry>& file = resultFile.Entries;
  const TEntryFigures* reference = Reference(entries);
  if (reference == nullptr || !file.contains(kReferenceName)) {
    std::printf("no comparison: the reference has no figures in both\n");
    return false;
  }
  const double fileReference = file.at(kReferenceName).Total;
  std::vector<double> fileTotals, harnessTotals;
  std::vector<TDisagreement> rows;
  for (const TEntryFigures& entry : entries) {
    if (!entry.CheckFailure.empty() || !file.contains(entry.Name)) continue;
    const TFileEntry& inFile = file.at(entry.Name);
    fileTotals.push_back(inFile.Total);
    harnessTotals.push_back(entry.Total());
    TDisagreement row{entry.Name, inFile.Total / fileReference, entry.Total() / reference->Total(),
                      ""};
    if (inFile.AddressMod4096) {
      const bool same =
          static_cast<uintptr_t>(*inFile.AddressMod4096) == AddressOf(entry.Func) % 4096;
      row.Placement = same ? "same" : "differs";
    }
    rows.push_back(row);
  }
  std::sort(rows.begin(), rows.end(), [](const TDisagreement& a, const TDisagreement& b) {
    return std::fabs(a.Difference()) > std::fabs(b.Difference());
  });
  std::printf(
      "ratio to the reference, the file's beside the harness's, largest disagreement "
      "first\n");
  std::printf("%-28s %9s %9s %11s %s\n", "name", "file", "harness", "difference", "mod4096");
  for (const TDisagreement& row : rows) {
    std::printf("%-28s %9.3f %9.3f %+10.1f %% %s\n", row.Name.c_str(), row.FileRatio,
                row.HarnessRatio, 100 * row.Difference(), row.Placement.c_str());
  }
  if (rows.size() >= 2) {
    std::printf("\nSpearman rank correlation of the totals over %zu entries: %.3f\n", rows.size(),
                Pearson(Ranks(fileTotals), Ranks(harnessTotals)));
  }
  std::printf("largest disagreement: %s %+.1f %% (file %.3f, harness %.3f)\n",
              rows.front().Name.c_str(), 100 * rows.front().Difference(), rows.front().FileRatio,
              rows.front().HarnessRatio);
  // Every ratio shares the reference's one figure: when the reference's total moved against the
  // others', all differences shift by as much.
  std::vector<double> levels;
  for (std::size_t i = 0; i < fileTotals.size(); ++i) {
    levels.push_back(fileTotals[i] / harnessTotals[i]);
  }
  std::nth_element(levels.begin(), levels.begin() + levels.size() / 2, levels.end());
  std::printf("total in the file / total here: median over the entries %.3f, the reference %.3f\n",
              levels[levels.size() / 2], fileReference / reference->Total());
  return true;
}

bool ParseOptions(int argc, char** argv, TOptions& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help") {
      options.Help = true;
      continue;
    }
    if (i + 1 >= argc) return false;
    const std::string value = argv[++i];
    if (arg == "--filter") {
      options.Filter = value;
    } else if (arg == "--compare") {
      options.CompareFile = value;
    } else if (arg == "--runs" || arg == "--rounds") {
      int& count = arg == "--runs" ? options.Runs : options.Rounds;
      try {
        count = std::stoi(value);
      } catch (const std::exception&) {
        return false;
      }
      if (count < 1) return false;
    } else {
      return false;
    }
  }
  return true;
}

constexpr const char* kUsage =
    "usage: strtoint32-gbench [--filter REGEX] [--runs N] [--rounds N] [--compare RESULT.json]\n"
    "  --filter REGEX   only the entries whose name REGEX matches (the reference always)\n"
    "  --runs N         timed runs per sub-benchmark after the warm-up (default 7)\n"
    "  --rounds N       measure every entry N times over, in turn; figures are the medians\n"
    "                   (default 1)\n"
    "  --compare FILE   measure the entries of a 'strtoint32-cli benchmark --format json' "
    "result\n"
    "                   and compare their totals and ratios to the reference with the file's\n";

}  // namespace

int main(int argc, char** argv) {
  TOptions options;
  if (!ParseOptions(argc, argv, options)) {
    std::cerr << kUsage;
    return 2;
  }
  if (options.Help) {
    std::cout << kUsage;
    return 0;
  }
  try {
    InitialiseModules();
    BuildDataSets();
    SortFunctions();
    std::optional<TResultFile> file;
    if (!options.CompareFile.empty()) file = ReadResultFile(options.CompareFile);
    std::vector<TEntryFigures> entries = SelectedEntries(options, file ? &file->Entries : nullptr);
    int gbenchArgc = 1;
    benchmark::Initialize(&gbenchArgc, argv);
    Measure(entries, options.Runs, options.Rounds);
    benchmark::Shutdown();
    PrintFigures(entries, options.Runs, options.Rounds);
    if (file && !PrintComparison(entries, *file)) return 1;
  } catch (const std::exception& e) {
    std::cerr << "strtoint32-gbench: " << e.what() << '\n';
    return 5;
  }
  return 0;
}
