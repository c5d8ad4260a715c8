#include "benchmark/BenchmarkStatistics.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <iterator>

namespace {

// Student's t for a two-sided 95 % interval, by degrees of freedom from 1.
constexpr double kStudentT95[] = {
    12.706, 4.303, 3.182, 2.776, 2.571, 2.447, 2.365, 2.306, 2.262, 2.228,
    2.201,  2.179, 2.160, 2.145, 2.131, 2.120, 2.110, 2.101, 2.093, 2.086,
    2.080,  2.074, 2.069, 2.064, 2.060, 2.056, 2.052, 2.048, 2.045, 2.042,
};
// Beyond the table the normal distribution's value is close enough.
constexpr double kNormal95 = 1.960;

double StudentT95(std::size_t degreesOfFreedom) {
  return degreesOfFreedom <= std::size(kStudentT95) ? kStudentT95[degreesOfFreedom - 1]
                                                     : kNormal95;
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

TMeanInterval MeanWithInterval(std::span<const double> values) {
  TMeanInterval interval;
  if (values.empty()) return interval;
  double sum = 0;
  for (const double value : values) sum += value;
  const double count = static_cast<double>(values.size());
  interval.Mean = sum / count;
  if (values.size() < 2) return interval;
  double squares = 0;
  for (const double value : values) squares += (value - interval.Mean) * (value - interval.Mean);
  interval.StandardError = std::sqrt(squares / (count - 1) / count);
  interval.HalfWidth = StudentT95(values.size() - 1) * interval.StandardError;
  return interval;
}
