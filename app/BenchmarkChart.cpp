/*
 * Turns the report's text lines into the data of a chart. Each line is split at its tabs and
 * classed as figures, failure or neither; the first two kinds are gathered by full name into bars
 * and by base name into groups. Sorting the bars and computing the spreads wait until the last
 * line is in, since both need complete groups. LargestChartFigure then reads finished groups to
 * tell how far the scale must reach.
 */
#include "app/BenchmarkChart.h"

#include <algorithm>
#include <string_view>

#include "app/ReportAnalysis.h"

namespace {

constexpr std::size_t kBenchmarkFieldCount = 6;
constexpr std::string_view kFailed = "Failed";

// Splits at tabs and keeps empty fields, so n tabs give n + 1 fields. The views point into the
// text behind `line`, which must outlive them.
std::vector<std::string_view> Fields(std::string_view line) {
  std::vector<std::string_view> fields;
  for (;;) {
    const std::size_t tab = line.find('\t');
    fields.push_back(line.substr(0, tab));
    if (tab == std::string_view::npos) return fields;
    line.remove_prefix(tab + 1);
  }
}

// A benchmark line's figures (the three and the total), or a failure line, or neither.
struct TParsedLine {
  bool Benchmark = false;
  bool Failure = false;
  std::array<double, ChartSubBenchmarkCount> Figures{};
  double Total = 0;
};

TParsedLine ParseLine(std::string_view line, char decimalSeparator) {
  TParsedLine parsed;
  const std::vector<std::string_view> fields = Fields(line);
  // Failure lines need six fields too; past this check, every index used below is in range.
  if (fields.size() != kBenchmarkFieldCount) return parsed;
  if (fields[1] == kFailed) {
    parsed.Failure = true;
    return parsed;
  }
  if (fields[1].size() != 1) return parsed;
  for (int k = 0; k < ChartSubBenchmarkCount; ++k) {
    if (!TryTextToFloat(fields[static_cast<std::size_t>(k) + 2], decimalSeparator,
                        parsed.Figures[static_cast<std::size_t>(k)]))
      return parsed;
  }
  parsed.Benchmark = TryTextToFloat(fields[5], decimalSeparator, parsed.Total);
  return parsed;
}

// A copy's name ends in "_a" to "_d"; other names are a candidate of their own.
char CopyLetter(const std::string& name) {
  if (name.size() < 2 || name[name.size() - 2] != '_') return 0;
  const char letter = name.back();
  return letter >= 'a' && letter <= 'd' ? letter : 0;
}

std::string BaseOf(const std::string& name) {
  return CopyLetter(name) != 0 ? name.substr(0, name.size() - 2) : name;
}

// Totals of 120, 100 and 110 leave the figures of the 100 line, a SlowestTotal of 120 and three
// runs. A failure line changes nothing, so a bar that has figures keeps them.
void AddLine(TChartBar& bar, const TParsedLine& parsed) {
  if (!parsed.Benchmark) return;
  if (bar.Runs == 0 || parsed.Total < bar.Total) {
    bar.Figures = parsed.Figures;
    bar.Total = parsed.Total;
  }
  bar.SlowestTotal = bar.Runs == 0 ? parsed.Total : std::max(bar.SlowestTotal, parsed.Total);
  ++bar.Runs;
  bar.Failed = false;
}

// A new bar starts as failed until AddLine gives it figures. The reference holds only until the
// next bar joins the group, which may move the vector's elements.
TChartBar& BarOf(TChartGroup& group, const std::string& name) {
  for (TChartBar& bar : group.Bars) {
    if (bar.Name == name) return bar;
  }
  TChartBar bar;
  bar.Name = name;
  bar.Copy = CopyLetter(name);
  bar.Failed = true;
  group.Bars.push_back(bar);
  return group.Bars.back();
}

// The spread of the fastest and the slowest line is the largest of any two lines.
std::optional<double> GroupSpread(const TChartGroup& group) {
  int lines = 0;
  double fastest = 0;
  double slowest = 0;
  for (const TChartBar& bar : group.Bars) {
    if (bar.Runs == 0) continue;
    fastest = lines == 0 ? bar.Total : std::min(fastest, bar.Total);
    slowest = lines == 0 ? bar.SlowestTotal : std::max(slowest, bar.SlowestTotal);
    // Runs are counted, not bars: one copy with three lines has a spread of its own.
    lines += bar.Runs;
  }
  if (lines < 2) return std::nullopt;
  return Spread(fastest, slowest);
}

}  // namespace

std::vector<TChartGroup> BenchmarkChartGroups(const std::vector<std::string>& lines,
                                              char decimalSeparator) {
  std::vector<TChartGroup> groups;
  for (const std::string& line : lines) {
    const TParsedLine parsed = ParseLine(line, decimalSeparator);
    if (!parsed.Benchmark && !parsed.Failure) continue;
    const std::string name = LineName(line);
    const std::string base = BaseOf(name);
    auto group = std::find_if(groups.begin(), groups.end(),
                              [&](const TChartGroup& g) { return g.Base == base; });
    if (group == groups.end()) {
      groups.push_back(TChartGroup{base, {}, std::nullopt});
      // push_back may move the groups, so the iterator is taken anew.
      group = groups.end() - 1;
    }
    AddLine(BarOf(*group, name), parsed);
  }
  for (TChartGroup& group : groups) {
    // A name without a letter has Copy 0 and so comes before 'a'.
    std::stable_sort(group.Bars.begin(), group.Bars.end(),
                     [](const TChartBar& x, const TChartBar& y) { return x.Copy < y.Copy; });
    group.Spread = GroupSpread(group);
  }
  return groups;
}

double LargestChartFigure(const std::vector<TChartGroup>& groups, int series) {
  // Stays 0 when there are no groups or only failed bars; the caller must be ready for that.
  double largest = 0;
  for (const TChartGroup& group : groups) {
    for (const TChartBar& bar : group.Bars) {
      if (bar.Failed) continue;
      // The slowest run is known by its total only; one sub-benchmark shows the fastest line.
      largest = std::max(
          largest, series < 0 ? bar.SlowestTotal : bar.Figures[static_cast<std::size_t>(series)]);
    }
  }
  return largest;
}
