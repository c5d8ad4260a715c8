// strtoint32-benchstat: how repeatable the benchmark modes are on this machine.
//
//   strtoint32-benchstat [--passes N] [--modes sp|s|p|u...] [--relative] [--rounds R] [--peers]
//                        [--dump FILE] [names...]
//   strtoint32-benchstat --curve 1|2|3 [--curve-passes P] [--curve-others Q] [names...]
//   strtoint32-benchstat --verdicts N [--until P] [--max-time S] [--extra-work M] NAME
//
// Benchmarks the named entries (all when none are named) N times (3 by default) in each mode, the
// modes alternating (standard, precise, ...), all in this one process on identical code, and
// prints for each mode what a Bench Test would show: the spread of each entry's totals between
// the passes, the share of pairs in each colour band, the alignment spread of each candidate in
// each pass, how often the precise intervals hold, the noise verdicts and the time taken, and
// with the modes sp how the standard figures stand to the precise intervals;
// --relative adds the same for the precise runs' figures relative to the reference, --peers the
// standard library's conversions as two more entries. --dump writes every precise visit and
// calibration figure for a closer look. --curve prints instead how each entry's pass time falls
// as the processor learns a set. --verdicts counts how often relative runs name a difference
// rightly: NAME against itself, and two wrappers of NAME that differ by a few multiplications. Pin
// it to one processor (taskset -c N) to measure.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "benchmark/BenchmarkEngine.h"
#include "benchmark/ReportLineFields.h"
#include "perf/BaselineVerdicts.h"
#include "perf/LearningCurve.h"
#include "perf/LibraryPeers.h"
#include "registry/FunctionRegistry.h"
#include "startup/ProgramStartup.h"
#include "validation/ValidationSets.h"

namespace {

constexpr const char* kUsage =
    "usage: strtoint32-benchstat [--passes N>=2] [--modes sp|s|p|u...] [--relative] [--rounds R]\n"
    "                            [--peers] [--dump FILE] [NAME]...\n"
    "       strtoint32-benchstat --curve 1|2|3 [--curve-passes P] [--curve-others Q] [NAME]...\n"
    "       strtoint32-benchstat --verdicts N [--until P] [--max-time S] [--extra-work M] NAME\n"
    "\n"
    "Benchmarks the named entries (all when none is named) N times (3) in each mode, the modes\n"
    "alternating, and prints how repeatable each mode's figures are: the spread of each entry's\n"
    "totals between the passes, the colour bands of the pairs, the alignment spreads, the noise\n"
    "verdicts and the time taken.\n"
    "  --passes N       Benchmark All runs per mode (3)\n"
    "  --modes M        s standard, p precise, u unpredictable input, in the order given (sp)\n"
    "  --relative       the precise runs' figures relative to the reference as well\n"
    "  --rounds R       rounds of the precise mode in place of its own\n"
    "  --peers          std::from_chars and strtol (digits only) as two more entries\n"
    "  --dump FILE      every precise visit and calibration figure, for a closer look\n"
    "  --curve K        instead: how each entry's pass time over set K falls from pass 1 to P\n"
    "                   (8000), after Q passes (0) of every other entry over the set\n"
    "  --verdicts N     instead: N relative runs each of NAME against itself (the same code\n"
    "                   under a second name) and of a wrapper of NAME against the same wrapper\n"
    "                   with M (--extra-work, 1 to 16; 12) dependent multiplications\n"
    "                   after each call, with --until P percent and --max-time S seconds as\n"
    "                   the command line's; the verdicts counted, the time per answer, the load\n"
    "  -h, --help       this text\n"
    "Pin it to one processor (taskset -c N) to measure.\n";

constexpr char kSeparator = '.';

struct TOptions {
  int Passes = 3;
  std::string Modes = "sp";
  std::optional<int> Rounds;
  bool Relative = false;
  std::string DumpFile;
  // --curve K: learning curves of sub-benchmark K instead of the passes.
  int Curve = 0;
  int CurvePasses = 8000;
  int CurveOthers = 0;
  bool Help = false;
  bool Peers = false;
  // --verdicts N: runs of the two pairs instead of the passes.
  int Verdicts = 0;
  double UntilPercent = 0;
  double MaxSeconds = 0;
  int ExtraWork = 12;
  std::vector<std::string> Names;
};

const char* ModeName(TBenchmarkMode mode) {
  switch (mode) {
    case TBenchmarkMode::Specified:
      return "standard";
    case TBenchmarkMode::Precise:
      return "precise";
    case TBenchmarkMode::Unpredictable:
      return "unpredictable";
  }
  return "";
}

TBenchmarkMode ModeOf(char letter) {
  return letter == 's'   ? TBenchmarkMode::Specified
         : letter == 'u' ? TBenchmarkMode::Unpredictable
                         : TBenchmarkMode::Precise;
}

struct TModeRuns {
  TBenchmarkMode Mode;
  std::vector<TBenchmarkRunResult> Runs;
  // Shows the relative lines of the runs in place of the measured ones.
  bool Relative = false;

