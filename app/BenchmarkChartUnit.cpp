/*
 * Draws the benchmark groups as horizontal bars and keeps their legend and scale in view above
 * them. TBenchmarkChartView holds the groups, the series and the relative flag; a setter stores
 * its value, asks for a repaint and emits Changed, on which TBenchmarkChartScroller places and
 * repaints its header. The legend and scale go through RenderHeader and the bars through
 * RenderGroups, on screen as in an image. Both derive columns and scale afresh from the full set
 * of groups and the same font, so the labels meet the grid lines as long as both get the same left
 * edge and width.
 */
#include "app/BenchmarkChartUnit.h"

#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <cmath>

#include "app/ReportAnalysis.h"
#include "app/WindowColours.h"
#include "benchmark/BenchmarkEngine.h"

namespace {

const QColor kSeriesColours[ChartSubBenchmarkCount] = {QColor(68, 114, 196), QColor(127, 107, 176),
                                                       QColor(90, 169, 200)};
const QColor kTotalColour(96, 96, 160);
const QColor kWhiskerColour(0, 0, 0);
const QColor kGridColour(215, 215, 215);
const QColor kReferenceColour(200, 60, 60);
const char* const kSeriesNames[ChartSubBenchmarkCount] = {"SubBench1", "SubBench2", "SubBench3"};
constexpr int kTickCount = 5;
constexpr double kReferencePercent = 100;
constexpr const char* kRegisteredPrefix = "StrToInt32_";

bool AnyPrecise(const std::vector<TChartGroup>& groups) {
  for (const TChartGroup& group : groups) {
    for (const TChartBar& bar : group.Bars) {
      if (bar.Precise) return true;
    }
  }
  return false;
}

// Precise figures keep the one decimal that the report gives them.
QString FigureText(double value, bool precise) {
  return QString::number(value, 'f', precise ? 1 : 0);
}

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
  int Whisker;     // the height of a whisker's ends

  // The widths come from the whole set of groups, even when only some are drawn, so that the
  // header and separately drawn parts line up.
  TChartMetrics(const QFontMetrics& metrics, const std::vector<TChartGroup>& groups) {
    Row = metrics.height() + 4;
    GroupGap = Row / 2;
    Margin = metrics.height() / 2;
    // One row for the legend and one for the scale's labels; the third of a row leaves space for
    // the tick marks.
    Header = 2 * Row + Margin + Row / 3;
    LabelWidth = metrics.horizontalAdvance("Candidate");
    for (const TChartGroup& group : groups) {
      LabelWidth = std::max(LabelWidth,
                            metrics.horizontalAdvance(
                                QString::fromLatin1(group.Base.c_str()).remove(kRegisteredPrefix)));
    }
    LabelWidth += metrics.horizontalAdvance("  ");
    BadgeWidth = metrics.horizontalAdvance("99.9 %") + 8;
    CopyWidth = metrics.horizontalAdvance("d ") + 4;
    ValueWidth = metrics.horizontalAdvance(AnyPrecise(groups) ? "99999.9" : "999999") + 8;
    Whisker = std::max(3, Row / 3);
  }

  int BarsLeft(const QRect& area) const {
    return area.left() + Margin + LabelWidth + BadgeWidth + CopyWidth;
  }
  int BarsRight(const QRect& area) const { return area.right() - Margin - ValueWidth; }
  int GroupHeight(const TChartGroup& group) const {
    // A group without bars still takes one row for its label.
    return Row * static_cast<int>(std::max<std::size_t>(group.Bars.size(), 1)) + GroupGap;
  }
};

// The smallest round number (a power of ten times 1, 1.5, 2, 2.5, 3, 4, 5, 6 or 8) not below
// `value`: its fifths are round too.
double RoundScale(double value) {
  if (value <= 0) return 1;
  const double power = std::pow(10.0, std::floor(std::log10(value)));
  for (const double step : {1.0, 1.5, 2.0, 2.5, 3.0, 4.0, 5.0, 6.0, 8.0, 10.0}) {
    if (step * power >= value) return step * power;
  }
  return 10 * power;
}

QString CandidateLabel(const std::string& base) {
  return QString::fromLatin1(base.c_str()).remove(kRegisteredPrefix);
}

// Where the bars of `area` put `value`, for a chart whose longest bar reaches `scale`.
struct TChartScale {
  int Left;
  int Width;
  double Scale;
  // With Left 100, Width 500 and Scale 50, the value 43 lands on 530. Values beyond either end
  // stop at the edge, such as the low end of an interval that falls below zero.
  int X(double value) const {
    return Left + static_cast<int>(std::lround(Width * std::clamp(value, 0.0, Scale) / Scale));
  }
};

