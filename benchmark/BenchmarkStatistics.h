#pragma once

#include <span>
#include <vector>

// The `q`-quantile (0 to 1) of `values`, interpolating linearly between neighbouring order
// statistics; `values` must not be empty.
double Quantile(std::vector<double> values, double q);

// The mean of `values`, its standard error and the half-width of its 95 % confidence interval
// (Student's t); the last two are 0 for fewer than two values.
struct TMeanInterval {
  double Mean = 0;
  double StandardError = 0;
  double HalfWidth = 0;
};
TMeanInterval MeanWithInterval(std::span<const double> values);
