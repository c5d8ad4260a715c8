#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

// Runs read back from what a front end wrote: a `--format json` results document, or the last
// block of a run log.

// SubBench1, SubBench2, SubBench3 and the total, in this order.
inline constexpr std::size_t FigureCount = 4;
using TFigures = std::array<double, FigureCount>;

struct TRunEntry {
  std::string Name;
  std::string Placement;
  bool Failed = false;
  TFigures Figures{};        // NaN when the entry failed
  TFigures Uncertainties{};  // half-widths of 95 % intervals; NaN when the run gave none
  TFigures Relative{};       // in percent of the reference's, interleaved; NaN when not measured
  TFigures RelativeUncertainties{};
};

struct TBenchmarkRun {
  std::string Source;     // the file it came from
  std::string Processor;  // the processor description
  std::string Target;     // the target text; empty when the file does not say
  std::string Mode;       // "standard", "precise", ... as the run recorded it
  std::string Date;
  double NoisePercent;  // NaN when unmeasured or not recorded
  std::string NoiseText;
  bool HasRelative = false;  // the figures relative to the reference were measured
  std::vector<TRunEntry> Entries;
};

// The run that `text` holds; `source` names it (a file name). A text that opens with "{" is read
// as a results document, any other as a benchmark run log, whose last block is taken; a run log
// does not say its target unless its file name has the run log's form. Raises Exception with the
// reason for a text that is neither, or a document without benchmark results.
TBenchmarkRun ReadBenchmarkRun(std::string_view text, const std::string& source);

// The same for a file; Exception "Cannot open file "NAME". REASON" when it cannot be read.
TBenchmarkRun ReadBenchmarkRunFile(const std::string& fileName);

struct TValidationEntry {
  std::string Name;
  std::string Placement;
  bool Passed = false;
  std::string Detail;  // the failing test and what more is known; empty when it passed
};

struct TValidationRun {
  std::string Source;
  std::string Processor;
  std::string Target;
  std::string Date;
  std::vector<TValidationEntry> Entries;
};

// What one file holds: a benchmark run or a validation run.
struct TResultsFile {
  bool IsBenchmark = false;
  TBenchmarkRun Benchmark;
  TValidationRun Validation;
};

// A results document of either kind, or the last block of either run log; Exception with the
// reason for a file that is neither.
TResultsFile ReadResultsFile(const std::string& fileName);
