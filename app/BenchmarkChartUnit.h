#pragma once

#include <QImage>
#include <QScrollArea>
#include <QWidget>
#include <cstddef>
#include <vector>

#include "app/BenchmarkChart.h"

// The chart of the report's benchmark figures: one group of horizontal bars per candidate, one bar
// per placement copy, the three sub-benchmarks stacked or one of them alone; shorter is faster.
// A thin line continues a bar to the slowest of its repeated runs, whiskers show the interval of
// a precise figure, and each candidate's spread carries the colour that the spread fields give
// it. The widget shows the bars; its legend and scale are drawn by the header of its scroller, so
// that they stay in view.
class TBenchmarkChartView : public QWidget {
  Q_OBJECT

 public:
  // The stacked sub-benchmarks (the total alone for relative figures); 0 to 2 stand for one of
  // them.
  static constexpr int StackedSeries = -1;

  explicit TBenchmarkChartView(QWidget* parent = nullptr);

  void SetGroups(std::vector<TChartGroup> groups);
  const std::vector<TChartGroup>& Groups() const { return groups_; }
  void SetSeries(int series);
  int Series() const { return series_; }
  // Relative figures: percent of the baseline, whose 100 gets a line of its own; the stacked
  // choice shows the relative total, since percentages do not add up.
  void SetRelative(bool relative);
  bool Relative() const { return relative_; }

  // The height that the whole chart (legend and scale included) needs, and the heights of its
  // parts: the legend and scale, and the groups from `first` to before `end`.
  int ContentHeight() const;
  int HeaderHeight() const;
  int GroupsHeight(std::size_t first, std::size_t end) const;
  // Draws the legend and the scale into `area`, `HeaderHeight()` tall.
  void RenderHeader(QPainter& painter, const QRect& area) const;
  // Draws the groups from `first` to before `end` (with their grid lines) from the top of `area`.
  void RenderGroups(QPainter& painter, const QRect& area, std::size_t first, std::size_t end) const;
  // Draws the whole chart into `area`, as tall as ContentHeight().
  void Render(QPainter& painter, const QRect& area) const;
  // The whole chart, `width` pixels wide, on a white ground; or its legend and scale with the
  // groups from `first` to before `end`, drawn at `scale` times the screen's pixels.
  QImage Image(int width) const;
  QImage Image(int width, std::size_t first, std::size_t end, qreal scale = 1) const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 signals:
  // The groups, the series or the kind of figures changed.
  void Changed();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::vector<TChartGroup> groups_;
  int series_ = StackedSeries;
  bool relative_ = false;
};

// The chart in a scroll area whose header, the chart's legend and scale, stays in view while the
// bars scroll under it (and follows them sideways).
class TBenchmarkChartScroller : public QScrollArea {
  Q_OBJECT

 public:
  explicit TBenchmarkChartScroller(TBenchmarkChartView* chart, QWidget* parent = nullptr);

  QWidget* Header() const { return header_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;

 private:
  void PlaceHeader();

  TBenchmarkChartView* chart_;
  QWidget* header_;
};
