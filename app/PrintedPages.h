#pragma once

#include <QFont>
#include <QPainter>
#include <QRect>
#include <QStringList>
#include <cstddef>
#include <string>
#include <vector>

class QPagedPaintDevice;
class TBenchmarkChartView;

// The printed report on a paged device's pages: lines of text, lines in columns and the parts of
// charts, none of them split at a page break or drawn into the margins; each page ends with the
// document's name and its number.
class TPrintedPages {
 public:
  // What went on one page: the texts in the order printed, and for each part of a chart where it
  // went and which of its groups it holds.
  struct TChartPart {
    QRect Area;
    std::size_t FirstGroup = 0;
    std::size_t EndGroup = 0;
  };
  struct TPage {
    QStringList Texts;
    std::vector<TChartPart> ChartParts;
  };

  TPrintedPages(QPagedPaintDevice& device, const QFont& font, const QString& documentName);

  void AddTitle(const QString& title);
  // A paragraph, wrapped at the page's width.
  void AddParagraph(const QString& text);
  void AddSpace();
  // `lines` under the labels of their columns, each field at its column's start.
  void AddColumns(const std::vector<std::string>& lines, char decimalSeparator);
  void StartNewPage();
  // The chart's legend and scale, then as many of its groups as fit, page after page, each part
  // drawn `width` screen pixels wide across the page.
  void AddChart(const TBenchmarkChartView& chart, int width);
  void Finish();

  // Where the pages' text and charts go, the footer excepted.
  const QRect& Body() const { return body_; }
  const std::vector<TPage>& Pages() const { return pages_; }

 private:
  void AddFields(const QStringList& fields, const std::vector<int>& lefts);
  void MakeRoom(int height);
  void DrawFooter();

  QPagedPaintDevice& device_;
  QPainter painter_;
  QString documentName_;
  QRect body_;
  int footerHeight_ = 0;
  int y_ = 0;
  std::vector<TPage> pages_;
};
