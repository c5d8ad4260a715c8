#pragma once

#include <string>
#include <string_view>

// The 8-bit text in UTF-8: bytes below 128 as they are, every other byte as its Latin-1
// character (two bytes).
std::string Latin1ToUtf8(std::string_view text);

// The shortest text that reads back as `value` ("219", "0.5", "1e+21"); empty for infinities and
// NaN, which neither JSON nor a spreadsheet can hold as a number.
std::string NumberText(double value);
