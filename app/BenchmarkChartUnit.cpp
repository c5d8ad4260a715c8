/*
 * Paints chart groups as horizontal bars with a legend, a scale and spread badges, on the screen
 * and into images alike. SetGroups and SetSeries store what to show and ask for a repaint;
 * paintEvent and Image both go through Render, which takes the layout from the font and the names,
 * the scale from the largest figure, and then walks the groups downwards. The layout is worked out
 * afresh at each use, so a changed font or new groups need no further bookkeeping. The drawing
 * helpers share one painter and hand it on with a black pen.
 */
#include "app/BenchmarkChartUnit.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "app/ReportAnalysis.h"
#include "app/WindowColours.h"

namespace {

// Indexed by sub-benchmark, like kSeriesNames and a bar's Figures, so the three must keep the same
// order.
const QColor kSeriesColours[ChartSubBenchmarkCount] = {QColor(68, 114, 196), QColor(127, 107, 176),
                                                       QColor(90, 169, 200)};
const char* const kSeriesNames[ChartSubBenchmarkCount] = {"SubBench1", "SubBench2", "SubBench3"};
// Intervals, not lines: the scale has six grid lines, zero included.
constexpr int kTickCount = 5;
constexpr const char* kRegisteredPrefix = "StrToInt32_";

// The sizes of the chart's parts, from the font.
struct TChartMetrics {
  int Row;       // one bar's row
  int GroupGap;  // between two candidates
  int Header;    // the legend and the scale above the bars
  int Margin;
  int LabelWidth;  // the candidates' names
  int BadgeWidth;  // the spread in its colour
  int CopyWidth;   // the placement letter before each bar
  int ValueWidth;  // the figure after the longest bar

  TChartMetrics(const QFontMetrics& metrics, const std::vector<TChartGroup>& groups) {
    // Row is set first because GroupGap and Header derive from it. A font height of 16 gives a Row
    // of 20, a GroupGap of 10, a Margin of 8 and a Header of 60.
    Row = metrics.height() + 4;
    GroupGap = Row / 2;
    Margin = metrics.height() / 2;
    Header = 3 * Row;
    LabelWidth = metrics.horizontalAdvance("Candidate");
    for (const TChartGroup& group : groups) {
      // Names are measured without their prefix, just as CandidateLabel draws them; the two must
      // agree or the column no longer fits.
      LabelWidth = std::max(LabelWidth,
                            metrics.horizontalAdvance(
                                QString::fromLatin1(group.Base.c_str()).remove(kRegisteredPrefix)));
    }
    LabelWidth += metrics.horizontalAdvance("  ");
    BadgeWidth = metrics.horizontalAdvance("99.9 %") + 8;
    CopyWidth = metrics.horizontalAdvance("d ") + 4;
    ValueWidth = metrics.horizontalAdvance("999999") + 8;
  }

