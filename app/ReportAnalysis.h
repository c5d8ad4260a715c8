#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/MainFormView.h"
#include "benchmark/ReportLineFields.h"
#include "registry/FunctionRegistry.h"

// The report: its lines, which are both what the window shows and the data that the analysis
// re-reads as text, and the window that shows them and the analysis fields.
class TReport {
 public:
  TReport(TMainFormView& view, char decimalSeparator)
      : View(view), DecimalSeparator(decimalSeparator) {}

  std::vector<std::string> Lines;
  TMainFormView& View;
  // The user's decimal separator, used to read and write numbers.
  char DecimalSeparator;

  int Count() const { return static_cast<int>(Lines.size()); }
  void Add(std::string line) { Lines.push_back(std::move(line)); }
  void Clear() { Lines.clear(); }
  // Hands the current lines to the window.
  void Show() { View.ShowReport(Lines); }
  // Shows the current lines and paints the window now.
  void Repaint();
};

// The grade of a spread in percent: green up to 1 %, yellow above it up to 3 %, red above 3 %.
TEditColour SpreadColour(double spread);

// `value` in fixed-point notation with one decimal, as a precision-9 formatter writes it: rounded
// to 9 significant digits first, then to one decimal with halves away from zero.
std::string FormatPercentage(double value, char decimalSeparator);

// Bubble-sorts the lines ascending by the whole text after their last TAB, keeping the order of
// equal totals. A text that is not a number raises EConvertError; the exchanges made so far stay.
void SortReportByTotal(TReport& report);
// The largest spread between two lines of the same name, into the four spread fields.
void ComputeSpread(TReport& report);
// The largest spread between lines of placement copies of one candidate, into the five alignment
// fields.
void ComputeAlignSpread(TReport& report);
// Keeps the first line of each name and deletes every later one.
void RemoveDuplicateLines(TReport& report);

void CleanButtonClick(TReport& report);
// Appends the placement digit of every entry, then checks that no two copies of one candidate share
// one.
void AlignCheckButtonClick(TReport& report, TFunctionSelection& selection);
