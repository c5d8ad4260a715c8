/*
 * Builds the chart's data from the report's text and answers the questions that drawing it raises.
 * BenchmarkChartGroups runs the lines one after another through ReadBenchmarkLine, looks up or
 * adds the candidate's group and the copy's bar, and merges the figures into that bar. Once the
 * lines are used up, it sorts the bars and computes the spreads, which need complete bars.
 * SeriesSpread and LargestChartFigure then read the finished groups.
 */
#include "app/BenchmarkChart.h"

#include <algorithm>

#include "app/ReportAnalysis.h"

namespace {

constexpr std::string_view kFailed = "Failed";
constexpr std::string_view kUncertaintyMark = "+-";
constexpr std::size_t kFigureCount = ChartSubBenchmarkCount + 1;

// The views point into the text behind `line`, which must outlive them. Empty fields are kept, so
// that the later ones hold their positions; an empty line gives one empty field.
std::vector<std::string_view> Fields(std::string_view line) {
  std::vector<std::string_view> fields;
  for (;;) {
    const std::size_t tab = line.find('\t');
    fields.push_back(line.substr(0, tab));
    if (tab == std::string_view::npos) return fields;
    line.remove_prefix(tab + 1);
  }
}

struct TFigure {
  double Value = 0;
  double Uncertainty = 0;
};

// The figure fields after the placement field: "V", "V+-U", or "+-U" before the figure it
// belongs to.
std::optional<std::vector<TFigure>> ReadFigures(const std::vector<std::string_view>& fields,
                                                char decimalSeparator, bool& precise) {
  std::vector<TFigure> figures;
  std::optional<double> pending;
  for (std::size_t i = 2; i < fields.size(); ++i) {
    std::string_view field = fields[i];
    const std::size_t mark = field.find(kUncertaintyMark);
    double uncertainty = 0;
    // "1.2+-0.1" has its mark at 3: 0.1 is read first, then the field is cut to "1.2". "+-0.2" has
    // it at 0, so 0.2 waits in `pending` for the next field. Two waiting uncertainties, or one
    // waiting before a figure that has its own, make the line unreadable.
    if (mark != std::string_view::npos) {
      if (!TryTextToFloat(field.substr(mark + kUncertaintyMark.size()), decimalSeparator,
                          uncertainty))
        return std::nullopt;
      precise = true;
      if (mark == 0) {
        if (pending) return std::nullopt;
        pending = uncertainty;
        continue;
      }
      if (pending) return std::nullopt;
      field = field.substr(0, mark);
    }
    TFigure figure;
    if (!TryTextToFloat(field, decimalSeparator, figure.Value)) return std::nullopt;
    figure.Uncertainty = pending.value_or(uncertainty);
    pending.reset();
    figures.push_back(figure);
  }
  // An uncertainty at the end of the line has no figure to belong to.
  if (pending) return std::nullopt;
  return figures;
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

// A failure line changes nothing, so a bar without other lines keeps the Failed mark that BarOf
// gave it. After 12, 13, 14 (39) and then 11, 14, 15 (40), the bar keeps the first line's figures,
// while the slowest are 12, 14, 15 and the fastest 11, 13, 14: these are taken column by column,
// not from one line. On equal totals the earlier line stays.
void AddLine(TChartBar& bar, const TBenchmarkLineFigures& line) {
  if (line.Failure) return;
  const bool first = bar.Runs == 0;
  if (first || line.Total < bar.Total) {
    bar.Figures = line.Figures;
    bar.Uncertainties = line.Uncertainties;
    bar.Total = line.Total;
    bar.TotalUncertainty = line.TotalUncertainty;
    bar.Precise = line.Precise;
  }
  for (std::size_t k = 0; k < ChartSubBenchmarkCount; ++k) {
    bar.SlowestFigures[k] =
        first ? line.Figures[k] : std::max(bar.SlowestFigures[k], line.Figures[k]);
    bar.FastestFigures[k] =
        first ? line.Figures[k] : std::min(bar.FastestFigures[k], line.Figures[k]);
  }
  bar.SlowestTotal = first ? line.Total : std::max(bar.SlowestTotal, line.Total);
  ++bar.Runs;
  bar.Failed = false;
}

// The reference holds until the next bar is added to the group, so it must be used at once. Failed
// starts as true; the first line with figures clears it.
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

// The spread of the fastest and the slowest line is the largest of any two lines; `fastest` and
// `slowest` pick the figure of a bar.
template <typename TFastest, typename TSlowest>
std::optional<double> GroupSpread(const TChartGroup& group, TFastest fastestOf,
                                  TSlowest slowestOf) {
  int lines = 0;
  double fastest = 0;
  double slowest = 0;
  for (const TChartBar& bar : group.Bars) {
    // A bar without runs holds zeros, which would pass for the fastest line.
    if (bar.Runs == 0) continue;
    fastest = lines == 0 ? fastestOf(bar) : std::min(fastest, fastestOf(bar));
    slowest = lines == 0 ? slowestOf(bar) : std::max(slowest, slowestOf(bar));
    // Runs are counted, not bars, so a single copy measured three times has a spread.
    lines += bar.Runs;
  }
  if (lines < 2) return std::nullopt;
  return Spread(fastest, slowest);
}

void ComputeSpreads(TChartGroup& group) {
  group.Spread = GroupSpread(
      group, [](const TChartBar& bar) { return bar.Total; },
      [](const TChartBar& bar) { return bar.SlowestTotal; });
  for (std::size_t k = 0; k < ChartSubBenchmarkCount; ++k) {
    group.SubBenchmarkSpreads[k] = GroupSpread(
        group, [k](const TChartBar& bar) { return bar.FastestFigures[k]; },
        [k](const TChartBar& bar) { return bar.SlowestFigures[k]; });
  }
}

}  // namespace

std::optional<TBenchmarkLineFigures> ReadBenchmarkLine(std::string_view line,
                                                       char decimalSeparator) {
  const std::vector<std::string_view> fields = Fields(line);
  if (fields.size() < 2) return std::nullopt;
  TBenchmarkLineFigures parsed;
  parsed.Failure = fields[1] == kFailed;
  // A word such as "Passed" in the placement field means another kind of line.
  if (!parsed.Failure && fields[1].size() != 1) return std::nullopt;
  const std::optional<std::vector<TFigure>> figures =
      ReadFigures(fields, decimalSeparator, parsed.Precise);
  // A failure line, too, must carry four readable figures to be accepted.
  if (!figures || figures->size() != kFigureCount) return std::nullopt;
  for (std::size_t k = 0; k < ChartSubBenchmarkCount; ++k) {
    parsed.Figures[k] = (*figures)[k].Value;
    parsed.Uncertainties[k] = (*figures)[k].Uncertainty;
  }
  parsed.Total = figures->back().Value;
  parsed.TotalUncertainty = figures->back().Uncertainty;
  return parsed;
}

std::vector<TChartGroup> BenchmarkChartGroups(const std::vector<std::string>& lines,
                                              char decimalSeparator) {
  std::vector<TChartGroup> groups;
  for (const std::string& line : lines) {
    const std::optional<TBenchmarkLineFigures> parsed = ReadBenchmarkLine(line, decimalSeparator);
    if (!parsed) continue;
    const std::string name = LineName(line);
    const std::string base = BaseOf(name);
    auto group = std::find_if(groups.begin(), groups.end(),
                              [&](const TChartGroup& g) { return g.Base == base; });
    if (group == groups.end()) {
      groups.push_back(TChartGroup{base, {}, std::nullopt, {}});
      // Adding a group may move the others in memory, so the iterator is taken anew.
      group = groups.end() - 1;
    }
    AddLine(BarOf(*group, name), *parsed);
  }
  for (TChartGroup& group : groups) {
    // Copy 0 sorts before 'a', so a name without a letter comes first.
    std::stable_sort(group.Bars.begin(), group.Bars.end(),
                     [](const TChartBar& x, const TChartBar& y) { return x.Copy < y.Copy; });
    ComputeSpreads(group);
  }
  return groups;
}

std::optional<double> SeriesSpread(const TChartGroup& group, int series) {
  return series < 0 ? group.Spread : group.SubBenchmarkSpreads[static_cast<std::size_t>(series)];
}

double LargestChartFigure(const std::vector<TChartGroup>& groups, int series) {
  double largest = 0;
  for (const TChartGroup& group : groups) {
    for (const TChartBar& bar : group.Bars) {
      if (bar.Failed) continue;
      if (series < 0) {
        // A total of 39 with an uncertainty of 0.4 and a slowest run of 39.2 reaches 39.4. Without
        // any figures the result stays 0.
        largest = std::max({largest, bar.SlowestTotal, bar.Total + bar.TotalUncertainty});
        continue;
      }
      const auto k = static_cast<std::size_t>(series);
      largest = std::max({largest, bar.SlowestFigures[k], bar.Figures[k] + bar.Uncertainties[k]});
    }
  }
  return largest;
}
