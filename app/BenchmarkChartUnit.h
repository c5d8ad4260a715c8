#pragma once

#include <QImage>
#include <QWidget>
#include <vector>

#include "app/BenchmarkChart.h"

// The chart of the report's benchmark figures: one group of horizontal bars per candidate, one bar
// per placement copy, the three sub-benchmarks stacked or one of them alone; shorter is faster.
// A thin line continues a bar to the slowest of its repeated runs, and each candidate's spread
// carries the colour that the spread fields give it.
class TBenchmarkChartView : public QWidget {
  Q_OBJECT

 public:
  // The stacked sub-benchmarks; 0 to 2 stand for one of them.
  static constexpr int StackedSeries = -1;

  explicit TBenchmarkChartView(QWidget* parent = nullptr);

  void SetGroups(std::vector<TChartGroup> groups);
  const std::vector<TChartGroup>& Groups() const { return groups_; }
  void SetSeries(int series);
  int Series() const { return series_; }

  // The height that the chart needs at `width`.
  int ContentHeight() const;
  // Draws the whole chart into `area`, as tall as ContentHeight().
  void Render(QPainter& painter, const QRect& area) const;
  // The whole chart, `width` pixels wide, on a white ground.
  QImage Image(int width) const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::vector<TChartGroup> groups_;
  int series_ = StackedSeries;
};
