/*
 * Takes tab-separated report lines apart and turns the text of their figures back into numbers.
 * CharPos counts from 1 so that 0 can stand for "not found", and the field readers rest on that
 * convention. A line's value passes through TotalText and then TryTextToFloat, the one parser
 * here; TextToFloat wraps the same parser and throws instead of returning false. Nothing is kept
 * between calls, but TextAfterLastTab returns a view that is valid only as long as the line's
 * characters are.
 */
#include "benchmark/ReportLineFields.h"

#include <charconv>
#include <cmath>

#include "candidates/SysUtils.h"

namespace {

constexpr char kTab = '\t';
// The total text of a line is at most this many characters.
constexpr std::size_t kTotalTextLength = 5;

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

}  // namespace

// The text after the last TAB (the whole line when it holds none).
std::string_view TextAfterLastTab(std::string_view line) {
  const std::size_t tab = line.rfind(kTab);
  return tab == std::string_view::npos ? line : line.substr(tab + 1);
}

int CharPos(char c, std::string_view s) {
  const std::size_t pos = s.find(c);
  return pos == std::string_view::npos ? 0 : static_cast<int>(pos) + 1;
}

std::string LineName(std::string_view line) {
  const int tab = CharPos(kTab, line);
  // The 1-based position less one is the name's length: "ab", TAB, "x" gives 3, so two characters
  // are kept.
  return tab == 0 ? std::string() : std::string(line.substr(0, static_cast<std::size_t>(tab - 1)));
}

std::string LineBase(std::string_view line) {
  const std::string name = LineName(line);
  // The size is unsigned, so without this test a shorter name would wrap around in the
  // subtraction.
  return name.size() < 2 ? std::string() : name.substr(0, name.size() - 2);
}

std::string PlacementField(std::string_view line) {
  // The TAB's 1-based position is also the 0-based index of the character after it. A TAB at the
  // very end gives an index equal to the size, for which substr returns an empty text.
  return std::string(line.substr(static_cast<std::size_t>(CharPos(kTab, line)), 1));
}

std::string TotalText(std::string_view line) {
  return std::string(TextAfterLastTab(line).substr(0, kTotalTextLength));
}

double LineValue(std::string_view line, char decimalSeparator) {
  double value = 0;
  return TryTextToFloat(TotalText(line), decimalSeparator, value) ? value : 0;
}

bool TryTextToFloat(std::string_view text, char decimalSeparator, double& value) {
  text = TrimBlanks(text);
  std::string number;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    // std::from_chars reads a leading minus but refuses a plus, so only the minus is copied.
    if (text.front() == '-') number += '-';
    text.remove_prefix(1);
  }
  // A digit must come first (after a separator at most), which also keeps out "inf" and "nan".
  const bool startsWithDigit =
      !text.empty() && (IsDigit(text.front()) ||
                        (text.front() == decimalSeparator && text.size() > 1 && IsDigit(text[1])));
  if (!startsWithDigit) return false;
  for (const char c : text) {
    if (c == decimalSeparator) {
      // std::from_chars knows only the point, whatever the locale. A second separator also becomes
      // a point, where parsing stops, so "1,2,3" fails the end check below.
      number += '.';
    } else if (c == '.') {
      return false;
    } else {
      number += c;
    }
  }
  double parsed = 0;
  const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), parsed);
  // Trailing characters and numbers out of range are refused here, with the caller's value still
  // untouched.
  if (error != std::errc() || end != number.data() + number.size()) return false;
  value = parsed;
  return true;
}

double TextToFloat(std::string_view text, char decimalSeparator) {
  double value = 0;
  if (!TryTextToFloat(text, decimalSeparator, value)) {
    throw EConvertError("'" + std::string(text) + "' is not a valid floating point value");
  }
  return value;
}

std::optional<double> Spread(double x, double y) {
  if (x + y == 0) return std::nullopt;
  const double difference = std::fabs(x - y);
  const double mean = (x + y) / 2;
  // For 90 and 110 the difference is 20 and the mean 100, which gives 20.
  return 100 * difference / mean;
}
