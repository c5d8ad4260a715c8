/*
 * Works out where the report's columns start and keeps a row of labels above them. ReportColumns
 * takes the designed tab stops or, when a line carries uncertainties, widths measured from the
 * text itself. TReportColumnLabels turns the resulting columns into child labels and shifts them
 * against the scroll offset. It draws them in ColumnLabelFont, so the label metrics given to
 * ReportColumns should belong to that font.
 */
#include "app/ReportColumns.h"

#include <QLabel>
#include <algorithm>
#include <string_view>

#include "app/BenchmarkChart.h"

namespace {

// The designed columns of the standard lines: label and tab stop in points.
struct TDesignedColumn {
  const char* Label;
  double TabStopPoints;
};
constexpr TDesignedColumn kStandardColumns[] = {
    {"Function Name", 0}, {"Align", 120},     {"SubBench1", 155},
    {"SubBench2", 200},   {"SubBench3", 245}, {"Bench", 300},
};
// The precise line's fields: name, digit, three figures with their uncertainty, the total's
// uncertainty, the total.
constexpr const char* kPreciseLabels[] = {"Function Name", "Align",   "SubBench1", "SubBench2",
                                          "SubBench3",     "+-Bench", "Bench"};
constexpr std::size_t kPreciseColumnCount = std::size(kPreciseLabels);
constexpr int kLabelHeightMargin = 3;

bool AnyPreciseLine(const std::vector<std::string>& lines, char decimalSeparator) {
  // One precise line is enough to switch the whole report to measured columns; a line that
  // ReadBenchmarkLine cannot read does not count.
  return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
    const std::optional<TBenchmarkLineFigures> figures = ReadBenchmarkLine(line, decimalSeparator);
    return figures && figures->Precise;
  });
}

std::vector<TReportColumn> StandardColumns(qreal dpi) {
  std::vector<TReportColumn> columns;
  // A point is 1/72 inch, so the stop at 120 points falls on pixel 160 at 96 dpi.
  for (const TDesignedColumn& column : kStandardColumns)
    columns.push_back({column.Label, qRound(column.TabStopPoints * dpi / 72.0)});
  return columns;
}

std::vector<TReportColumn> PreciseColumns(const std::vector<std::string>& lines,
                                          const QFontMetrics& metrics,
                                          const QFontMetrics& labelMetrics) {
  std::vector<int> widths;
  // Starting from the label widths keeps a column at least as wide as its label, even when no line
  // has a field for it.
  for (const char* label : kPreciseLabels) widths.push_back(labelMetrics.horizontalAdvance(label));
  for (const std::string& line : lines) {
    std::string_view rest = line;
    for (std::size_t k = 0; k < kPreciseColumnCount; ++k) {
      const std::size_t tab = rest.find('\t');
      const std::string_view field = rest.substr(0, tab);
      widths[k] = std::max(widths[k], metrics.horizontalAdvance(QString::fromLatin1(
                                          field.data(), qsizetype(field.size()))));
      // A line with fewer than seven fields widens just the columns it reaches; fields after the
      // seventh are not measured.
      if (tab == std::string_view::npos) break;
      rest.remove_prefix(tab + 1);
    }
  }
  // Tight enough that a full precise line fits the report at the window's designed size.
  const int gap = metrics.horizontalAdvance(' ') * 3 / 2;
  std::vector<TReportColumn> columns;
  int left = 0;
  for (std::size_t k = 0; k < kPreciseColumnCount; ++k) {
    columns.push_back({kPreciseLabels[k], left});
    // Widths 80 and 30 with a gap of 6 put the first three columns at 0, 86 and 122.
    left += widths[k] + gap;
  }
  return columns;
}

}  // namespace

std::vector<TReportColumn> ReportColumns(const std::vector<std::string>& lines,
                                         const QFontMetrics& metrics,
                                         const QFontMetrics& labelMetrics, qreal dpi,
                                         char decimalSeparator) {
  return AnyPreciseLine(lines, decimalSeparator) ? PreciseColumns(lines, metrics, labelMetrics)
                                                 : StandardColumns(dpi);
}

QFont ColumnLabelFont(const QFont& reportFont) {
  QFont font = reportFont;
  font.setStretch(QFont::Condensed);
  return font;
}

TReportColumnLabels::TReportColumnLabels(int textLeft, QWidget* parent)
    : QWidget(parent), textLeft_(textLeft) {}

void TReportColumnLabels::SetColumns(const std::vector<TReportColumn>& columns) {
  // The same columns again leave the label widgets as they are, so repeated calls with an
  // unchanged layout cost no rebuilding.
  if (columns.size() == columns_.size() &&
      std::equal(columns.begin(), columns.end(), columns_.begin(),
                 [](const TReportColumn& x, const TReportColumn& y) {
                   return x.Label == y.Label && x.Left == y.Left;
                 })) {
    return;
  }
  columns_ = columns;
  // Deleting a label also takes it out of this widget's children, so Qt does not delete it a
  // second time.
  for (QLabel* label : labels_) delete label;
  labels_.clear();
  const QFont labelFont = ColumnLabelFont(font());
  int height = 0;
  for (const TReportColumn& column : columns_) {
    auto* label = new QLabel(column.Label, this);
    label->setFont(labelFont);
    // A child added to a parent that is already visible stays hidden until it is shown.
    label->show();
    labels_.push_back(label);
    height = std::max(height, label->sizeHint().height());
  }
  setFixedHeight(height + kLabelHeightMargin);
  // Comes after the loop because PlaceLabels indexes columns_ by the positions of labels_, so both
  // must have the same length.
  PlaceLabels();
}

void TReportColumnLabels::SetOffset(int offset) {
  offset_ = offset;
  PlaceLabels();
}

void TReportColumnLabels::PlaceLabels() {
  // With the text at 4, a column at 160 and a scroll offset of 50, the label moves to x = 114; a
  // column scrolled out to the left gets a negative x.
  for (std::size_t k = 0; k < labels_.size(); ++k)
    labels_[k]->move(textLeft_ + columns_[k].Left - offset_, 1);
}
