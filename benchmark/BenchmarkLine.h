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
