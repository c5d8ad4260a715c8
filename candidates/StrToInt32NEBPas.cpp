// The second contributor's portable candidates PAS 4, 6 and 7 with their placement copies.
//
// Versions 4 and 6 are a scanning routine that reports an error position and a wrapper that
// raises; version 7 runs the scan of version 6 inside the entry and raises in place. The scan reads
// one byte at a time up to the first NUL and never beyond; it does not use the length.

#include <cstddef>
#include <cstdint>

#include "candidates/CandidateCopies.h"
#include "candidates/StrToInt32NEBUnit.h"
#include "candidates/StrToInt32RTLUnit.h"

namespace {

// The largest decimal accumulator that can take one more digit without passing 2^31 - 1.
constexpr uint32_t kDecimalBound = 214748364;
// The largest hexadecimal accumulator that can take one more digit without passing 2^32 - 1.
constexpr uint32_t kHexBound = 0x0FFFFFFF;
constexpr uint32_t kMinInt32Magnitude = 0x80000000u;

constexpr int kNotHexDigit = -1;

unsigned char UpperCase(unsigned char c) {
  return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 32) : c;
}

// How version 4 tests the "x" prefix, values the hexadecimal digits and bounds the accumulator.
struct TVersion4 {
  static bool IsHexX(unsigned char c) { return UpperCase(c) == 'X'; }
  static int HexDigit(unsigned char c) {
    if (c >= '0' && c <= '9') return c - 48;
    if (c >= 'A' && c <= 'F') return c - 65 + 10;
    if (c >= 'a' && c <= 'f') return c - 97 + 10;
    return kNotHexDigit;
  }
  static bool HexFull(uint32_t v) {
    return static_cast<int32_t>(v) < 0 || static_cast<int32_t>(v) > static_cast<int32_t>(kHexBound);
  }
};

// Version 6: the same results with fewer operations.
struct TVersion6 {
  static bool IsHexX(unsigned char c) { return (c | 0x20) == 'x'; }
  static int HexDigit(unsigned char c) {
    if (c >= '0' && c <= '9') return c - 48;
    if (c >= 'A' && c <= 'F') return c - 55;
    if (c >= 'a' && c <= 'f') return c - 87;
    return kNotHexDigit;
  }
  static bool HexFull(uint32_t v) { return v > kHexBound; }
};

// Scans a text that has storage. Returns true when the scan stopped at the NUL after at least one
// digit; `value` receives the signed accumulator, `stop` the character at which the scan stopped.
template <typename TVersion>
[[gnu::always_inline]] inline bool Scan(const char* chars, uint32_t& value, const char*& stop) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(chars);
  uint32_t v = 0;
  bool negative = false;
  bool hex = false;
  bool digits = false;

  while (*p == ' ') ++p;
  if (*p == '+' || *p == '-') {
    negative = *p == '-';
    ++p;
  }
  if (*p == '$') {
    hex = true;
    ++p;
  } else {
    if (*p == '0') {  // counts as a digit, and may open the prefix "0x"
      ++p;
      digits = true;
    }
    if (TVersion::IsHexX(*p)) {
      hex = true;
      ++p;
    }
  }

  if (hex) {
    digits = false;
    for (int digit; (digit = TVersion::HexDigit(*p)) != kNotHexDigit; ++p) {
      if (TVersion::HexFull(v)) break;
      v = v * 16 + static_cast<uint32_t>(digit);
      digits = true;
    }
  } else {
    for (; *p >= '0' && *p <= '9' && v <= kDecimalBound; ++p) {
      v = v * 10 + (*p - 48u);
      digits = true;
    }
    // Ten digits can pass the signed range; only 2147483648 under "-" is let through.
    if (static_cast<int32_t>(v) < 0 && !(v == kMinInt32Magnitude && negative)) {
      --p;
      digits = false;
    }
  }

  if (negative) v = 0u - v;
  value = v;
  stop = reinterpret_cast<const char*>(p);
  return digits && *p == '\0';
}

template <typename TVersion>
[[gnu::always_inline]] inline int32_t ValInt32(const char* chars, int32_t* position) {
  *position = 0;
  if (chars == nullptr) {
    *position = 1;
    return 0;
  }
  uint32_t value;
  const char* stop;
  if (!Scan<TVersion>(chars, value, stop)) *position = static_cast<int32_t>(stop - chars) + 1;
  return static_cast<int32_t>(value);
}

using TValInt32Function = int32_t (*)(const char* chars, int32_t* position);