  const std::string& Line(std::size_t pass, std::size_t entry) const {
    const TBenchmarkResult& result = Runs[pass].Results[entry];
    return Relative && result.Benchmarked ? result.RelativeLine : result.Line;
  }
  std::string Name() const { return std::string(ModeName(Mode)) + (Relative ? " relative" : ""); }
};

class TQuietListener : public TBenchmarkListener {
 public:
  void Progress(const TBenchmarkProgress& progress) override {
    // Rewrites one line on standard error, keeping the tables on standard output clean when
    // redirected; the trailing blanks cover the end of a slightly longer text.
    std::fprintf(stderr, "\r  entry %zu/%zu round %d/%d  %.0f s left   ", progress.Entry + 1,
                 progress.EntryCount, progress.Round, progress.RoundCount, progress.SecondsLeft);
  }
};

bool ParseOptions(int argc, char** argv, TOptions& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--passes" && hasValue) {
      options.Passes = std::atoi(argv[++i]);
    } else if (arg == "--modes" && hasValue) {
      options.Modes = argv[++i];
    } else if (arg == "--rounds" && hasValue) {
      options.Rounds = std::atoi(argv[++i]);
    } else if (arg == "--relative") {
      options.Relative = true;
    } else if (arg == "--dump" && hasValue) {
      options.DumpFile = argv[++i];
    } else if (arg == "--curve" && hasValue) {
      options.Curve = std::atoi(argv[++i]);
    } else if (arg == "--curve-passes" && hasValue) {
      options.CurvePasses = std::atoi(argv[++i]);
    } else if (arg == "--curve-others" && hasValue) {
      options.CurveOthers = std::atoi(argv[++i]);
    } else if (arg == "--verdicts" && hasValue) {
      options.Verdicts = std::atoi(argv[++i]);
    } else if (arg == "--until" && hasValue) {
      options.UntilPercent = std::atof(argv[++i]);
    } else if (arg == "--max-time" && hasValue) {
      options.MaxSeconds = std::atof(argv[++i]);
    } else if (arg == "--extra-work" && hasValue) {
      options.ExtraWork = std::atoi(argv[++i]);
    } else if (arg == "--peers") {
      options.Peers = true;
    } else if (arg == "-h" || arg == "--help") {
      options.Help = true;
    } else if (arg.starts_with("--")) {
      std::cerr << "strtoint32-benchstat: unknown option '" << arg << "'\n";
      return false;
    } else {
      options.Names.push_back(arg);
    }
  }
  const bool curveValid =
      options.Curve == 0 || (options.Curve >= 1 && options.Curve <= 3 &&
                             options.CurvePasses >= 10 && options.CurveOthers >= 0);
  const bool modesValid =
      !options.Modes.empty() && options.Modes.find_first_not_of("spu") == std::string::npos;
  const bool verdictsValid =
      options.Verdicts == 0 ||
      (options.Names.size() == 1 && options.UntilPercent >= 0 && options.MaxSeconds >= 0);
  return options.Passes >= 2 && curveValid && modesValid && verdictsValid;
}

// Keeps the order of the names given, and adds every registered entry that bears a name. The
// entries are copied in the table's current order when no name is given.
std::vector<TFunctionEntry> SelectedEntries(const std::vector<std::string>& names) {
  if (names.empty()) return RegisteredFunctions;
  std::vector<TFunctionEntry> entries;
  for (const std::string& name : names) {
    for (const TFunctionEntry& entry : RegisteredFunctions) {
      if (entry.Name == name) entries.push_back(entry);
    }
  }
  return entries;
}

// Sorts its own copy, so the caller's order stays. It needs at least one value; for 4, 1, 3, 2 the
// middle pair is 2 and 3, giving 2.5.
double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The spread of two report lines as the analysis reads them.
double LineSpread(const std::string& a, const std::string& b) {
  // A pair for which no spread can be computed counts as 0, and so falls into the green band of
  // the summary.
  return Spread(LineValue(a, kSeparator), LineValue(b, kSeparator)).value_or(0);
}