TChartScale ScaleOf(const TChartMetrics& m, const QRect& area, double scale) {
  return {m.BarsLeft(area), m.BarsRight(area) - m.BarsLeft(area), scale};
}

void DrawLegend(QPainter& painter, const QRect& area, const TChartMetrics& m, int series,
                bool relative, bool precise) {
  const QFontMetrics metrics = painter.fontMetrics();
  int x = area.left() + m.Margin;
  const int y = area.top() + m.Margin;
  const int box = metrics.ascent();
  // Moves `x` past what it draws, so the next entry, and at last the note, starts where this one
  // ends.
  const auto entry = [&](const QColor& colour, const QString& name) {
    painter.fillRect(QRect(x, y + (metrics.height() - box) / 2, box, box), colour);
    x += box + 4;
    painter.drawText(QPoint(x, y + metrics.ascent()), name);
    x += metrics.horizontalAdvance(name) + 2 * box;
  };
  if (relative && series == TBenchmarkChartView::StackedSeries) {
    entry(kTotalColour, "Bench");
  } else {
    for (int k = 0; k < ChartSubBenchmarkCount; ++k) {
      if (series == TBenchmarkChartView::StackedSeries || series == k)
        entry(kSeriesColours[k], kSeriesNames[k]);
    }
  }
  // As much of the note as the width leaves; the tooltip says it all.
  const QString note = relative ? QString("(percent of %1, lower is faster)")
                                      .arg(CandidateLabel(std::string(ReferenceEntryName)))
                       : precise ? QString("(lower is faster; whiskers: 95 % intervals)")
                                 : QString("(lower is faster)");
  painter.drawText(QPoint(x, y + metrics.ascent()),
                   metrics.elidedText(note, Qt::ElideRight, area.right() - m.Margin - x));
}

// The scale's labels, each centred on its grid line.
void DrawScaleLabels(QPainter& painter, const QRect& area, const TChartMetrics& m,
                     const TChartScale& scale) {
  const QFontMetrics metrics = painter.fontMetrics();
  const int labelsTop = area.top() + m.Margin + m.Row;
  const int baseline = labelsTop + metrics.ascent();
  painter.drawText(QPoint(area.left() + m.Margin, baseline), "Candidate");
  painter.drawText(QPoint(area.left() + m.Margin + m.LabelWidth, baseline), "Spread");
  for (int tick = 0; tick <= kTickCount; ++tick) {
    const double value = scale.Scale * tick / kTickCount;
    // Fifths of a scale under 10 can be fractions: 4 gives 0.8, which would read as 1 without its
    // decimal. From 10 upwards, the fifths of RoundScale's results are whole.
    const QString text = FigureText(value, scale.Scale < 10);
    const int width = metrics.horizontalAdvance(text);
    painter.drawText(QPoint(scale.X(value) - width / 2, baseline), text);
    painter.drawLine(scale.X(value), area.bottom() - m.Row / 6, scale.X(value), area.bottom());
  }
}

void DrawGrid(QPainter& painter, const TChartScale& scale, int top, int bottom, bool relative) {
  painter.setPen(kGridColour);
  for (int tick = 0; tick <= kTickCount; ++tick) {
    const int x = scale.X(scale.Scale * tick / kTickCount);
    painter.drawLine(x, top, x, bottom);
  }
  if (relative && kReferencePercent <= scale.Scale) {
    painter.setPen(QPen(kReferenceColour, 1, Qt::DashLine));
    painter.drawLine(scale.X(kReferencePercent), top, scale.X(kReferencePercent), bottom);
  }
  painter.setPen(QColor(0, 0, 0));
}

void DrawBadge(QPainter& painter, const QRect& badge, const std::optional<double>& spread) {
  if (!spread) return;
  painter.fillRect(badge, GradeColour(SpreadColour(*spread)));
  painter.drawText(badge, Qt::AlignCenter, QString::number(*spread, 'f', 1) + " %");
}

// The interval of a precise figure around the end of its bar.
void DrawWhisker(QPainter& painter, const TChartScale& scale, const TChartMetrics& m, double value,
                 double uncertainty, int middle) {
  if (uncertainty <= 0) return;
  const int low = scale.X(value - uncertainty);
  const int high = scale.X(value + uncertainty);
  painter.setPen(kWhiskerColour);
  painter.drawLine(low, middle, high, middle);
  painter.drawLine(low, middle - m.Whisker, low, middle + m.Whisker);
  painter.drawLine(high, middle - m.Whisker, high, middle + m.Whisker);
}

