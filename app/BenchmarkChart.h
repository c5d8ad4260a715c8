#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The chart of the report's benchmark figures, as data: one group per candidate, one bar per
// placement copy. Built from the report's lines as text, as the analysis reads them.

inline constexpr int ChartSubBenchmarkCount = 3;

// The figures of one benchmark or failure line: the three sub-benchmarks and the total, each with
// its uncertainty (0 when the line gives none).
struct TBenchmarkLineFigures {
  // A failure line ("Failed" in place of the placement digit): its figures mean nothing.
  bool Failure = false;
  // The line gives uncertainties ("48.4+-0.4").
  bool Precise = false;
  std::array<double, ChartSubBenchmarkCount> Figures{};
  std::array<double, ChartSubBenchmarkCount> Uncertainties{};
  double Total = 0;
  double TotalUncertainty = 0;
};

// Reads a line as a benchmark or failure line, whatever its mode: after the name and the
// placement field come four figures, the total last; a figure is "V" or "V+-U", and a field "+-U"
// alone gives the uncertainty of the figure that follows it. So both "name d 12 13 14 39" and
// "name d 1.2+-0.1 1.3+-0.1 1.4+-0.1 +-0.2 3.9" are read. No value for any other line.
std::optional<TBenchmarkLineFigures> ReadBenchmarkLine(std::string_view line,
                                                       char decimalSeparator);

// One placement copy of a candidate: the figures of its fastest line (the lowest total), and the
// slowest figures of its repeated lines.
struct TChartBar {
  // The registered name, and its placement letter ('a' to 'd'; 0 for a name without one).
  std::string Name;
  char Copy = 0;
  // Only failure lines: no figures.
  bool Failed = false;
  // The figures carry uncertainties, drawn as whiskers.
  bool Precise = false;
  std::array<double, ChartSubBenchmarkCount> Figures{};
  std::array<double, ChartSubBenchmarkCount> Uncertainties{};
  double Total = 0;
  double TotalUncertainty = 0;
  // The slowest of the repeated lines, for each sub-benchmark and for the total.
  std::array<double, ChartSubBenchmarkCount> SlowestFigures{};
  std::array<double, ChartSubBenchmarkCount> FastestFigures{};
  double SlowestTotal = 0;
  // The benchmark lines of this copy (Bench Test leaves three).
  int Runs = 0;
};

struct TChartGroup {
  // The candidate: the name without its placement suffix.
  std::string Base;
  // In the order of their placement letters.
  std::vector<TChartBar> Bars;
  // The largest spread between two lines of the candidate, in percent, of their totals and of
  // each sub-benchmark; none with fewer than two lines with figures.
  std::optional<double> Spread;
  std::array<std::optional<double>, ChartSubBenchmarkCount> SubBenchmarkSpreads{};
};

// The groups of the benchmark and failure lines of `lines`, in the order in which each candidate
// first appears (the report's order: after a benchmark, fastest first). Other lines are passed
// over.
std::vector<TChartGroup> BenchmarkChartGroups(const std::vector<std::string>& lines,
                                              char decimalSeparator);

// The spread that the chart shows for `group` in `series` (-1 for the total, 0 to 2 for one
// sub-benchmark).
std::optional<double> SeriesSpread(const TChartGroup& group, int series);

// The largest figure that a bar of `groups` reaches in `series` (-1 for the stacked total, 0 to 2
// for one sub-benchmark), the slowest repeated runs and the intervals included.
double LargestChartFigure(const std::vector<TChartGroup>& groups, int series);
