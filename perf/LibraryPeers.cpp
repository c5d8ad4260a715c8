/*
 * Wraps two standard library conversions in the candidates' signature; both share one scan of
 * blanks, sign and prefix, convert the bare digits and apply the sign last.
 */
#include "perf/LibraryPeers.h"

#include <charconv>
#include <cstdint>
#include <cstdlib>

namespace {

struct TNumberText {
  const char* Digits;
  bool Negative = false;
  int Base = 10;
};

// Blanks, then an optional sign, then "$", "x", "X", "0x" or "0X" for hexadecimal.
TNumberText Scan(const char* p) {
  TNumberText text{p};
  while (*p == ' ') ++p;
  // Either sign is consumed, but only a minus sets the flag.
  if (*p == '-' || *p == '+') text.Negative = *p++ == '-';
  if (*p == '$' || *p == 'x' || *p == 'X') {
    ++p;
    text.Base = 16;
  } else if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
    p += 2;
    text.Base = 16;
  }
  text.Digits = p;
  return text;
}

int32_t FromChars(const char* chars, std::size_t length) {
  const TNumberText text = Scan(chars);
  uint32_t magnitude = 0;
  std::from_chars(text.Digits, chars + length, magnitude, text.Base);
  // Unsigned negation covers the lowest value: magnitude 2147483648 negates to itself modulo 2^32
  // and casts to -2147483648.
  return static_cast<int32_t>(text.Negative ? 0u - magnitude : magnitude);
}

int32_t Strtol(const char* chars, std::size_t) {
  const TNumberText text = Scan(chars);
  // The length is unused here: strtol stops at the first non-digit, so the text needs a
  // terminator.
  const long magnitude = std::strtol(text.Digits, nullptr, text.Base);
  return static_cast<int32_t>(text.Negative ? -magnitude : magnitude);
}

}  // namespace

std::vector<TFunctionEntry> LibraryPeers() {
  return {{"std::from_chars", FromChars}, {"strtol", Strtol}};
}