void PrintEntryTable(const std::vector<TFunctionEntry>& entries, const TModeRuns& mode) {
  std::printf("\n%s mode: totals per pass, largest spread between passes [%%]\n",
              mode.Name().c_str());
  for (std::size_t e = 0; e < entries.size(); ++e) {
    std::printf("  %-26s", entries[e].Name.c_str());
    double largest = 0;
    for (std::size_t p = 0; p < mode.Runs.size(); ++p) {
      const TBenchmarkResult& result = mode.Runs[p].Results[e];
      std::printf(" %7s", TotalText(mode.Line(p, e)).c_str());
      if (mode.Mode == TBenchmarkMode::Precise) {
        // Falls back to the measured figures when an entry has no relative ones.
        const auto& figures = mode.Relative && result.Relative ? *result.Relative : result.Figures;
        std::printf("+-%-4.1f", figures[3].Uncertainty);
      }
      // Starting at p + 1 compares each pair of passes once: three passes give 1-2, 1-3 and 2-3.
      for (std::size_t q = p + 1; q < mode.Runs.size(); ++q) {
        largest = std::max(largest, LineSpread(mode.Line(p, e), mode.Line(q, e)));
      }
    }
    std::printf("  %5.2f\n", largest);
  }
}

// Per candidate (base name), the largest spread between lines of its copies within each pass.
void PrintAlignment(const std::vector<TFunctionEntry>& entries, const TModeRuns& mode) {
  std::map<std::string, std::vector<std::size_t>> copies;
  for (std::size_t e = 0; e < entries.size(); ++e) {
    // Groups positions in the entry list by base name, leaving out names of one or two characters.
    // The map makes the candidates print in order of base name.
    if (entries[e].Name.size() > 2) copies[LineBase(entries[e].Name + '\t')].push_back(e);
  }
  std::printf("\n%s mode: alignment spread per candidate in each pass [%%], copies' totals\n",
              mode.Name().c_str());
  for (const auto& [base, members] : copies) {
    // A candidate with a single copy has nothing to compare within a pass.
    if (members.size() < 2) continue;
    std::printf("  %-24s", base.c_str());
    for (std::size_t p = 0; p < mode.Runs.size(); ++p) {
      double largest = 0;
      for (std::size_t i = 0; i < members.size(); ++i) {
        for (std::size_t j = i + 1; j < members.size(); ++j) {
          largest =
              std::max(largest, LineSpread(mode.Line(p, members[i]), mode.Line(p, members[j])));
        }
      }
      std::printf(" %5.2f", largest);
    }
    std::printf("  |");
    // The totals behind the bar come from the first pass only, each after its copy's placement
    // digit, while the spreads before it cover all passes.
    for (const std::size_t member : members) {
      std::printf(" %c:%s", mode.Runs[0].Results[member].PlacementDigit,
                  TotalText(mode.Line(0, member)).c_str());
    }
    std::printf("\n");
  }
}

// How often the repeated figures of one entry lie inside their combined 95 % interval (that of
// their difference, the root of the sum of the squared half-widths): the share that the intervals
// promise is 95 %.
void PrintCoverage(const std::vector<TFunctionEntry>& entries, const TModeRuns& mode) {
  std::array<int, 4> inside{};
  int pairs = 0;
  for (std::size_t e = 0; e < entries.size(); ++e) {
    for (std::size_t p = 0; p < mode.Runs.size(); ++p) {
      for (std::size_t q = p + 1; q < mode.Runs.size(); ++q) {
        const TBenchmarkResult& a = mode.Runs[p].Results[e];
        const TBenchmarkResult& b = mode.Runs[q].Results[e];
        if (!a.Benchmarked || !b.Benchmarked) continue;
        const auto& x = mode.Relative && a.Relative ? *a.Relative : a.Figures;
        const auto& y = mode.Relative && b.Relative ? *b.Relative : b.Figures;
        ++pairs;
        for (std::size_t k = 0; k < 4; ++k) {
          const double combined = std::hypot(x[k].Uncertainty, y[k].Uncertainty);
          if (std::fabs(x[k].Value - y[k].Value) <= combined) ++inside[k];
        }
      }
    }
  }
  if (pairs == 0) return;
  std::printf(
      "  repeated figures inside their combined 95 %% intervals: SubBench1 %.0f %%, "
      "SubBench2 %.0f %%, SubBench3 %.0f %%, total %.0f %% (%d pairs)\n",
      100.0 * inside[0] / pairs, 100.0 * inside[1] / pairs, 100.0 * inside[2] / pairs,
      100.0 * inside[3] / pairs, pairs);
}