  // From the left come the margin, the name, the badge and the placement letter, then the bars.
  int BarsLeft(const QRect& area) const {
    return area.left() + Margin + LabelWidth + BadgeWidth + CopyWidth;
  }
  int BarsRight(const QRect& area) const { return area.right() - Margin - ValueWidth; }
};

// The smallest round number (a power of ten times 1, 1.5, 2, 2.5, 3, 4, 5, 6 or 8) not below
// `value`: its fifths are round too.
double RoundScale(double value) {
  // Zero has no logarithm, and a scale of 1 keeps the divisions by the scale defined when there
  // are no figures.
  if (value <= 0) return 1;
  // For 734 the power is 100 and the first step that reaches it is 8, so the scale is 800 with
  // ticks 160 apart.
  const double power = std::pow(10.0, std::floor(std::log10(value)));
  for (const double step : {1.0, 1.5, 2.0, 2.5, 3.0, 4.0, 5.0, 6.0, 8.0, 10.0}) {
    if (step * power >= value) return step * power;
  }
  return 10 * power;
}

QString FigureText(double value) {
  return QString::number(value, 'f', 0);
}

QString CandidateLabel(const std::string& base) {
  return QString::fromLatin1(base.c_str()).remove(kRegisteredPrefix);
}

void DrawLegend(QPainter& painter, const QRect& area, const TChartMetrics& m, int series) {
  const QFontMetrics metrics = painter.fontMetrics();
  int x = area.left() + m.Margin;
  const int y = area.top() + m.Margin;
  const int box = metrics.ascent();
  for (int k = 0; k < ChartSubBenchmarkCount; ++k) {
    // A skipped series does not advance `x`, so a single one still starts at the left margin.
    if (series != TBenchmarkChartView::StackedSeries && series != k) continue;
    painter.fillRect(QRect(x, y + (metrics.height() - box) / 2, box, box), kSeriesColours[k]);
    x += box + 4;
    // Drawing at a point sets the text's baseline there, hence the added ascent.
    painter.drawText(QPoint(x, y + metrics.ascent()), kSeriesNames[k]);
    x += metrics.horizontalAdvance(kSeriesNames[k]) + 2 * box;
  }
  painter.drawText(QPoint(x, y + metrics.ascent()), "(lower is faster)");
}

// The scale above the bars, with its grid lines down to `bottom`.
void DrawScale(QPainter& painter, const QRect& area, const TChartMetrics& m, double scale,
               int bottom) {
  const QFontMetrics metrics = painter.fontMetrics();
  const int left = m.BarsLeft(area);
  const int right = m.BarsRight(area);
  const int labelsTop = area.top() + m.Margin + m.Row;
  const int gridTop = area.top() + m.Header - m.Row / 3;
  painter.drawText(QPoint(area.left() + m.Margin, labelsTop + metrics.ascent()), "Candidate");
  painter.drawText(QPoint(area.left() + m.Margin + m.LabelWidth, labelsTop + metrics.ascent()),
                   "Spread");
  for (int tick = 0; tick <= kTickCount; ++tick) {
    const double value = scale * tick / kTickCount;
    const int x = left + static_cast<int>(std::lround((right - left) * value / scale));
    const QString text = FigureText(value);
    const int width = metrics.horizontalAdvance(text);
    painter.setPen(QColor(0, 0, 0));
    // Labels are centred on their ticks, but the last one is pulled left to end at `right`: with
    // `right` at 600 and a text 40 wide it starts at 560, not 580. The clamp needs bounds in
    // order, so the bars' area must be at least half a label wide.
    painter.drawText(QPoint(std::clamp(x - width / 2, left - width / 2, right - width),
                            labelsTop + metrics.ascent()),
                     text);
    painter.setPen(QColor(215, 215, 215));
    painter.drawLine(x, gridTop, x, bottom);
  }
  // The text drawn after the scale relies on a black pen.
  painter.setPen(QColor(0, 0, 0));
}

void DrawBadge(QPainter& painter, const QRect& badge, const std::optional<double>& spread) {
  // A candidate with fewer than two lines with figures has no spread, and its place stays blank.
  if (!spread) return;
  painter.fillRect(badge, GradeColour(SpreadColour(*spread)));
  painter.drawText(badge, Qt::AlignCenter, QString::number(*spread, 'f', 1) + " %");
}

void DrawBar(QPainter& painter, const QRect& row, const TChartMetrics& m, const QRect& area,
             const TChartBar& bar, int series, double scale) {
  const QFontMetrics metrics = painter.fontMetrics();
  const int left = m.BarsLeft(area);
  const int width = m.BarsRight(area) - left;
  // Maps a figure to a pixel column and caps it at the right end of the bars. With `left` 200,
  // `width` 400 and a scale of 800, a figure of 200 lands at 300.
  const auto xOf = [&](double value) {
    return left + static_cast<int>(std::lround(width * std::min(value, scale) / scale));
  };
  // Centres the text's ascent and descent in the row: a height of 20, an ascent of 12 and a
  // descent of 4 put the baseline 14 below the top.
  const int baseline = row.top() + (row.height() + metrics.ascent() - metrics.descent()) / 2;
  if (bar.Copy != 0) {
    painter.drawText(QPoint(left - m.CopyWidth + 2, baseline), QString(QChar(bar.Copy)));
  }
  if (bar.Failed) {
    painter.setPen(QColor(200, 0, 0));
    painter.drawText(QPoint(left + 4, baseline), "Failed");
    painter.setPen(QColor(0, 0, 0));
    return;
  }
  const int top = row.top() + 2;
  const int height = row.height() - 4;
  // `start` is the running sum of the segments drawn, so a series shown alone begins at the left
  // edge.
  double start = 0;
  for (int k = 0; k < ChartSubBenchmarkCount; ++k) {
    if (series != TBenchmarkChartView::StackedSeries && series != k) continue;
    const double end = start + bar.Figures[static_cast<std::size_t>(k)];
    // A QRect made from two corners includes both, so the 1 is taken off to let the next segment
    // begin exactly where this one ends.
    painter.fillRect(QRect(QPoint(xOf(start), top), QPoint(xOf(end) - 1, top + height - 1)),
                     kSeriesColours[k]);
    start = end;
  }
  int valueLeft = xOf(start);
  // A bar with a single line has equal totals and gets no thin line.
  if (series == TBenchmarkChartView::StackedSeries && bar.SlowestTotal > bar.Total) {
    const int slowest = xOf(bar.SlowestTotal);
    painter.drawLine(valueLeft, top + height / 2, slowest, top + height / 2);
    painter.drawLine(slowest, top + 1, slowest, top + height - 2);
    valueLeft = slowest;
  }
  // The number is the sum of the segments drawn, from the fastest line, even where it stands after
  // the slowest run's end mark.
  painter.drawText(QPoint(valueLeft + 4, baseline), FigureText(start));
}

}  // namespace

