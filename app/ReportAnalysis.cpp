/*
 * Reads the report's text lines back as data and puts what it finds into the window's edit fields.
 * Helpers from the line-field header cut name, base, placement and total out of a line; nested
 * loops then compare pairs of lines for the largest spread or for two copies at the same
 * placement. The button handlers combine such steps and change the shared TReport::Lines, so the
 * order of steps within them matters. The spread searches repaint whenever they store a new pair,
 * so the fields follow the search while it runs.
 */
#include "app/ReportAnalysis.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "candidates/SysUtils.h"

namespace {

constexpr char kTab = '\t';
// A placement copy's name ends in one of these letters.
constexpr std::string_view kPlacementLetters = "abcd";
// Align Check keeps the placements of at most this many lines per candidate.
constexpr int kPlacementSlots = 4;

// The test for an empty name comes first because back() needs at least one character. An ordinary
// name may end in one of these letters too, so ComputeAlignSpread also requires equal bases.
bool IsPlacementCopy(const std::string& name) {
  return !name.empty() && kPlacementLetters.find(name.back()) != std::string_view::npos;
}

// A failure line carries "Failed" where the other lines carry their one-character placement.
bool HoldsPlacement(std::string_view line) {
  // One character after the first tab must be followed by another tab or by the line's end.
  // "F_a\t3" passes by its length; "F_a\tFailed" does not, because an "a" stands two places after
  // the tab.
  const std::size_t tab = line.find(kTab);
  if (tab == std::string_view::npos || tab + 1 >= line.size()) return false;
  return tab + 2 == line.size() || line[tab + 2] == kTab;
}

// Align Check groups the lines by the base when the line holds a "_", by the whole name otherwise.
std::string CheckBase(std::string_view line) {
  return CharPos('_', line) > 0 ? LineBase(line) : LineName(line);
}

void SetSpreadColour(TMainFormView& view, double spread) {
  view.SetEditColour(TFormEdit::MaxSpreadBenchPercentage, SpreadColour(spread));
}

// Adds one unit in the last place of a string of decimal digits.
void IncrementDigits(std::string& digits) {
  // Carries leftwards through the nines: "129" becomes "130", while "999" becomes "000" and then
  // gets a leading 1.
  for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
    if (*it != '9') {
      ++*it;
      return;
    }
    *it = '0';
  }
  digits.insert(digits.begin(), '1');
}

// `magnitude` in tenths, from its 9 significant digits, as a string of decimal digits.
std::string TenthsOfNineDigits(double magnitude) {
  // 12.3456789 gives the digits 123456789 and exponent 1, so shift is -6, six digits are dropped
  // and "123" stays, read as 12.3. For 99.95 "999" stays, and the first dropped digit, a 5,
  // carries it to "1000", read as 100.0.
  constexpr int kSignificantDigits = 9;
  char buffer[32];
  // d.dddddddde±x, independent of the locale.
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, magnitude,
                                 std::chars_format::scientific, kSignificantDigits - 1)
                       .ptr;
  const std::string_view text(buffer, static_cast<std::size_t>(end - buffer));
  const std::size_t e = text.find('e');
  const std::string digits = std::string(text.substr(0, 1)) + std::string(text.substr(2, e - 2));
  const int exponent = std::atoi(std::string(text.substr(e + 1)).c_str());
  // The digits stand for digits * 10^(exponent - 8); in tenths that is 10^(exponent - 7).
  const int shift = exponent - (kSignificantDigits - 2);
  if (shift >= 0) return digits + std::string(static_cast<std::size_t>(shift), '0');
  const int dropped = -shift;
  // With ten or more digits dropped the value is below 0.01 and rounds to nothing. With nine
  // dropped no digit is kept, yet the first one still decides the rounding: 0.05 gives "1" and
  // 0.04 gives "0".
  if (dropped > kSignificantDigits) return "0";
  std::string tenths = digits.substr(0, static_cast<std::size_t>(kSignificantDigits - dropped));
  if (tenths.empty()) tenths = "0";
  if (digits[static_cast<std::size_t>(kSignificantDigits - dropped)] >= '5')
    IncrementDigits(tenths);
  return tenths;
}

}  // namespace