// Ranks of `values`, 0 for the smallest (ties in the order given).
std::vector<double> Ranks(const std::vector<double>& values) {
  std::vector<std::size_t> order(values.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return values[a] < values[b]; });
  std::vector<double> ranks(values.size());
  for (std::size_t r = 0; r < order.size(); ++r) ranks[order[r]] = static_cast<double>(r);
  return ranks;
}

double Spearman(const std::vector<double>& x, const std::vector<double>& y) {
  const std::vector<double> rx = Ranks(x);
  const std::vector<double> ry = Ranks(y);
  const double n = static_cast<double>(x.size());
  double d2 = 0;
  for (std::size_t i = 0; i < x.size(); ++i) d2 += (rx[i] - ry[i]) * (rx[i] - ry[i]);
  return 1 - 6 * d2 / (n * (n * n - 1));
}

// How the standard mode's figures stand to the precise mode's: for every pair of a standard and a
// precise pass, the share of entries whose standard figure lies within the precise interval (and
// the standard figure's rounding), and the precise figure over the standard one; the medians over
// the pairs, and the rank correlation of the two modes' median totals.
void PrintModeAgreement(const std::vector<TFunctionEntry>& entries, const TModeRuns& standard,
                        const TModeRuns& precise) {
  std::array<std::vector<double>, 4> shares;
  std::array<std::vector<double>, 4> ratios;
  for (const TBenchmarkRunResult& s : standard.Runs) {
    for (const TBenchmarkRunResult& p : precise.Runs) {
      std::array<int, 4> inside{};
      int entriesCompared = 0;
      for (std::size_t e = 0; e < entries.size(); ++e) {
        if (!s.Results[e].Benchmarked || !p.Results[e].Benchmarked) continue;
        ++entriesCompared;
        for (std::size_t k = 0; k < 4; ++k) {
          const TMeasuredFigure& figure = p.Results[e].Figures[k];
          const double value = s.Results[e].Figures[k].Value;
          if (std::fabs(value - figure.Value) <= figure.Uncertainty + 0.5) ++inside[k];
          if (value > 0) ratios[k].push_back(figure.Value / value - 1);
        }
      }
      if (entriesCompared == 0) continue;
      for (std::size_t k = 0; k < 4; ++k) shares[k].push_back(100.0 * inside[k] / entriesCompared);
    }
  }
  if (shares[0].empty()) return;
  std::vector<double> standardTotals;
  std::vector<double> preciseTotals;
  for (std::size_t e = 0; e < entries.size(); ++e) {
    std::vector<double> s;
    std::vector<double> p;
    for (const TBenchmarkRunResult& run : standard.Runs) {
      if (run.Results[e].Benchmarked) s.push_back(run.Results[e].Figures[3].Value);
    }
    for (const TBenchmarkRunResult& run : precise.Runs) {
      if (run.Results[e].Benchmarked) p.push_back(run.Results[e].Figures[3].Value);
    }
    if (s.empty() || p.empty()) continue;
    standardTotals.push_back(Median(s));
    preciseTotals.push_back(Median(p));
  }
  std::printf("\nstandard against precise (medians over the %zu pairs of passes):\n",
              shares[0].size());
  const char* const names[4] = {"SubBench1", "SubBench2", "SubBench3", "total"};
  for (std::size_t k = 0; k < 4; ++k) {
    std::printf(
        "  %-9s standard figures within the precise interval + 0.5: %3.0f %%; precise / standard "
        "%+.1f %%\n",
        names[k], Median(shares[k]), 100 * Median(ratios[k]));
  }
  if (standardTotals.size() > 1) {
    std::printf("  Spearman rank correlation of the median totals: %.3f\n",
                Spearman(standardTotals, preciseTotals));
  }
}

void PrintSummary(const std::vector<TFunctionEntry>& entries, const TModeRuns& mode) {
  std::vector<double> largestSpreads;
  int pairs = 0;
  int green = 0;
  int yellow = 0;
  int red = 0;
  double maxSpread = 0;
  for (std::size_t e = 0; e < entries.size(); ++e) {
    double largest = 0;
    for (std::size_t p = 0; p < mode.Runs.size(); ++p) {
      for (std::size_t q = p + 1; q < mode.Runs.size(); ++q) {
        const double spread = LineSpread(mode.Line(p, e), mode.Line(q, e));
        largest = std::max(largest, spread);
        ++pairs;
        (spread <= 1.0 ? green : spread <= 3.0 ? yellow : red) += 1;
      }
    }
    largestSpreads.push_back(largest);
    maxSpread = std::max(maxSpread, largest);
  }
  std::printf(
      "\n%s mode: median spread %.2f %%, max spread %.2f %%, pairs green %.0f %% "
      "yellow %.0f %% red %.0f %%\n",
      mode.Name().c_str(), Median(largestSpreads), maxSpread, 100.0 * green / pairs,
      100.0 * yellow / pairs, 100.0 * red / pairs);
  if (mode.Mode == TBenchmarkMode::Precise) PrintCoverage(entries, mode);
  for (std::size_t p = 0; p < mode.Runs.size(); ++p) {
    const TBenchmarkRunResult& run = mode.Runs[p];
    const std::string processor =
        run.Processor < 0 ? std::string() : " on processor " + std::to_string(run.Processor);
    std::printf("  pass %zu: %6.1f s%s; %s\n", p + 1, run.Seconds, processor.c_str(),
                run.Noise.Text.c_str());
  }
}

