#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

// Raised for a malformed escape in a text given on the command line.
class BadEscape : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Decodes \\, \0, \t, \n, \r and \xHH; every other byte stands for itself.
std::string UnescapeText(std::string_view text);

// Escapes backslash, NUL, TAB, LF and CR as above, every other byte below 32 or from 127 up as
// \xHH with upper-case digits; every other byte stands as it is.
std::string EscapeText(std::string_view text);