// Hands over the lines first, so that the paint that follows draws the current ones.
void TReport::Repaint() {
  Show();
  View.Repaint();
}

TEditColour SpreadColour(double spread) {
  if (spread > 3.0) return TEditColour::Red;
  if (spread > 1.0) return TEditColour::Yellow;
  return TEditColour::Green;
}

std::string FormatPercentage(double value, char decimalSeparator) {
  const std::string tenths = TenthsOfNineDigits(std::fabs(value));
  // A single digit, as for 0.1, leaves nothing before the separator, so a zero is put there.
  std::string integerPart = tenths.substr(0, tenths.size() - 1);
  if (integerPart.empty()) integerPart = "0";
  // The sign depends on the rounded digits, so -0.04 is written as a plain zero without a minus.
  const bool negative = value < 0 && tenths.find_first_not_of('0') != std::string::npos;
  return (negative ? "-" : "") + integerPart + decimalSeparator + tenths.back();
}

void SortReportByTotal(TReport& report) {
  std::vector<std::string>& lines = report.Lines;
  bool exchanged = true;
  // Passes repeat until one makes no exchange. The comparison must stay strict: if equal totals
  // were exchanged too, two equal neighbours would swap in each pass and the loop would not end.
  while (exchanged) {
    exchanged = false;
    const std::size_t n = lines.size();
    for (std::size_t i = 0; i + 1 < n; ++i) {
      const double x = TextToFloat(TextAfterLastTab(lines[i]), report.DecimalSeparator);
      const double y = TextToFloat(TextAfterLastTab(lines[i + 1]), report.DecimalSeparator);
      if (y < x) {
        std::swap(lines[i], lines[i + 1]);
        exchanged = true;
      }
    }
  }
}

void ComputeSpread(TReport& report) {
  // With fewer than two lines the fields keep what they show; clearing starts after this test.
  if (report.Count() < 2) return;
  TMainFormView& view = report.View;
  for (const TFormEdit edit : {TFormEdit::SpreadBench1, TFormEdit::SpreadBench2,
                               TFormEdit::FunctionName, TFormEdit::MaxSpreadBenchPercentage}) {
    view.SetEditText(edit, "");
  }
  view.SetEditColour(TFormEdit::MaxSpreadBenchPercentage, TEditColour::InfoBackground);
  double max = 0;
  const std::vector<std::string>& lines = report.Lines;
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    for (std::size_t j = i + 1; j < lines.size(); ++j) {
      const std::string name = LineName(lines[i]);
      if (name != LineName(lines[j])) continue;
      const std::optional<double> spread = Spread(LineValue(lines[i], report.DecimalSeparator),
                                                  LineValue(lines[j], report.DecimalSeparator));
      // An equal spread replaces the earlier one, so the last of several equal pairs is shown, and
      // a spread of 0 still fills the fields while max is 0.
      if (!spread || *spread < max) continue;
      max = *spread;
      view.SetEditText(TFormEdit::SpreadBench1, TotalText(lines[i]));
      view.SetEditText(TFormEdit::SpreadBench2, TotalText(lines[j]));
      view.SetEditText(TFormEdit::MaxSpreadBenchPercentage,
                       FormatPercentage(max, report.DecimalSeparator));
      view.SetEditText(TFormEdit::FunctionName, name);
      SetSpreadColour(view, max);
      report.Repaint();
    }
  }
}

