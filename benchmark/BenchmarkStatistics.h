#pragma once

#include <span>
#include <vector>

// The `q`-quantile (0 to 1) of `values`, interpolating linearly between neighbouring order
// statistics; `values` must not be empty.
double Quantile(std::vector<double> values, double q);

// The median of `values`, its standard error and the half-width of its 95 % confidence interval,
// judged robustly from the median absolute deviation, so that one value far off (a block of
// rounds spent in one of the host's slow phases) moves neither the median nor its interval much.
// The last two are 0 for fewer than two values; `values` must not be empty.
struct TMedianInterval {
  double Median = 0;
  double StandardError = 0;
  double HalfWidth = 0;
};
TMedianInterval MedianWithInterval(std::span<const double> values);
