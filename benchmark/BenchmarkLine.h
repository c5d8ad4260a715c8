#pragma once

#include <string>

// The report line of a benchmarked candidate: name, placement digit, the three sub-benchmark
// figures and their total, TAB-separated.
std::string FormatBenchmarkLine(const std::string& name, char placementDigit, double figure1,
                                double figure2, double figure3);

// The line of a candidate whose benchmark failed: name, "Failed" and four "9999" fields.
std::string FormatBenchmarkFailureLine(const std::string& name);

// A figure at 9 significant digits without decimals: the plain digits of a whole number below
// 10^9 in magnitude, exponent notation from there on.
std::string FormatFigure(double figure);

// A measured value and the half-width of the interval that holds it with 95 % confidence.
struct TMeasuredFigure {
  double Value = 0;
  double Uncertainty = 0;
};

// `figure` in fixed-point notation with one decimal after `decimalSeparator`, as "291.4".
std::string FormatPreciseFigure(double figure, char decimalSeparator);

// The line of a precise benchmark: name, placement digit, the three sub-benchmark figures each
// with its uncertainty ("53.9+-0.2"), the uncertainty of the total ("+-0.6") and the total, all
// TAB-separated. The total stays the last field, a plain number, so that sorting and the spreads
// read it as they read the total of the specified line.
std::string FormatPreciseBenchmarkLine(const std::string& name, char placementDigit,
                                       const TMeasuredFigure& figure1,
                                       const TMeasuredFigure& figure2,
                                       const TMeasuredFigure& figure3, const TMeasuredFigure& total,
                                       char decimalSeparator);
