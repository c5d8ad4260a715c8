#pragma once

#include <optional>
#include <string>
#include <string_view>

// The fields of a report line ("name TAB placement TAB figures..."), as the report's analysis
// and the benchmark's own measurements read them back.

// The 1-based position of the first `c` in `s`; 0 when `s` is empty or holds no `c`.
int CharPos(char c, std::string_view s);

// The text before the first TAB; empty when the line holds no TAB.
std::string LineName(std::string_view line);
// The name without its last two characters (the placement suffix "_a" to "_d").
std::string LineBase(std::string_view line);
// The one character after the first TAB (the first character when there is no TAB).
std::string PlacementField(std::string_view line);
// The first five characters after the last TAB.
std::string TotalText(std::string_view line);
// The total text as a number; 0 when it is not one.
double LineValue(std::string_view line, char decimalSeparator);

// The text-to-float conversion: blanks around the number, an optional sign, digits with at most one
// `decimalSeparator`, an optional exponent. False when the text is not such a number.
bool TryTextToFloat(std::string_view text, char decimalSeparator, double& value);
// The same, raising EConvertError "'%s' is not a valid floating point value" for a non-number.
double TextToFloat(std::string_view text, char decimalSeparator);

// 100 * |x - y| / ((x + y) / 2); no value when x + y is 0, where the relative spread is undefined.
std::optional<double> Spread(double x, double y);

// The text after the last TAB; the whole line when it holds none.
std::string_view TextAfterLastTab(std::string_view line);