template <TValInt32Function ValInt32Copy>
[[gnu::always_inline]] inline int32_t RaiseOnPosition(const char* chars, std::size_t length) {
  int32_t position;
  const int32_t value = ValInt32Copy(chars, &position);
  if (position != 0) RaiseInvalidInteger(chars, length);
  return value;
}

[[gnu::always_inline]] inline int32_t RaiseInPlace(const char* chars, std::size_t length) {
  if (chars == nullptr) RaiseInvalidInteger(chars, length);
  uint32_t value;
  const char* stop;
  if (!Scan<TVersion6>(chars, value, stop)) RaiseInvalidInteger(chars, length);
  return static_cast<int32_t>(value);
}

}  // namespace

extern "C" {

S32_PLACED(4) int32_t ValInt32_NEB_PAS_4_a(const char* chars, int32_t* position) {
  return ValInt32<TVersion4>(chars, position);
}
S32_PLACED(0) int32_t ValInt32_NEB_PAS_4_b(const char* chars, int32_t* position) {
  return ValInt32<TVersion4>(chars, position);
}
S32_PLACED(12) int32_t ValInt32_NEB_PAS_4_c(const char* chars, int32_t* position) {
  return ValInt32<TVersion4>(chars, position);
}
S32_PLACED(8) int32_t ValInt32_NEB_PAS_4_d(const char* chars, int32_t* position) {
  return ValInt32<TVersion4>(chars, position);
}

S32_PLACED(4) int32_t StrToInt32_NEB_PAS_4_a(const char* chars, std::size_t length) {
  return RaiseOnPosition<ValInt32_NEB_PAS_4_a>(chars, length);
}
S32_PLACED(8) int32_t StrToInt32_NEB_PAS_4_b(const char* chars, std::size_t length) {
  return RaiseOnPosition<ValInt32_NEB_PAS_4_b>(chars, length);
}
S32_PLACED(12) int32_t StrToInt32_NEB_PAS_4_c(const char* chars, std::size_t length) {
  return RaiseOnPosition<ValInt32_NEB_PAS_4_c>(chars, length);
}
S32_PLACED(0) int32_t StrToInt32_NEB_PAS_4_d(const char* chars, std::size_t length) {
  return RaiseOnPosition<ValInt32_NEB_PAS_4_d>(chars, length);
}

S32_PLACED(4) int32_t ValInt32_NEB_PAS_6_a(const char* chars, int32_t* position) {
  return ValInt32<TVersion6>(chars, position);
}
S32_PLACED(0) int32_t ValInt32_NEB_PAS_6_b(const char* chars, int32_t* position) {
  return ValInt32<TVersion6>(chars, position);
}
S32_PLACED(12) int32_t ValInt32_NEB_PAS_6_c(const char* chars, int32_t* position) {
  return ValInt32<TVersion6>(chars, position);
}
S32_PLACED(8) int32_t ValInt32_NEB_PAS_6_d(const char* chars, int32_t* position) {
  return ValInt32<TVersion6>(chars, position);
}

S32_PLACED(4) int32_t StrToInt32_NEB_PAS_6_a(const char* chars, std::size_t length) {
  return RaiseOnPosition<ValInt32_NEB_PAS_6_a>(chars, length);
}
S32_PLACED(8) int32_t StrToInt32_NEB_PAS_6_b(const char* chars, std::size_t length) {
  return RaiseOnPosition<ValInt32_NEB_PAS_6_b>(chars, length);
}
S32_PLACED(12) int32_t StrToInt32_NEB_PAS_6_c(const char* chars, std::size_t length) {
  return RaiseOnPosition<ValInt32_NEB_PAS_6_c>(chars, length);
}
S32_PLACED(0) int32_t StrToInt32_NEB_PAS_6_d(const char* chars, std::size_t length) {
  return RaiseOnPosition<ValInt32_NEB_PAS_6_d>(chars, length);
}

S32_PLACED(4) int32_t StrToInt32_NEB_PAS_7_a(const char* chars, std::size_t length) {
  return RaiseInPlace(chars, length);
}
S32_PLACED(8) int32_t StrToInt32_NEB_PAS_7_b(const char* chars, std::size_t length) {
  return RaiseInPlace(chars, length);
}
S32_PLACED(12) int32_t StrToInt32_NEB_PAS_7_c(const char* chars, std::size_t length) {
  return RaiseInPlace(chars, length);
}
S32_PLACED(0) int32_t StrToInt32_NEB_PAS_7_d(const char* chars, std::size_t length) {
  return RaiseInPlace(chars, length);
}

}  // extern "C"
