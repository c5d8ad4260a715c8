#include "benchmark/BenchmarkStatistics.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <iterator>
#include <limits>

namespace {

// Student's t for a two-sided 95 % interval, by degrees of freedom from 1.
constexpr double kStudentT95[] = {
    12.706, 4.303, 3.182, 2.776, 2.571, 2.447, 2.365, 2.306, 2.262, 2.228,
    2.201,  2.179, 2.160, 2.145, 2.131, 2.120, 2.110, 2.101, 2.093, 2.086,
    2.080,  2.074, 2.069, 2.064, 2.060, 2.056, 2.052, 2.048, 2.045, 2.042,
};
// Beyond the table the normal distribution's value is close enough.
constexpr double kNormal95 = 1.960;
// The standard error of a median is sqrt(pi / 2) times that of a mean, for normal values.
constexpr double kMedianErrorPerMeanError = 1.2533;

double StudentT95(std::size_t degreesOfFreedom) {
  return degreesOfFreedom <= std::size(kStudentT95) ? kStudentT95[degreesOfFreedom - 1] : kNormal95;
}

// How many order statistics from each end lie outside the sign test's interval at `alpha`: the
// largest k with P(B <= k - 1) <= alpha / 2 for B binomial of n trials and one half; 0 when none.
std::size_t SignTestDepth(std::size_t n, double alpha) {
  const double logHalfPower = -static_cast<double>(n) * std::log(2.0);
  const double trials = static_cast<double>(n);
  double tail = 0;
  std::size_t depth = 0;
  for (std::size_t below = 0; below < n; ++below) {
    const double count = static_cast<double>(below);
    tail += std::exp(std::lgamma(trials + 1) - std::lgamma(count + 1) -
                     std::lgamma(trials - count + 1) + logHalfPower);
    if (tail > alpha / 2) break;
    depth = below + 1;
  }
  return depth;
}

}  // namespace

double Quantile(std::vector<double> values, double q) {
  std::sort(values.begin(), values.end());
  const double position = q * static_cast<double>(values.size() - 1);
  const std::size_t below = static_cast<std::size_t>(std::floor(position));
  const std::size_t above = std::min(below + 1, values.size() - 1);
  const double weight = position - static_cast<double>(below);
  return values[below] + weight * (values[above] - values[below]);
}

TMedianInterval MedianWithInterval(std::span<const double> values) {
  TMedianInterval interval;
  const std::vector<double> all(values.begin(), values.end());
  interval.Median = Quantile(all, 0.5);
  if (values.size() < 2) return interval;
  double mean = 0;
  for (const double value : values) mean += value;
  mean /= static_cast<double>(values.size());
  double squares = 0;
  for (const double value : values) squares += (value - mean) * (value - mean);
  const double deviation = std::sqrt(squares / static_cast<double>(values.size() - 1));
  interval.StandardError =
      kMedianErrorPerMeanError * deviation / std::sqrt(static_cast<double>(values.size()));
  interval.HalfWidth = StudentT95(values.size() - 1) * interval.StandardError;
  return interval;
}

TMedianRange SignTestInterval(std::vector<double> values, double alpha) {
  std::sort(values.begin(), values.end());
  TMedianRange range;
  range.Median = Quantile(values, 0.5);
  const std::size_t depth = SignTestDepth(values.size(), alpha);
  if (depth == 0) {
    range.Low = range.High = std::numeric_limits<double>::quiet_NaN();
    return range;
  }
  range.Low = values[depth - 1];
  range.High = values[values.size() - depth];
  return range;
}

int SignTestMinimumCount(double alpha) {
  // Both extremes reach the confidence once 2 * 0.5^n <= alpha.
  return static_cast<int>(std::ceil(std::log2(2 / alpha)));
}
