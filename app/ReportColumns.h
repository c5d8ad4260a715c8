#pragma once

#include <QFontMetrics>
#include <QString>
#include <QWidget>
#include <string>
#include <vector>

class QLabel;

// One column of the report: its label and where it starts, in pixels from the left of the text.
struct TReportColumn {
  QString Label;
  int Left = 0;
};

// The columns of `lines` for a font with `metrics` (and labels with `labelMetrics`) on a device of
// `dpi` dots per inch: the designed tab stops for the standard lines; for precise lines (whose
// figures carry uncertainties, and whose total follows its own uncertainty) columns as wide as
// their widest field or label, so that every field has a label and the total is not pushed out of
// sight.
std::vector<TReportColumn> ReportColumns(const std::vector<std::string>& lines,
                                         const QFontMetrics& metrics,
                                         const QFontMetrics& labelMetrics, qreal dpi,
                                         char decimalSeparator);

// The font of the labels over the report's columns: the columns are narrower than their labels in
// most fonts, and a condensed face keeps them apart.
QFont ColumnLabelFont(const QFont& reportFont);

// The labels over the columns of a report, each over its column's start, moved with the report's
// sideways scroll.
class TReportColumnLabels : public QWidget {
 public:
  // `textLeft`: where the report's text starts within this widget.
  TReportColumnLabels(int textLeft, QWidget* parent = nullptr);

  void SetColumns(const std::vector<TReportColumn>& columns);
  const std::vector<TReportColumn>& Columns() const { return columns_; }
  // The report's horizontal scroll position.
  void SetOffset(int offset);

 private:
  void PlaceLabels();

  int textLeft_;
  int offset_ = 0;
  std::vector<TReportColumn> columns_;
  std::vector<QLabel*> labels_;
};
