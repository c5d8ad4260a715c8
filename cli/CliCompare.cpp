/*
 * Compares two benchmark result files and writes the differences as text, JSON or CSV. RunCompare
 * checks the options, reads both files into one TRunComparison, prints its warnings and passes it
 * to WriteComparison. The exit code is settled last, from the same comparison: unreadable input,
 * failed output and a slower entry each have their own.
 */
#include <iostream>
#include <string>
#include <vector>

#include "candidates/SysUtils.h"
#include "cli/CliCommands.h"
#include "cli/CliExitCodes.h"
#include "cli/CliOutput.h"
#include "cli/CliStreams.h"
#include "results/CsvWriter.h"
#include "results/JsonWriter.h"
#include "results/RunComparison.h"

namespace {

// The total is the last figure of an entry; the indexes below it are the sub-benchmarks.
constexpr std::size_t Total = FigureCount - 1;

// "NAME<TAB>DIGIT<TAB>verdict of the total<TAB>SubBench1 ...", or the entry's status.
std::string TextLine(const TEntryComparison& entry, const std::string& older,
                     const std::string& newer) {
  std::string line = entry.Name + '\t' + entry.Placement + '\t';
  // Entries that were not compared end here with their status, as the changes are read only for
  // compared ones.
  if (entry.Status != TComparisonStatus::Compared) return line + StatusText(entry, older, newer);
  line += ChangeVerdict(entry.Changes[Total]);
  // The total has been written already, so the loop stops before it. Indexes count from 0 and
  // labels from 1: k = 0 is "SubBench1".
  for (std::size_t k = 0; k < Total; ++k) {
    line += "\tSubBench" + std::to_string(k + 1) + ": " + ChangeVerdict(entry.Changes[k]);
  }
  return line;
}

// Returns -1 when the option is absent. A given percentage is not negative, so 0 remains a real
// threshold and differs from no threshold.
double FailIfSlowerOption(const TCliArguments& args) {
  if (!args.Has("--fail-if-slower")) return -1;
  return NonNegativePercent("--fail-if-slower", args.Value("--fail-if-slower", ""));
}

void WriteComparison(TFormat format, const TRunComparison& comparison, const std::string& older,
                     const std::string& newer) {
  if (format == TFormat::Text) {
    for (const TEntryComparison& entry : comparison.Entries) {
      std::cout << TextLine(entry, older, newer) << '\n';
    }
    return;
  }
  const TResultRecord context = ComparisonContextRecord(comparison, older, newer);
  std::vector<TResultRecord> results;
  for (const TEntryComparison& entry : comparison.Entries) {
    results.push_back(ComparisonResultRecord(entry, older, newer));
  }
  if (format == TFormat::Json) {
    WriteJsonResults(std::cout, context, results);
    return;
  }
  // CSV has no place for a separate context, so its fields are repeated at the end of each row;
  // JSON gets the context once.
  const auto row = [&](const TResultRecord& result) {
    TResultRecord record = result;
    record.insert(record.end(), context.begin(), context.end());
    return record;
  };
  // The header is made from the first row, so without results nothing is written, not even a
  // header. The other records must have the same fields in the same order to fit under it.
  if (results.empty()) return;
  std::cout << CsvHeaderLine(row(results.front()));
  for (const TResultRecord& result : results) std::cout << CsvValuesLine(row(result));
}

// Operands and options are checked before a file is opened, so a usage error shows up without
// reading anything.
int RunCompare(const TCliArguments& args) {
  if (args.Operands.size() != 2) throw TUsageError("compare needs two result files, OLD and NEW");
  const TFormat format = FormatOption(args);
  const double failIfSlower = FailIfSlowerOption(args);
  const std::string& older = args.Operands[0];
  const std::string& newer = args.Operands[1];
  TRunComparison comparison;
  try {
    comparison = CompareRuns(ReadBenchmarkRunFile(older), ReadBenchmarkRunFile(newer));
  } catch (const Exception& error) {
    std::cerr << "strtoint32-cli: " << error.Message() << '\n';
    return kExitBadInput;
  }
  // Warnings go to standard error, so JSON or CSV on standard output stays readable by programs.
  for (const std::string& warning : comparison.Warnings) {
    std::cerr << "strtoint32-cli: warning: " << warning << '\n';
  }
  WriteComparison(format, comparison, older, newer);
  // Checked before the verdict: if the output could not be written, that code is returned even
  // when an entry is slower.
  if (!StandardOutputWritten()) return kExitOutputFailed;
  if (failIfSlower < 0) return kExitSuccess;
  for (const TEntryComparison& entry : comparison.Entries) {
    // Only compared entries can fail the command; one that is in a single file or failed does not.
    // The first entry that is too slow decides, as one is enough.
    if (entry.Status == TComparisonStatus::Compared &&
        SignificantlySlowerBy(entry.Changes[Total], failIfSlower)) {
      return kExitNegativeVerdict;
    }
  }
  return kExitSuccess;
}

const TCliOption kCompareOptions[] = {
    {"--fail-if-slower", "PERCENT",
     "exit code 1 when an entry's total is slower by more than PERCENT, beyond its interval"},
    {"--format", "FORMAT", "text (default), json or csv"},
};

}  // namespace

const TCliCommand CompareCommand = {
    "compare",
    "OLD NEW",
    "compares two benchmark runs",
    "Compares two benchmark runs, each a result file of 'benchmark --format json' or a benchmark\n"
    "run log (its last block). For every entry in both: the change of its total and of each\n"
    "sub-benchmark as NEW over OLD, with a 95 % interval from the runs' uncertainties, widened\n"
    "for the number of comparisons, and a verdict: \"faster by 3.1 % (2.7 to 3.5 %)\", \"slower\n"
    "by ...\" or \"no difference beyond 0.4 %\". When both runs were made with --precise\n"
    "--relative their ratios to the reference are compared, which a slow phase of the machine\n"
    "does not move; otherwise the absolute figures, with a warning on standard error (standard-\n"
    "mode figures take their run's machine noise as uncertainty). Runs of different processors\n"
    "compare only their ratios. Entries in one file only, or failed in one, are listed as such.\n"
    "Exit code 4 when a file cannot be read; with --fail-if-slower, 1 when an entry is slower.\n",
    kCompareOptions,
    RunCompare};