struct TBarDrawing {
  int Series;
  bool Relative;
  TChartScale Scale;
};

// Works from back to front: the bar, the line to the slowest run, the whiskers, then the figure,
// written to the right of whichever reaches furthest. Expects a black pen and leaves it black,
// also after a failure.
void DrawBar(QPainter& painter, const QRect& row, const TChartMetrics& m, const TChartBar& bar,
             const TBarDrawing& drawing) {
  const QFontMetrics metrics = painter.fontMetrics();
  const TChartScale& scale = drawing.Scale;
  const int baseline = row.top() + (row.height() + metrics.ascent() - metrics.descent()) / 2;
  if (bar.Copy != 0) {
    painter.drawText(QPoint(scale.Left - m.CopyWidth + 2, baseline), QString(QChar(bar.Copy)));
  }
  if (bar.Failed) {
    painter.setPen(QColor(200, 0, 0));
    painter.drawText(QPoint(scale.Left + 4, baseline), "Failed");
    painter.setPen(QColor(0, 0, 0));
    return;
  }
  const int top = row.top() + 2;
  const int height = row.height() - 4;
  const int middle = top + height / 2;
  // A QRect made of two points includes both, so 1 is taken off the end; the next part then starts
  // beside this one, not over its last pixel.
  const auto fill = [&](double start, double end, const QColor& colour) {
    painter.fillRect(QRect(QPoint(scale.X(start), top), QPoint(scale.X(end) - 1, top + height - 1)),
                     colour);
  };
  double value = 0;
  double uncertainty = 0;
  double slowest = 0;
  if (drawing.Series == TBenchmarkChartView::StackedSeries) {
    if (drawing.Relative) {
      fill(0, bar.Total, kTotalColour);
    } else {
      double start = 0;
      // Figures of 12, 13 and 14 fill 0 to 12, 12 to 25 and 25 to 39.
      for (std::size_t k = 0; k < ChartSubBenchmarkCount; ++k) {
        fill(start, start + bar.Figures[k], kSeriesColours[k]);
        start += bar.Figures[k];
      }
    }
    value = bar.Total;
    uncertainty = bar.TotalUncertainty;
    slowest = bar.SlowestTotal;
  } else {
    const auto k = static_cast<std::size_t>(drawing.Series);
    value = bar.Figures[k];
    uncertainty = bar.Uncertainties[k];
    slowest = bar.SlowestFigures[k];
    fill(0, value, kSeriesColours[k]);
  }
  int valueLeft = scale.X(value);
  // With one run the slowest is the value itself, and no line is drawn.
  if (slowest > value) {
    painter.setPen(QColor(0, 0, 0));
    painter.drawLine(valueLeft, middle, scale.X(slowest), middle);
    painter.drawLine(scale.X(slowest), top + 1, scale.X(slowest), top + height - 2);
    valueLeft = scale.X(slowest);
  }
  DrawWhisker(painter, scale, m, value, uncertainty, middle);
  // With a value of 39, an uncertainty of 0.4 and a slowest run of 42, the text follows 42; with
  // no slower run it follows 39.4.
  valueLeft = std::max(valueLeft, scale.X(value + uncertainty));
  painter.setPen(QColor(0, 0, 0));
  painter.drawText(QPoint(valueLeft + 4, baseline), FigureText(value, bar.Precise));
}

// The extra 2 % keep the longest bar off the edge: 40 becomes 40.8 and the scale 50. A relative
// chart reaches at least 100, so that the baseline's mark is in view: 100 becomes 102 and the
// scale 150.
double ChartScaleOf(const std::vector<TChartGroup>& groups, int series, bool relative) {
  double largest = LargestChartFigure(groups, series);
  if (relative) largest = std::max(largest, kReferencePercent);
  return RoundScale(largest * 1.02);
}

}  // namespace

TBenchmarkChartView::TBenchmarkChartView(QWidget* parent) : QWidget(parent) {
  setToolTip(
      "One group per candidate, one bar per placement copy: the figures of its fastest line.\n"
      "A thin line after a bar reaches the slowest of its repeated runs (Bench Test);\n"
      "whiskers show the 95 % interval of a precise figure.\n"
      "The spread is that of the candidate's lines in the figures shown, coloured as Max Spread.\n"
      "Relative figures: percent of the baseline measured beside it, whose 100 is marked.");
  // Text and lines are drawn in fixed dark colours, so the ground is fixed too; a dark theme's
  // window colour would hide them.
  setAutoFillBackground(true);
  QPalette colours = palette();
  colours.setColor(QPalette::Window, Qt::white);
  colours.setColor(QPalette::WindowText, Qt::black);
  setPalette(colours);
}

