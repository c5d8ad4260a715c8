/*
 * Lays out titles, paragraphs, tab-separated columns and chart images from top to bottom on a
 * paged paint device. The adding methods share the vertical position y_, and what they draw is
 * recorded in the last entry of pages_. A page gets its footer only when it is left, so Finish
 * must be the last call: it completes the last page and ends the painter.
 */
#include "app/PrintedPages.h"

#include <QPagedPaintDevice>
#include <QtMath>
#include <algorithm>

#include "app/BenchmarkChartUnit.h"
#include "app/ReportColumns.h"

namespace {

// Charts are drawn at three times the screen's pixels, sharp enough on paper.
constexpr qreal kChartResolution = 3;
constexpr qreal kTitleScale = 1.5;

// Report lines are ASCII; any other byte of the engine's 8-bit texts keeps its code.
QString FromEngineText(const std::string& text) {
  return QString::fromLatin1(text.data(), qsizetype(text.size()));
}

}  // namespace

TPrintedPages::TPrintedPages(QPagedPaintDevice& device, const QFont& font,
                             const QString& documentName)
    : device_(device), painter_(&device), documentName_(documentName), pages_(1) {
  painter_.setFont(font);
  const QRect paint = device.pageLayout().paintRectPixels(device.logicalDpiX());
  footerHeight_ = 2 * painter_.fontMetrics().height();
  // With a font height of 20, a paint area 1000 high keeps 40 for the footer and leaves 960 for
  // the body.
  body_ = QRect(0, 0, paint.width(), paint.height() - footerHeight_);
}

void TPrintedPages::AddTitle(const QString& title) {
  const QFont font = painter_.font();
  QFont bold = font;
  bold.setBold(true);
  bold.setPointSizeF(font.pointSizeF() * kTitleScale);
  painter_.setFont(bold);
  AddParagraph(title);
  // Later calls measure and draw with the painter's current font, so the title's must not stay
  // set.
  painter_.setFont(font);
}

void TPrintedPages::AddParagraph(const QString& text) {
  const QRect needed =
      painter_.boundingRect(QRect(0, 0, body_.width(), body_.height()), Qt::TextWordWrap, text);
  MakeRoom(needed.height());
  // y_ is read only after MakeRoom, which may have reset it to 0 on a new page.
  painter_.drawText(QRect(0, y_, body_.width(), needed.height()), Qt::TextWordWrap, text);
  pages_.back().Texts.append(text);
  y_ += needed.height();
}

void TPrintedPages::AddSpace() {
  // Stopping at the body's end means that space alone never starts a page.
  y_ = std::min(y_ + painter_.fontMetrics().height() / 2, body_.height());
}

void TPrintedPages::AddColumns(const std::vector<std::string>& lines, char decimalSeparator) {
  const QFont font = painter_.font();
  QFont bold = font;
  bold.setBold(true);
  // Positions come from all the lines together, so the columns stay aligned across page breaks.
  const std::vector<TReportColumn> columns =
      ReportColumns(lines, painter_.fontMetrics(), QFontMetrics(bold, &device_),
                    device_.logicalDpiX(), decimalSeparator);
  QStringList labels;
  std::vector<int> lefts;
  for (const TReportColumn& column : columns) {
    labels.append(column.Label);
    lefts.push_back(column.Left);
  }
  painter_.setFont(bold);
  AddFields(labels, lefts);
  painter_.setFont(font);
  for (const std::string& line : lines) AddFields(FromEngineText(line).split('\t'), lefts);
}

void TPrintedPages::StartNewPage() {
  // A page still empty is kept, so repeated calls leave no blank pages.
  if (y_ == 0) return;
  DrawFooter();
  device_.newPage();
  pages_.emplace_back();
  y_ = 0;
}

void TPrintedPages::AddChart(const TBenchmarkChartView& chart, int width) {
  const qreal scale = qreal(body_.width()) / width;
  const int header = chart.HeaderHeight();
  const std::size_t count = chart.Groups().size();
  const auto partHeight = [&](std::size_t first, std::size_t end) {
    return qCeil((header + chart.GroupsHeight(first, end)) * scale);
  };
  // Each part takes as many groups as fit, its own header included. With 700 left, and two groups
  // needing 600 but three 800, the part ends after two.
  for (std::size_t first = 0; first < count;) {
    std::size_t end = first;
    while (end < count && partHeight(first, end + 1) <= body_.height() - y_) ++end;
    // Not even one group fits below what the page holds already: on the next page.
    if (end == first && y_ > 0) {
      StartNewPage();
      continue;
    }
    // A group taller than a whole page (none is, on paper of any usual size) is shrunk to fit.
    end = std::max(end, first + 1);
    const int height = std::min(partHeight(first, end), body_.height() - y_);
    const QRect area(0, y_, body_.width(), height);
    painter_.drawImage(area, chart.Image(width, first, end, kChartResolution));
    pages_.back().ChartParts.push_back({area, first, end});
    y_ += height + painter_.fontMetrics().height();
    first = end;
  }
}

void TPrintedPages::Finish() {
  DrawFooter();
  painter_.end();
}

void TPrintedPages::AddFields(const QStringList& fields, const std::vector<int>& lefts) {
  const QFontMetrics metrics = painter_.fontMetrics();
  MakeRoom(metrics.height());
  int x = 0;
  for (qsizetype k = 0; k < fields.size(); ++k) {
    // A field longer than its column pushes the next one on, as a tab does.
    if (std::size_t(k) < lefts.size()) x = std::max(x, lefts[std::size_t(k)]);
    // drawText takes the baseline at a point, hence the ascent.
    painter_.drawText(QPoint(x, y_ + metrics.ascent()), fields[k]);
    x += metrics.horizontalAdvance(fields[k] + ' ');
  }
  pages_.back().Texts.append(fields.join('\t'));
  y_ += metrics.height();
}

void TPrintedPages::MakeRoom(int height) {
  // Content that exactly fills the body stays on the page.
  if (y_ + height > body_.height()) StartNewPage();
}

void TPrintedPages::DrawFooter() {
  // QRect's bottom() is the last row inside, so the footer starts one below it.
  const QRect footer(0, body_.bottom() + 1, body_.width(), footerHeight_);
  painter_.drawText(footer, Qt::AlignLeft | Qt::AlignBottom, documentName_);
  painter_.drawText(footer, Qt::AlignRight | Qt::AlignBottom,
                    QString("Page %1").arg(pages_.size()));
}