void ComputeAlignSpread(TReport& report) {
  if (report.Count() < 2) return;
  TMainFormView& view = report.View;
  for (const TFormEdit edit : {TFormEdit::AlignSpreadBench1, TFormEdit::AlignSpreadBench2,
                               TFormEdit::AlignMaxSpreadBenchPercentage,
                               TFormEdit::AlignFunctionName1, TFormEdit::AlignFunctionName2}) {
    view.SetEditText(edit, "");
  }
  double max = 0;
  const std::vector<std::string>& lines = report.Lines;
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    for (std::size_t j = i + 1; j < lines.size(); ++j) {
      const std::string name1 = LineName(lines[i]);
      const std::string name2 = LineName(lines[j]);
      if (LineBase(lines[i]) != LineBase(lines[j]) || !IsPlacementCopy(name1) ||
          !IsPlacementCopy(name2)) {
        continue;
      }
      const std::optional<double> spread = Spread(LineValue(lines[i], report.DecimalSeparator),
                                                  LineValue(lines[j], report.DecimalSeparator));
      // Unlike in ComputeSpread, the first of several equal pairs stays, and a spread of 0 fills
      // nothing, so the fields remain blank when no pair differs.
      if (!spread || *spread <= max) continue;
      max = *spread;
      view.SetEditText(TFormEdit::AlignSpreadBench1, TotalText(lines[i]));
      view.SetEditText(TFormEdit::AlignSpreadBench2, TotalText(lines[j]));
      view.SetEditText(TFormEdit::AlignMaxSpreadBenchPercentage,
                       FormatPercentage(max, report.DecimalSeparator));
      view.SetEditText(TFormEdit::AlignFunctionName1, name1);
      view.SetEditText(TFormEdit::AlignFunctionName2, name2);
      report.Repaint();
    }
  }
}

void RemoveDuplicateLines(TReport& report) {
  std::vector<std::string>& lines = report.Lines;
  if (lines.size() < 2) return;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string name = LineName(lines[i]);
    std::size_t j = i + 1;
    // After an erase the next line slides into position j, so j advances only when nothing was
    // removed. A, B, A, A loses the line at index 2 twice and ends as A, B.
    while (j < lines.size()) {
      if (LineName(lines[j]) == name) {
        lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(j));
      } else {
        ++j;
      }
    }
  }
}

void CleanButtonClick(TReport& report) {
  // Names are unique after this call, so ComputeSpread finds no pair to compare and, with two or
  // more lines left, just blanks its fields.
  RemoveDuplicateLines(report);
  ComputeSpread(report);
}

void AlignCheckButtonClick(TReport& report, TFunctionSelection& selection) {
  TMainFormView& view = report.View;
  view.SetEditText(TFormEdit::AlignCheck, "");
  // Green is the result unless the search below meets a clash and turns the field red.
  view.SetEditColour(TFormEdit::AlignCheck, TEditColour::Green);
  report.Repaint();
  // The entry is selected before its name and digit are read. The last entry stays selected
  // afterwards.
  for (int entry = 0; entry < selection.Count(); ++entry) {
    selection.SetItemIndex(entry);
    report.Add(selection.SelectedText() + kTab + PlacementDigit());
  }
  const std::vector<std::string>& lines = report.Lines;
  // Each line with a placement opens a table of its own and fills it from the lines after it, so
  // lines that found no room in an earlier table are still compared with their successors.
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (!HoldsPlacement(lines[i])) continue;
    const std::string base = CheckBase(lines[i]);
    std::array<std::string, kPlacementSlots> slots{PlacementField(lines[i])};
    std::array<std::string, kPlacementSlots> names{LineName(lines[i])};
    int filled = 1;
    for (std::size_t j = i + 1; j < lines.size() && filled < kPlacementSlots; ++j) {
      if (!HoldsPlacement(lines[j]) || CheckBase(lines[j]) != base) continue;
      // Another line of a copy already in the table is the same placement again, not a
      // second copy at that placement.
      const std::string name = LineName(lines[j]);
      if (std::find(names.begin(), names.begin() + filled, name) != names.begin() + filled)
        continue;
      names[static_cast<std::size_t>(filled)] = name;
      slots[static_cast<std::size_t>(filled++)] = PlacementField(lines[j]);
    }
    for (int a = 0; a < kPlacementSlots; ++a) {
      for (int b = a + 1; b < kPlacementSlots; ++b) {
        const std::string& first = slots[static_cast<std::size_t>(a)];
        // Unused slots are empty strings and have to be skipped, or two of them would count as a
        // clash. Slots "3", "5", "3" clash at 0 and 2; the first clash ends the whole check with
        // its base shown.
        if (!first.empty() && first == slots[static_cast<std::size_t>(b)]) {
          view.SetEditText(TFormEdit::AlignCheck, base);
          view.SetEditColour(TFormEdit::AlignCheck, TEditColour::Red);
          return;
        }
      }
    }
  }
}
