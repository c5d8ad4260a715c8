#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

// The chart of the report's benchmark figures, as data: one group per candidate, one bar per
// placement copy. Built from the report's lines as text, as the analysis reads them.

inline constexpr int ChartSubBenchmarkCount = 3;

// One placement copy of a candidate: the figures of its fastest line (the lowest total), and the
// slowest total of its repeated lines.
struct TChartBar {
  // The registered name, and its placement letter ('a' to 'd'; 0 for a name without one).
  std::string Name;
  char Copy = 0;
  // Only failure lines: no figures.
  bool Failed = false;
  std::array<double, ChartSubBenchmarkCount> Figures{};
  double Total = 0;
  double SlowestTotal = 0;
  // The benchmark lines of this copy (Bench Test leaves three).
  int Runs = 0;
};

struct TChartGroup {
  // The candidate: the name without its placement suffix.
  std::string Base;
  // In the order of their placement letters.
  std::vector<TChartBar> Bars;
  // The largest spread between two lines of the candidate, in percent; none with fewer than two
  // lines with figures.
  std::optional<double> Spread;
};

// The groups of the benchmark and failure lines of `lines`, in the order in which each candidate
// first appears (the report's order: after a benchmark, fastest first). Other lines are passed
// over.
std::vector<TChartGroup> BenchmarkChartGroups(const std::vector<std::string>& lines,
                                              char decimalSeparator);

// The largest figure that a bar of `groups` reaches in `series` (-1 for the stacked total, 0 to 2
// for one sub-benchmark), the slowest repeated runs included.
double LargestChartFigure(const std::vector<TChartGroup>& groups, int series);