void Dump(std::ofstream& out, int pass, const TModeRuns& mode,
          const std::vector<TFunctionEntry>& entries) {
  const TBenchmarkRunResult& run = mode.Runs.back();
  out << "run " << ModeName(mode.Mode) << ' ' << pass << ' ' << run.Seconds << '\n';
  out << "calibration";
  for (const double figure : run.NoiseSamples.Calibration) out << ' ' << figure;
  out << "\ncalibration_mean";
  for (const double figure : run.NoiseSamples.CalibrationMean) out << ' ' << figure;
  out << '\n';
  for (std::size_t e = 0; e < run.Results.size(); ++e) {
    const TBenchmarkResult& result = run.Results[e];
    out << "line " << result.Line << '\n';
    for (std::size_t k = 0; k < result.VisitFigures.size(); ++k) {
      if (result.VisitFigures[k].empty()) continue;
      out << "visits " << entries[e].Name << ' ' << k + 1;
      for (const double figure : result.VisitFigures[k]) out << ' ' << figure;
      out << '\n';
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  TOptions options;
  const bool valid = ParseOptions(argc, argv, options);
  if (options.Help || !valid) {
    (valid ? std::cout : std::cerr) << kUsage;
    return valid ? 0 : 2;
  }
  InitialiseModules();
  BuildDataSets();
  SortFunctions();
  std::vector<TFunctionEntry> entries = SelectedEntries(options.Names);
  if (options.Peers) {
    for (const TFunctionEntry& peer : LibraryPeers()) entries.push_back(peer);
  }
  if (options.Verdicts > 0) {
    PrintBaselineVerdicts(options.Names.front(), options.Verdicts, options.UntilPercent,
                          options.MaxSeconds, options.ExtraWork);
    return 0;
  }
  if (options.Curve != 0) {
    PrintLearningCurves(entries, options.Curve - 1, options.CurvePasses, options.CurveOthers);
    return 0;
  }
  std::vector<TModeRuns> modes;
  for (const char m : options.Modes) {
    modes.push_back({ModeOf(m), {}});
  }
  std::ofstream dump;
  if (!options.DumpFile.empty()) dump.open(options.DumpFile);
  TQuietListener listener;
  for (int pass = 0; pass < options.Passes; ++pass) {
    for (TModeRuns& mode : modes) {
      TBenchmarkSettings settings;
      settings.Mode = mode.Mode;
      if (options.Rounds) settings.Schedule.Rounds = *options.Rounds;
      settings.Relative = options.Relative && mode.Mode == TBenchmarkMode::Precise;
      std::fprintf(stderr, "pass %d, %s mode\n", pass + 1, mode.Name().c_str());
      mode.Runs.push_back(BenchmarkEntries(entries, settings, listener));
      std::fprintf(stderr, "\r  %.1f s; %s\n", mode.Runs.back().Seconds,
                   mode.Runs.back().Noise.Text.c_str());
      if (dump.is_open()) Dump(dump, pass, mode, entries);
    }
  }
  if (options.Relative) {
    const std::size_t measured = modes.size();
    for (std::size_t m = 0; m < measured; ++m) {
      if (modes[m].Mode == TBenchmarkMode::Precise && !modes[m].Relative) {
        modes.push_back(modes[m]);
        modes.back().Relative = true;
      }
    }
  }
  for (const TModeRuns& mode : modes) {
    PrintEntryTable(entries, mode);
    PrintAlignment(entries, mode);
  }
  for (const TModeRuns& mode : modes) PrintSummary(entries, mode);
  if (options.Modes == "sp") {
    double seconds[2] = {0, 0};
    for (std::size_t m = 0; m < 2; ++m) {
      for (const TBenchmarkRunResult& run : modes[m].Runs) seconds[m] += run.Seconds;
    }
    std::printf("\ntime precise / specified: %.2f\n", seconds[1] / seconds[0]);
    PrintModeAgreement(entries, modes[0], modes[1]);
  }
  return 0;
}
