#pragma once

#include <span>
#include <vector>

// The `q`-quantile (0 to 1) of `values`, interpolating linearly between neighbouring order
// statistics; `values` must not be empty.
double Quantile(std::vector<double> values, double q);

// The median of `values`, its standard error and the half-width of its 95 % confidence interval.
// The median keeps one value far off (a block of rounds in one of the host's slow phases) from
// moving the figure; the interval comes from the values' standard deviation, so that values in
// two regimes (an entry the processor learned differently in different visits) widen it as much
// as they would move a repeated run's median: judged from the median deviation alone, such an
// interval held for fewer than nine repeated figures in ten. The last two are 0 for fewer than
// two values; `values` must not be empty.
struct TMedianInterval {
  double Median = 0;
  double StandardError = 0;
  double HalfWidth = 0;
};
TMedianInterval MedianWithInterval(std::span<const double> values);

// A distribution-free interval of the median of `values` at confidence 1 - `alpha`, from the sign
// test: the order statistics x(k) and x(n + 1 - k) for the largest k whose two binomial tails,
// P(fewer than k of n values below the median) on each side, hold at most `alpha` together. It
// assumes nothing of the values' distribution (a ratio of two visits has long tails when one of
// them met a slow phase), only that they are independent. Low and High are NaN when even the
// smallest and the largest value do not reach that confidence: too few values.
struct TMedianRange {
  double Median = 0;
  double Low = 0;
  double High = 0;
};
TMedianRange SignTestInterval(std::vector<double> values, double alpha);

// The fewest values for which SignTestInterval gives an interval at `alpha` (0 < alpha < 1).
int SignTestMinimumCount(double alpha);