TBenchmarkChartView::TBenchmarkChartView(QWidget* parent) : QWidget(parent) {
  setToolTip(
      "One group per candidate, one bar per placement copy: the figures of its fastest line.\n"
      "A thin line after a bar reaches the slowest of its repeated runs (Bench Test).\n"
      "The spread is that of the candidate's lines, coloured as Max Spread.");
  // Without this the widget would not paint the white Window colour set below. Fixed colours keep
  // the chart the same under a dark desktop theme.
  setAutoFillBackground(true);
  QPalette colours = palette();
  colours.setColor(QPalette::Window, Qt::white);
  colours.setColor(QPalette::WindowText, Qt::black);
  setPalette(colours);
}

void TBenchmarkChartView::SetGroups(std::vector<TChartGroup> groups) {
  groups_ = std::move(groups);
  // The height depends on the groups, so the layout must ask for the size again; SetSeries can
  // leave this out because the series does not affect it.
  updateGeometry();
  update();
}

void TBenchmarkChartView::SetSeries(int series) {
  series_ = series;
  update();
}

// Must add up the same steps as Render's `top`. With a Row of 20 and a Margin of 8, groups of four
// and one bars need 60 + 16 + 90 + 30 = 196 pixels.
int TBenchmarkChartView::ContentHeight() const {
  const TChartMetrics m(fontMetrics(), groups_);
  int height = m.Header + 2 * m.Margin;
  for (const TChartGroup& group : groups_) {
    height += m.Row * static_cast<int>(std::max<std::size_t>(group.Bars.size(), 1)) + m.GroupGap;
  }
  return height;
}

void TBenchmarkChartView::Render(QPainter& painter, const QRect& area) const {
  painter.save();
  // A painter on an image does not start with the widget's font, and ContentHeight measures with
  // that font.
  painter.setFont(font());
  painter.setPen(QColor(0, 0, 0));
  const TChartMetrics m(painter.fontMetrics(), groups_);
  // The extra 2 % keeps the longest bar short of the right end: a largest figure of 800 becomes
  // 816, which rounds up to a scale of 1000.
  const double scale = RoundScale(LargestChartFigure(groups_, series_) * 1.02);
  DrawLegend(painter, area, m, series_);
  if (groups_.empty()) {
    painter.drawText(
        area.adjusted(m.Margin, m.Header, -m.Margin, 0), Qt::AlignLeft | Qt::AlignTop,
        "No benchmark lines in the report: run Benchmark, Benchmark All or Bench Test.");
    painter.restore();
    return;
  }
  DrawScale(painter, area, m, scale, area.top() + ContentHeight() - m.Margin);

  int top = area.top() + m.Header;
  bool shaded = false;
  for (const TChartGroup& group : groups_) {
    const int rows = static_cast<int>(std::max<std::size_t>(group.Bars.size(), 1));
    // The band takes half the gap above and the rest below, so neighbouring bands meet without
    // overlapping. It is filled before the group's label, badge and bars, which would otherwise be
    // covered.
    const QRect band(area.left() + m.Margin, top - m.GroupGap / 2, area.width() - 2 * m.Margin,
                     rows * m.Row + m.GroupGap);
    if (shaded) painter.fillRect(band, QColor(244, 244, 244));
    shaded = !shaded;
    const QRect label(area.left() + m.Margin, top, m.LabelWidth, m.Row);
    painter.drawText(label, Qt::AlignLeft | Qt::AlignVCenter, CandidateLabel(group.Base));
    DrawBadge(painter, QRect(label.right() + 1, top + 1, m.BadgeWidth - 6, m.Row - 2),
              group.Spread);
    for (std::size_t i = 0; i < group.Bars.size(); ++i) {
      const QRect row(area.left(), top + static_cast<int>(i) * m.Row, area.width(), m.Row);
      DrawBar(painter, row, m, area, group.Bars[i], series_, scale);
    }
    top += rows * m.Row + m.GroupGap;
  }
  painter.restore();
}

QImage TBenchmarkChartView::Image(int width) const {
  QImage image(width, ContentHeight(), QImage::Format_RGB32);
  // A new QImage holds undefined pixels, and Render paints no ground of its own.
  image.fill(Qt::white);
  QPainter painter(&image);
  Render(painter, image.rect());
  return image;
}

QSize TBenchmarkChartView::sizeHint() const {
  return QSize(640, ContentHeight());
}

QSize TBenchmarkChartView::minimumSizeHint() const {
  const TChartMetrics m(fontMetrics(), groups_);
  // An empty QRect starts at 0, so BarsLeft gives the plain width of the columns before the bars;
  // the 120 pixels are for the bars and the right margin.
  return QSize(m.BarsLeft(QRect()) + m.ValueWidth + 120, ContentHeight());
}

void TBenchmarkChartView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  Render(painter, rect());
}