// The size hints depend on the groups, so the layout has to ask for them again. SetSeries and
// SetRelative change no size and need just a repaint.
void TBenchmarkChartView::SetGroups(std::vector<TChartGroup> groups) {
  groups_ = std::move(groups);
  updateGeometry();
  update();
  emit Changed();
}

void TBenchmarkChartView::SetSeries(int series) {
  series_ = series;
  update();
  emit Changed();
}

void TBenchmarkChartView::SetRelative(bool relative) {
  relative_ = relative;
  update();
  emit Changed();
}

int TBenchmarkChartView::HeaderHeight() const {
  return TChartMetrics(fontMetrics(), groups_).Header;
}

// The margin is counted once per call, so the heights of two parts add up to one margin more than
// the height of the whole. An `end` past the last group is cut off.
int TBenchmarkChartView::GroupsHeight(std::size_t first, std::size_t end) const {
  const TChartMetrics m(fontMetrics(), groups_);
  int height = m.Margin;
  for (std::size_t i = first; i < end && i < groups_.size(); ++i)
    height += m.GroupHeight(groups_[i]);
  // The empty chart's sentence.
  if (groups_.empty()) height += m.Row;
  return height;
}

int TBenchmarkChartView::ContentHeight() const {
  return HeaderHeight() + GroupsHeight(0, groups_.size());
}

void TBenchmarkChartView::RenderHeader(QPainter& painter, const QRect& area) const {
  painter.save();
  // An image's painter has a font of its own; columns measured with that one would not fit the
  // heights, which are measured with the widget's.
  painter.setFont(font());
  painter.setPen(QColor(0, 0, 0));
  const TChartMetrics m(painter.fontMetrics(), groups_);
  DrawLegend(painter, area, m, series_, relative_, AnyPrecise(groups_));
  if (!groups_.empty()) {
    DrawScaleLabels(painter, area, m, ScaleOf(m, area, ChartScaleOf(groups_, series_, relative_)));
  }
  painter.restore();
}

// Shading, names and badges come first, then the grid, then the bars in a second loop. In a single
// loop a shaded band would cover the grid lines, or the grid would cross the bars. Both loops
// advance by GroupHeight per group and must stay in step, or the bars would part from their names.
void TBenchmarkChartView::RenderGroups(QPainter& painter, const QRect& area, std::size_t first,
                                       std::size_t end) const {
  painter.save();
  painter.setFont(font());
  painter.setPen(QColor(0, 0, 0));
  const TChartMetrics m(painter.fontMetrics(), groups_);
  if (groups_.empty()) {
    painter.drawText(
        area.adjusted(m.Margin, m.Margin, -m.Margin, 0), Qt::AlignLeft | Qt::AlignTop,
        "No benchmark lines in the report: run Benchmark, Benchmark All or Bench Test.");
    painter.restore();
    return;
  }
  const TBarDrawing drawing{series_, relative_,
                            ScaleOf(m, area, ChartScaleOf(groups_, series_, relative_))};
  int top = area.top();
  // Shading follows the group's place in the whole chart: a part that begins at index 3 begins
  // shaded, as it is on screen.
  bool shaded = first % 2 == 1;
  for (std::size_t g = first; g < end && g < groups_.size(); ++g) {
    const TChartGroup& group = groups_[g];
    const QRect band(area.left() + m.Margin, top, area.width() - 2 * m.Margin,
                     m.GroupHeight(group));
    if (shaded) painter.fillRect(band, QColor(244, 244, 244));
    shaded = !shaded;
    top += m.GroupGap / 2;
    const QRect label(area.left() + m.Margin, top, m.LabelWidth, m.Row);
    painter.drawText(label, Qt::AlignLeft | Qt::AlignVCenter, CandidateLabel(group.Base));
    DrawBadge(painter, QRect(label.right() + 1, top + 1, m.BadgeWidth - 6, m.Row - 2),
              SeriesSpread(group, series_));
    top += m.GroupHeight(group) - m.GroupGap / 2;
  }
  // `top` now marks the end of the last group drawn, so the grid stops there even if the area is
  // taller.
  DrawGrid(painter, drawing.Scale, area.top(), top, relative_);
  top = area.top();
  for (std::size_t g = first; g < end && g < groups_.size(); ++g) {
    const TChartGroup& group = groups_[g];
    for (std::size_t i = 0; i < group.Bars.size(); ++i) {
      const QRect row(area.left(), top + m.GroupGap / 2 + static_cast<int>(i) * m.Row, area.width(),
                      m.Row);
      DrawBar(painter, row, m, group.Bars[i], drawing);
    }
    top += m.GroupHeight(group);
  }
  painter.restore();
}

