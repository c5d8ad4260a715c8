/*
 * Builds the TAB-separated report lines from names, placement digits and figures. Specified lines
 * go through FormatFigure, which writes whole numbers and switches to exponent notation for large
 * ones; precise lines go through FormatPreciseFigure, which keeps one decimal and puts in the
 * caller's separator. The functions share no state, so they can be called in any order.
 */
#include "benchmark/BenchmarkLine.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr double kFixedPointLimit = 1e9;

// Nine significant digits with trailing zeros dropped and the exponent written without "+" or
// leading zeros, as in "1.5E9".
std::string FormatExponent(double figure) {
  char text[32];
  std::snprintf(text, sizeof text, "%.8E", figure);
  std::string digits(text);
  const std::size_t e = digits.find('E');
  std::string mantissa = digits.substr(0, e);
  // "%.8E" writes 1.5e9 as "1.50000000E+09", so the mantissa shrinks to "1.5". For 2e9 the erase
  // stops at the point and leaves "2.", which the next line trims to "2".
  mantissa.erase(mantissa.find_last_not_of('0') + 1);
  if (mantissa.back() == '.') mantissa.pop_back();
  // Reading from just past the "E", atoi turns "+09" into 9, which drops both the sign and the
  // leading zero.
  const int exponent = std::atoi(digits.c_str() + e + 1);
  return mantissa + "E" + std::to_string(exponent);
}

}  // namespace

std::string FormatFigure(double figure) {
  if (std::fabs(figure) >= kFixedPointLimit) return FormatExponent(figure);
  char text[32];
  std::snprintf(text, sizeof text, "%.0f", figure);
  return text;
}

std::string FormatBenchmarkLine(const std::string& name, char placementDigit, double figure1,
                                double figure2, double figure3) {
  // Summed from the raw figures, not from their printed forms, so the total can change notation on
  // its own: 6E8, 3E8 and 2E8 print as plain digits while their total prints as "1.1E9".
  const double total = figure1 + figure2 + figure3;
  return name + '\t' + placementDigit + '\t' + FormatFigure(figure1) + '\t' +
         FormatFigure(figure2) + '\t' + FormatFigure(figure3) + '\t' + FormatFigure(total);
}

std::string FormatBenchmarkFailureLine(const std::string& name) {
  return name + "\tFailed\t9999\t9999\t9999\t9999";
}

// Formatted without the C library's locale, which the window sets from the user's environment: a
// decimal comma there would otherwise be kept when a point is asked for (the saved results).
std::string FormatPreciseFigure(double figure, char decimalSeparator) {
  // The largest double needs 309 digits, and a sign, the point and one decimal bring it to 312
  // characters, so to_chars cannot run out of room and its error code needs no test.
  char text[400];
  const std::to_chars_result written =
      std::to_chars(text, text + sizeof text, figure, std::chars_format::fixed, 1);
  // to_chars writes no terminating zero; the end pointer it returns marks where the text stops.
  std::string formatted(text, written.ptr);
  const std::size_t point = formatted.find('.');
  if (point != std::string::npos) formatted[point] = decimalSeparator;
  return formatted;
}

std::string FormatPreciseBenchmarkLine(const std::string& name, char placementDigit,
                                       const TMeasuredFigure& figure1,
                                       const TMeasuredFigure& figure2,
                                       const TMeasuredFigure& figure3, const TMeasuredFigure& total,
                                       char decimalSeparator) {
  const auto uncertainty = [decimalSeparator](const TMeasuredFigure& figure) {
    return "+-" + FormatPreciseFigure(figure.Uncertainty, decimalSeparator);
  };
  const auto withUncertainty = [&](const TMeasuredFigure& figure) {
    return FormatPreciseFigure(figure.Value, decimalSeparator) + uncertainty(figure);
  };
  return name + '\t' + placementDigit + '\t' + withUncertainty(figure1) + '\t' +
         withUncertainty(figure2) + '\t' + withUncertainty(figure3) + '\t' + uncertainty(total) +
         '\t' + FormatPreciseFigure(total.Value, decimalSeparator);
}
