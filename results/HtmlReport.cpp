/*
 * Builds one HTML page from benchmark and validation runs, as text with inline CSS and SVG.
 * HtmlReport groups the runs by target, writes the tables and totals charts of each target, and
 * ends with a table that compares the last benchmark run of each benchmarked target. Missing
 * numbers travel as NaN and end up as empty cells or absent whiskers. The maps, groups and lookups
 * hold pointers into the caller's vectors, which must stay unchanged during the call.
 */
#include "results/HtmlReport.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>

#include "results/TextEncoding.h"

namespace {

// Texts come from files that anyone may have written: every one is escaped.
std::string Html(const std::string& text) {
  std::string out;
  // The conversion comes first; the bytes of a multi-byte UTF-8 character are 128 or above, so the
  // byte-wise switch cannot split one. Quotes are escaped too because the result also goes into
  // attributes such as data-entry and title.
  for (const char c : Latin1ToUtf8(text)) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string Fixed(double value, int decimals) {
  char text[64];
  // std::to_chars writes a '.' whatever the locale, as SVG coordinates need. A value too long for
  // the buffer, such as 1e100, gives an empty text.
  const auto [end, error] =
      std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
  return error == std::errc{} ? std::string(text, end) : "";
}

// A precise figure with one decimal and its uncertainty; a standard one as the file holds it.
std::string Figure(double value, double uncertainty) {
  if (!std::isfinite(value)) return "";
  if (!std::isfinite(uncertainty)) return NumberText(value);
  return Fixed(value, 1) + " &plusmn; " + Fixed(uncertainty, 1);
}

std::string Percentage(double value, double uncertainty) {
  // Unlike Figure, this rounds to one decimal even without an uncertainty; infinity and NaN give
  // an empty text.
  if (!std::isfinite(value)) return "";
  const std::string shown = Fixed(value, 1);
  return std::isfinite(uncertainty) ? shown + " &plusmn; " + Fixed(uncertainty, 1) : shown;
}

std::string TargetOf(const std::string& target, const std::string& processor) {
  return target.empty() ? processor : target;
}

// The candidate of a placement copy: its name without the placement letter.
std::string CandidateOf(const std::string& name) {
  // "StrToInt32_AB_Pas_24_a" gives "StrToInt32_AB_Pas_24", shared by its copies b, c and d; a name
  // without an underscore is its own candidate.
  const std::size_t underscore = name.rfind('_');
  return underscore == std::string::npos ? name : name.substr(0, underscore);
}

// Both numbers are in percent, 100 being the reference's own total; NaN stands for a ratio or an
// uncertainty that is not known.
struct TRatio {
  double Value;
  double Uncertainty;
};

const TRunEntry* FindEntry(const TBenchmarkRun& run, const std::string& name) {
  for (const TRunEntry& entry : run.Entries) {
    if (entry.Name == name) return &entry;
  }
  return nullptr;
}

// The total in percent of the reference's: measured interleaved in a relative run, otherwise the
// quotient of the two totals of the run.
TRatio RatioToBaseline(const TBenchmarkRun& run, const TRunEntry& entry) {
  constexpr double None = std::numeric_limits<double>::quiet_NaN();
  if (entry.Failed) return {None, None};
  // Index 3 is the total. A relative run already holds percentages, so no lookup of the reference
  // is needed.
  if (run.HasRelative) return {entry.Relative[3], entry.RelativeUncertainties[3]};
  const TRunEntry* baseline = FindEntry(run, ReportBaseline);
  if (baseline == nullptr || baseline->Failed) return {None, None};
  const double ratio = entry.Figures[3] / baseline->Figures[3];
  // Relative errors of a quotient add in quadrature when the two are independent: 50 ± 1.5 over
  // 100 ± 4 has errors 0.03 and 0.04, hence 0.05, and shows as 50.0 ± 2.5. A NaN uncertainty
  // carries through and leaves the percentage without one.
  const double error = std::hypot(entry.Uncertainties[3] / entry.Figures[3],
                                  baseline->Uncertainties[3] / baseline->Figures[3]);
  return {ratio * 100, ratio * 100 * error};
}

const TValidationEntry* FindVerdict(const std::vector<const TValidationRun*>& runs,
                                    const std::string& name) {
  // Searches the runs from the last to the first, so a later validation overrides an earlier one
  // for the same name.
  for (auto run = runs.rbegin(); run != runs.rend(); ++run) {
    for (const TValidationEntry& entry : (*run)->Entries) {
      if (entry.Name == name) return &entry;
    }
  }
  return nullptr;
}

std::string VerdictCell(const TValidationEntry* verdict) {
  // Not validated is kept apart from failed: no verdict leaves the cell blank.
  if (verdict == nullptr) return "<td></td>";
  if (verdict->Passed) return "<td class=\"passed\">Passed</td>";
  return "<td class=\"failed\" title=\"" + Html(verdict->Detail) + "\">Failed</td>";
}

std::string ContextTable(const std::string& source, const std::string& processor,
                         const std::string& date, const std::string& mode,
                         const std::string& noise) {
  std::string html = "<table class=\"context\">";
  const std::pair<const char*, std::string> rows[] = {
      {"File", source}, {"Processor", processor}, {"Date", date}, {"Mode", mode}, {"Noise", noise}};
  for (const auto& [caption, value] : rows) {
    // Validation runs pass an empty mode and noise, and those rows are then left out.
    if (!value.empty())
      html += "<tr><th>" + std::string(caption) + "</th><td>" + Html(value) + "</td></tr>";
  }
  return html + "</table>\n";
}

std::string FiguresTable(const TBenchmarkRun& run,
                         const std::vector<const TValidationRun*>& validations) {
  std::string html =
      "<table class=\"figures\"><thead><tr><th>Entry</th><th>Placement</th><th>SubBench1</th>"
      "<th>SubBench2</th><th>SubBench3</th><th>Total</th><th>% of reference</th>"
      "<th>Validation</th></tr></thead><tbody>\n";
  for (const TRunEntry& entry : run.Entries) {
    html += "<tr data-entry=\"" + Html(entry.Name) + "\"><td>" + Html(entry.Name) + "</td><td>" +
            Html(entry.Placement) + "</td>";
    if (entry.Failed) {
      // Spans the four figures and the percentage so that the verdict stays in its own column; a
      // change in the columns has to change this number.
      html += "<td colspan=\"5\" class=\"failed\">Failed</td>";
    } else {
      for (std::size_t k = 0; k < FigureCount; ++k) {
        html +=
            "<td class=\"number\">" + Figure(entry.Figures[k], entry.Uncertainties[k]) + "</td>";
      }
      const TRatio ratio = RatioToBaseline(run, entry);
      html += "<td class=\"number\">" + Percentage(ratio.Value, ratio.Uncertainty) + "</td>";
    }
    html += VerdictCell(FindVerdict(validations, entry.Name)) + "</tr>\n";
  }
  return html + "</tbody></table>\n";
}

// A step of 1, 2 or 5 times a power of ten that gives about five grid lines up to `top`.
double GridStep(double top) {
  // For a top of 730, rough is 146 and power is 100; 1 * 100 is too small and 2 * 100 fits, so the
  // step is 200. `top` must be above 0 for the logarithm.
  const double rough = top / 5;
  const double power = std::pow(10, std::floor(std::log10(rough)));
  for (const double factor : {1.0, 2.0, 5.0}) {
    if (factor * power >= rough) return factor * power;
  }
  // Reached when rough lies above 5 * power: a rough of 700 gives 1000.
  return 10 * power;
}

constexpr const char* PlacementColours[] = {"#4e79a7", "#f28e2b", "#59a14f", "#b07aa1", "#9c755f"};

std::string PlacementColour(const std::string& name) {
  // An empty name has no last character to read; 'e' leads to the fifth colour, as does any ending
  // outside a to d.
  const char letter = name.empty() ? 'e' : name.back();
  return PlacementColours[letter >= 'a' && letter <= 'd' ? letter - 'a' : 4];
}

// The totals: a group per candidate, a bar per placement copy, each interval as a whisker.
std::string TotalsChart(const TBenchmarkRun& run) {
  constexpr double Bar = 12, BarGap = 2, GroupGap = 16, Left = 56, Top = 16, Plot = 260,
                   Bottom = 150;
  std::vector<std::vector<const TRunEntry*>> groups;
  double top = 0;
  for (const TRunEntry& entry : run.Entries) {
    // Compares with the previous group only, so copies share a group when they stand next to each
    // other in the run.
    if (groups.empty() || CandidateOf(groups.back().front()->Name) != CandidateOf(entry.Name)) {
      groups.emplace_back();
    }
    groups.back().push_back(&entry);
    if (!entry.Failed && std::isfinite(entry.Figures[3])) {
      // The interval's upper end counts too, so that the tallest whisker stays inside the plot.
      const double u = std::isfinite(entry.Uncertainties[3]) ? entry.Uncertainties[3] : 0;
      top = std::max(top, entry.Figures[3] + u);
    }
  }
  // Without a total above 0 there is nothing to scale by, and GridStep needs a positive value.
  if (top <= 0) return "";
  const double step = GridStep(top);
  // Raised to a whole number of steps so that the highest grid line is the plot's upper edge: 730
  // with a step of 200 gives 800.
  top = std::ceil(top / step) * step;
  double width = Left + GroupGap;
  // Has to advance just as the drawing loop does: two groups of four bars give 72 + 2 * (4 * 14 +
  // 16) = 216.
  for (const auto& group : groups) width += group.size() * (Bar + BarGap) + GroupGap;
  // SVG's y grows downwards, so 0 maps to 276 at the bottom of the plot and `top` to 16.
  const auto y = [&](double value) { return Top + Plot * (1 - value / top); };

  std::string svg = "<svg class=\"chart\" xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
                    Fixed(width, 0) + "\" height=\"" + Fixed(Top + Plot + Bottom, 0) +
                    "\" role=\"img\" aria-label=\"Totals, lower is faster\">\n";
  // The half step of tolerance keeps the topmost line when repeated addition overshoots `top` by a
  // rounding error.
  for (double line = 0; line <= top + step / 2; line += step) {
    svg += "<line class=\"grid\" x1=\"" + Fixed(Left, 0) + "\" x2=\"" + Fixed(width, 0) +
           "\" y1=\"" + Fixed(y(line), 1) + "\" y2=\"" + Fixed(y(line), 1) +
           "\"/><text class=\"axis\" x=\"" + Fixed(Left - 6, 0) + "\" y=\"" +
           Fixed(y(line) + 4, 1) + "\">" + NumberText(line) + "</text>\n";
  }
  double x = Left + GroupGap;
  for (const auto& group : groups) {
    const double groupStart = x;
    for (const TRunEntry* entry : group) {
      if (!entry->Failed && std::isfinite(entry->Figures[3])) {
        const double total = entry->Figures[3];
        svg += "<rect class=\"bar\" data-entry=\"" + Html(entry->Name) + "\" x=\"" + Fixed(x, 1) +
               "\" y=\"" + Fixed(y(total), 1) + "\" width=\"" + Fixed(Bar, 0) + "\" height=\"" +
               Fixed(Plot * total / top, 1) + "\" fill=\"" + PlacementColour(entry->Name) +
               "\"><title>" + Html(entry->Name) + ": " + Figure(total, entry->Uncertainties[3]) +
               "</title></rect>\n";
        if (std::isfinite(entry->Uncertainties[3]) && entry->Uncertainties[3] > 0) {
          const double middle = x + Bar / 2, u = entry->Uncertainties[3];
          // One stroke from the lower to the upper end, then a cap 6 wide at each end, starting 3
          // left of the middle.
          svg += "<path class=\"whisker\" d=\"M" + Fixed(middle, 1) + " " + Fixed(y(total - u), 1) +
                 "V" + Fixed(y(total + u), 1) + "M" + Fixed(middle - 3, 1) + " " +
                 Fixed(y(total + u), 1) + "h6M" + Fixed(middle - 3, 1) + " " +
                 Fixed(y(total - u), 1) + "h6\"/>\n";
        }
      } else {
        // A failed entry keeps its slot with a cross, so its neighbours stay in place and the
        // width still fits.
        svg += "<text class=\"failed\" x=\"" + Fixed(x + Bar / 2, 1) + "\" y=\"" +
               Fixed(Top + Plot - 4, 1) + "\">&#215;</text>\n";
      }
      x += Bar + BarGap;
    }
    // x already stands past the last bar's gap, so the gap is taken off: four bars from 72 leave x
    // at 128, and the label sits at (72 + 126) / 2 = 99.
    const double labelX = (groupStart + x - BarGap) / 2, labelY = Top + Plot + 10;
    svg += "<text class=\"label\" transform=\"rotate(-60 " + Fixed(labelX, 1) + " " +
           Fixed(labelY, 1) + ")\" x=\"" + Fixed(labelX, 1) + "\" y=\"" + Fixed(labelY, 1) + "\">" +
           Html(CandidateOf(group.front()->Name)) + "</text>\n";
    x += GroupGap;
  }
  return svg + "</svg>\n";
}

std::string ValidationTable(const TValidationRun& run) {
  std::string html =
      "<table class=\"figures\"><thead><tr><th>Entry</th><th>Placement</th>"
      "<th>Validation</th></tr></thead><tbody>\n";
  for (const TValidationEntry& entry : run.Entries) {
    html += "<tr data-entry=\"" + Html(entry.Name) + "\"><td>" + Html(entry.Name) + "</td><td>" +
            Html(entry.Placement) + "</td>" + VerdictCell(&entry) + "</tr>\n";
  }
  return html + "</tbody></table>\n";
}

// Every entry of the last benchmark run of each target, its total in percent of the reference's.
std::string CrossTargetTable(const std::vector<std::string>& targets,
                             const std::map<std::string, const TBenchmarkRun*>& lastRun) {
  std::vector<std::string> names;
  for (const std::string& target : targets) {
    // Names keep the order of first appearance; at() throws unless lastRun holds a run for each
    // target passed in.
    for (const TRunEntry& entry : lastRun.at(target)->Entries) {
      if (std::find(names.begin(), names.end(), entry.Name) == names.end())
        names.push_back(entry.Name);
    }
  }
  std::string html = "<table class=\"cross\"><thead><tr><th>Entry</th>";
  for (const std::string& target : targets) html += "<th>" + Html(target) + "</th>";
  html += "</tr></thead><tbody>\n";
  for (const std::string& name : names) {
    html += "<tr data-entry=\"" + Html(name) + "\"><td>" + Html(name) + "</td>";
    for (const std::string& target : targets) {
      const TBenchmarkRun& run = *lastRun.at(target);
      const TRunEntry* entry = FindEntry(run, name);
      if (entry == nullptr) {
        html += "<td></td>";
      } else if (entry->Failed) {
        html += "<td class=\"failed\">Failed</td>";
      } else {
        // Each column is relative to the reference in that target's own run, which lets different
        // processors be compared.
        const TRatio ratio = RatioToBaseline(run, *entry);
        html += "<td class=\"number\">" + Percentage(ratio.Value, ratio.Uncertainty) + "</td>";
      }
    }
    html += "</tr>\n";
  }
  return html + "</tbody></table>\n";
}

constexpr const char* Style =
    "body{font-family:sans-serif;margin:1.5em;color:#222}"
    "h1{font-size:1.4em}h2{font-size:1.2em;border-bottom:1px solid #ccc;margin-top:2em}"
    "h3{font-size:1em}table{border-collapse:collapse;margin:0.5em 0 1em}"
    "th,td{border:1px solid #ccc;padding:2px 8px;text-align:left}"
    "td.number{text-align:right;font-variant-numeric:tabular-nums}"
    "td.passed{color:#1a7f37}td.failed,text.failed{color:#c62828;fill:#c62828}"
    "table.context th{background:#f4f4f4}"
    "svg .grid{stroke:#ddd}svg .axis{font-size:11px;text-anchor:end;fill:#555}"
    "svg .label{font-size:11px;text-anchor:end}svg .whisker{stroke:#222;fill:none}"
    "svg text.failed{font-size:12px;text-anchor:middle}"
    ".legend span{display:inline-block;width:0.9em;height:0.9em;margin:0 0.3em 0 1em}";

std::string Legend() {
  std::string html = "<p class=\"legend\">Placement copy:";
  // Covers the letters a to d in the order in which PlacementColour maps them; the fifth colour is
  // not listed.
  for (int letter = 0; letter < 4; ++letter) {
    html += "<span style=\"background:" + std::string(PlacementColours[letter]) + "\"></span>" +
            static_cast<char>('a' + letter);
  }
  return html + " &mdash; totals, lower is faster; whiskers: 95 % intervals</p>\n";
}

}  // namespace

std::string HtmlReport(const std::vector<TBenchmarkRun>& benchmarks,
                       const std::vector<TValidationRun>& validations) {
  std::vector<std::string> targets;
  std::map<std::string, std::vector<const TBenchmarkRun*>> benchmarksOf;
  std::map<std::string, std::vector<const TValidationRun*>> validationsOf;
  const auto addTarget = [&](const std::string& target) {
    if (std::find(targets.begin(), targets.end(), target) == targets.end())
      targets.push_back(target);
  };
  // Benchmarks are read first, so their targets come before those known only from validation.
  for (const TBenchmarkRun& run : benchmarks) {
    const std::string target = TargetOf(run.Target, run.Processor);
    addTarget(target);
    benchmarksOf[target].push_back(&run);
  }
  for (const TValidationRun& run : validations) {
    const std::string target = TargetOf(run.Target, run.Processor);
    addTarget(target);
    validationsOf[target].push_back(&run);
  }

  std::string html =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<title>StrToInt32 results</title>\n<style>" +
      std::string(Style) + "</style>\n</head>\n<body>\n<h1>StrToInt32 results</h1>\n<p>" +
      std::to_string(benchmarks.size()) + " benchmark and " + std::to_string(validations.size()) +
      " validation runs on " + std::to_string(targets.size()) +
      " targets. Figures are times in the tool's unit: lower is faster.</p>\n";
  std::map<std::string, const TBenchmarkRun*> lastRun;
  std::vector<std::string> benchmarkTargets;
  for (const std::string& target : targets) {
    html += "<section class=\"target\">\n<h2>Target " + Html(target) + "</h2>\n";
    // operator[] adds an empty list for a target without validation runs, so its verdict cells
    // stay blank.
    const std::vector<const TValidationRun*>& verdicts = validationsOf[target];
    for (const TBenchmarkRun* run : benchmarksOf[target]) {
      html += "<h3>Benchmark: " + Html(run->Source) + "</h3>\n" +
              ContextTable(run->Source, run->Processor, run->Date,
                           run->Mode + (run->HasRelative ? ", relative to the reference" : ""),
                           run->NoiseText) +
              FiguresTable(*run, verdicts) + Legend() + TotalsChart(*run);
      // Overwritten by each run, so the last one in the given order remains for the cross-target
      // table.
      lastRun[target] = run;
    }
    // A benchmarked target already shows its verdicts in the figures table; separate validation
    // tables appear only where no benchmark exists.
    if (lastRun.count(target)) {
      benchmarkTargets.push_back(target);
    } else {
      for (const TValidationRun* run : verdicts) {
        html += "<h3>Validation: " + Html(run->Source) + "</h3>\n" +
                ContextTable(run->Source, run->Processor, run->Date, "", "") +
                ValidationTable(*run);
      }
    }
    html += "</section>\n";
  }
  if (!benchmarkTargets.empty()) {
    html += "<section class=\"cross-target\">\n<h2>Totals in percent of " +
            std::string(ReportBaseline) + " across targets</h2>\n" +
            CrossTargetTable(benchmarkTargets, lastRun) + "</section>\n";
  }
  return html + "</body>\n</html>\n";
}