void TBenchmarkChartView::Render(QPainter& painter, const QRect& area) const {
  const int header = HeaderHeight();
  RenderHeader(painter, QRect(area.left(), area.top(), area.width(), header));
  RenderGroups(painter, area.adjusted(0, header, 0, 0), 0, groups_.size());
}

QImage TBenchmarkChartView::Image(int width) const {
  return Image(width, 0, groups_.size());
}

QImage TBenchmarkChartView::Image(int width, std::size_t first, std::size_t end,
                                  qreal scale) const {
  const int header = HeaderHeight();
  const int height = header + GroupsHeight(first, end);
  // Sized in real pixels but drawn in logical ones: a width of 800 at a scale of 2 makes 1600
  // pixels. The ratio must be set before the painter starts, or the drawing would fill just a
  // quarter of such an image.
  QImage image(QSize(width, height) * scale, QImage::Format_RGB32);
  image.setDevicePixelRatio(scale);
  image.fill(Qt::white);
  QPainter painter(&image);
  RenderHeader(painter, QRect(0, 0, width, header));
  RenderGroups(painter, QRect(0, header, width, height - header), first, end);
  return image;
}

// The header's height is left out, because the scroller shows the header outside this widget.
QSize TBenchmarkChartView::sizeHint() const {
  return QSize(640, GroupsHeight(0, groups_.size()));
}

QSize TBenchmarkChartView::minimumSizeHint() const {
  const TChartMetrics m(fontMetrics(), groups_);
  // An empty rectangle begins at 0, so BarsLeft gives the width of the columns before the bars.
  // The 120 pixels are for the bars and the right margin; in a narrower viewport the scroll area
  // shows its sideways scroll bar.
  return QSize(m.BarsLeft(QRect()) + m.ValueWidth + 120, GroupsHeight(0, groups_.size()));
}

void TBenchmarkChartView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  RenderGroups(painter, rect(), 0, groups_.size());
}

namespace {

// The chart's legend and scale, drawn for the chart's width and moved with its sideways scroll.
class TBenchmarkChartHeader : public QWidget {
 public:
  TBenchmarkChartHeader(TBenchmarkChartView* chart, QScrollBar* horizontal, QWidget* parent)
      : QWidget(parent), chart_(chart), horizontal_(horizontal) {
    setObjectName("BenchmarkChartHeader");
    setAutoFillBackground(true);
    setPalette(chart->palette());
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setFont(chart_->font());
    // Scrolled by 150, the area begins at -150, which shifts the labels along with the bars. The
    // width is the chart's, not the header's: another width would give another scale and part the
    // labels from the grid lines.
    chart_->RenderHeader(painter,
                         QRect(-horizontal_->value(), 0, chart_->width(), chart_->HeaderHeight()));
  }

 private:
  TBenchmarkChartView* chart_;
  QScrollBar* horizontal_;
};

}  // namespace

TBenchmarkChartScroller::TBenchmarkChartScroller(TBenchmarkChartView* chart, QWidget* parent)
    : QScrollArea(parent), chart_(chart) {
  setObjectName("ChartScroller");
  setWidgetResizable(true);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setWidget(chart_);
  // The header is a child of the scroller, not of the viewport, so scrolling does not move it. The
  // chart itself belongs to the scroll area since setWidget.
  header_ = new TBenchmarkChartHeader(chart_, horizontalScrollBar(), this);
  // The chart's own repaint does not reach the header, which is a separate widget.
  connect(chart_, &TBenchmarkChartView::Changed, this, [this] {
    PlaceHeader();
    header_->update();
  });
  PlaceHeader();
}

// The margin frees a strip above the viewport. Setting it moves the viewport, so the geometry is
// read afterwards; the header then fills the strip at the viewport's width.
void TBenchmarkChartScroller::PlaceHeader() {
  const int height = chart_->HeaderHeight();
  setViewportMargins(0, height, 0, 0);
  const QRect area = viewport()->geometry();
  header_->setGeometry(area.left(), area.top() - height, area.width(), height);
}

void TBenchmarkChartScroller::resizeEvent(QResizeEvent* event) {
  QScrollArea::resizeEvent(event);
  // No layout manages the header, so a new viewport width has to be passed on here.
  PlaceHeader();
}

void TBenchmarkChartScroller::scrollContentsBy(int dx, int dy) {
  QScrollArea::scrollContentsBy(dx, dy);
  // Scrolling up or down changes nothing in the legend or the scale.
  if (dx != 0) header_->update();
}
