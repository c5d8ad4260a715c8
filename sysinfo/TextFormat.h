#pragma once

#include <string>

// printf-style formatting into a std::string, in the process's C locale (whose decimal separator
// "%.1f" uses).
std::string FormatText(const char* format, ...) __attribute__((format(printf, 1, 2)));
