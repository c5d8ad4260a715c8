// C++ versions of the second contributor's IA32 candidates 4, 6 and 7, built instead of the
// x86-64 assembler where that cannot be used. They take the same steps as the assembler: the
// combined sign-and-digits value B (bit 31 the sign, low byte the digits-seen flag), the one
// success comparison of the scanning routines, the unrolled first digits of version 7.

#include <cstddef>
#include <cstdint>

#include "candidates/CandidateCopies.h"
#include "candidates/StrToInt32NEBUnit.h"
#include "candidates/StrToInt32RTLUnit.h"

namespace {

// The largest decimal accumulator that can take one more digit and stay within 32 bits; the
// range test after the digits then rejects what passed 2^31 - 1.
constexpr uint32_t kDecimalBound = 0x0CCCCCCC;
// The largest hexadecimal accumulator that can take one more digit without passing 2^32 - 1.
constexpr uint32_t kHexBound = 0x0FFFFFFF;
constexpr uint32_t kMinInt32Magnitude = 0x80000000u;
constexpr uint32_t kSignBit = 0x80000000u;
// The NUL minus 48, as a byte: the last d of every successful scan.
constexpr uint8_t kNulDigit = 208;

uint32_t WithDigitsFlag(uint32_t b) {
  return (b & 0xFFFFFF00u) | 1u;
}
uint32_t WithoutDigitsFlag(uint32_t b) {
  return b & 0xFFFFFF00u;
}
bool DigitsSeen(uint32_t b) {
  return static_cast<uint8_t>(b) != 0;
}
bool Negative(uint32_t b) {
  return (b & kSignBit) != 0;
}
// 0 after a digit, 255 without one: OR-ed into d, it keeps 208 only when a digit was seen.
uint8_t SuccessMask(uint32_t b) {
  return static_cast<uint8_t>(static_cast<uint8_t>(b) - 1);
}
// B shifted right arithmetically by 31: 0, or all ones under "-".
uint32_t SignMask(uint32_t b) {
  return static_cast<uint32_t>(static_cast<int32_t>(b) >> 31);
}
uint32_t ApplySign(uint32_t v, uint32_t mask) {
  return (v ^ mask) - mask;
}
uint32_t TimesTenPlus(uint32_t v, uint32_t d) {
  return d + 2 * (5 * v);
}
// Only the multiples of 8 below 128 pass; of those, "x" and "X" open hexadecimal.
bool MaybeHexX(uint32_t c) {
  return (c & 135) == 0;
}
bool IsHexX(uint32_t c) {
  return (c | 32) == 'x';
}
// Ten digits can pass the signed range; only 2147483648 under "-" is let through.
bool InSignedRange(uint32_t v, uint32_t b) {
  return v < kMinInt32Magnitude || (v == kMinInt32Magnitude && Negative(b));
}

// Versions 4 and 6 give the same results and positions. Version 6 tests the decimal digit on the
// low byte; its other differences (testing "+" before "-", preparing the success mask before the
// negation) are instruction order, which C++ leaves to the compiler.
template <int kVersion>
[[gnu::always_inline]] inline int32_t ValInt32(const char* chars, int32_t* position) {
  if (chars == nullptr) {
    *position = 1;
    return 0;
  }
  uint32_t v = 0;
  uint32_t b = 0;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(chars);
  uint8_t c = *p;
  while (c == ' ') c = *++p;

  bool hex = false;
  // Sign, "$" and "0" are all at most "0"; bytes from 128 up are negative and fail later.
  if (static_cast<int8_t>(c) <= '0') {
    if (c == '-' || c == '+') {
      b = WithoutDigitsFlag(44u - c);
      c = *++p;
    }
    if (c == '$') {
      hex = true;
    } else if (c == '0') {
      c = *++p;
      b = WithDigitsFlag(b);
    }
  }
  if (!hex) hex = MaybeHexX(c) && IsHexX(c);

  uint8_t d;
  if (hex) {
    b = WithoutDigitsFlag(b);
    for (;;) {
      c = *++p;
      d = static_cast<uint8_t>(c - 48);
      if (d > 9) {
        if (static_cast<uint8_t>(d - 49) < 26) d = static_cast<uint8_t>(d - 32);
        // d - 7 only classifies: a character that is no digit keeps d = c - 48, folded.
        const uint8_t letter = static_cast<uint8_t>(d - 7);
        if (letter < 10 || letter > 15) break;
        d = letter;
      }
      if (v > kHexBound) break;
      v = (v << 4) + d;
      b = WithDigitsFlag(b);
    }
  } else {
    for (;;) {
      if constexpr (kVersion == 6) {
        d = static_cast<uint8_t>(c - 48);
        if (d > 9) break;
      } else {
        const uint32_t wide = c - 48u;
        d = static_cast<uint8_t>(wide);
        if (wide > 9) break;
      }
      if (v > kDecimalBound) break;
      v = TimesTenPlus(v, d);
      b = WithDigitsFlag(b);
      c = *++p;
    }
    if (!InSignedRange(v, b)) {
      --p;
      b = WithoutDigitsFlag(b);
    }
  }

  v = ApplySign(v, SignMask(b));
  // One comparison: the scan stopped at the NUL and saw a digit.
  const unsigned char* start = reinterpret_cast<const unsigned char*>(chars);
  *position = (d | SuccessMask(b)) == kNulDigit ? 0 : static_cast<int32_t>(p - start) + 1;
  return static_cast<int32_t>(v);
}

using TValInt32Function = int32_t (*)(const char* chars, int32_t* position);

template <TValInt32Function ValInt32Copy>
[[gnu::always_inline]] inline int32_t RaiseOnPosition(const char* chars, std::size_t length) {
  int32_t position;
  const int32_t value = ValInt32Copy(chars, &position);
  if (position != 0) RaiseInvalidInteger(chars, length);
  return value;
}

template <TValInt32Function ValInt32Copy>
[[gnu::always_inline]] inline int32_t JumpOnPosition(const char* chars, std::size_t length) {
  int32_t position;
  const int32_t value = ValInt32Copy(chars, &position);
  if (position != 0) RaiseInvalidInteger_NEB(chars, length);
  return value;
}

// What version 7 makes of a character after a hexadecimal prefix.
constexpr int kOutsideDigits = -1;  // below "0" or above "z"
constexpr int kNotHexDigit = -2;    // any other character that is no digit

// d = c - 48 as a byte; (d OR 32) - 39 folds the letters onto 10 to 15.
int HexDigit7(uint32_t c, uint32_t zero, uint32_t nine) {
  uint8_t d = static_cast<uint8_t>(c - zero);
  if (d <= nine) return d;
  if (d > 74) return kOutsideDigits;
  d = static_cast<uint8_t>((d | 32) - 39);
  return d < 10 || d > 15 ? kNotHexDigit : d;
}

[[gnu::always_inline]] inline int32_t Convert7(const char* chars, std::size_t length) {
  if (chars == nullptr) RaiseInvalidInteger_NEB(chars, length);
  const uint32_t zero = 48;
  const uint32_t nine = 9;
  uint32_t v = 0;
  uint32_t b = 0;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(chars);
  uint32_t c;
  do c = *p++;
  while (c == ' ');

  enum class TPath { kHex, kXTest, kDecimal };
  TPath path;
  if (c <= zero) {
    if (c == '$') {
      path = TPath::kHex;
    } else if (c == '-' || c == '+') {
      if (c == '-') b = kSignBit;
      c = *p++;
      if (c == '$') {
        path = TPath::kHex;
      } else {
        if (c == zero) {
          c = *p++;
          b += 1;
        }
        path = MaybeHexX(c) ? TPath::kXTest : TPath::kDecimal;
      }
    } else if (c == zero) {
      c = *p++;
      b = WithDigitsFlag(b);
      path = TPath::kXTest;
    } else {
      RaiseInvalidInteger_NEB(chars, length);
    }
  } else {
    path = MaybeHexX(c) ? TPath::kXTest : TPath::kDecimal;
  }
  if (path == TPath::kXTest) {
    if (IsHexX(c)) {
      b = WithoutDigitsFlag(b);
      path = TPath::kHex;
    } else {
      path = TPath::kDecimal;
    }
  }

  if (path == TPath::kDecimal) {
    uint32_t d = c - zero;
    if (d > nine) {
      if (!DigitsSeen(b)) RaiseInvalidInteger_NEB(chars, length);
    } else {
      v = d;
      // The first nine digits cannot overflow: digits two to nine at fixed offsets, P unmoved.
      bool stopped = false;
#pragma GCC unroll 8
      for (int offset = 0; offset < 8; ++offset) {
        c = p[offset];
        d = c - zero;
        if (d > nine) {
          stopped = true;
          break;
        }
        v = TimesTenPlus(v, d);
      }
      if (!stopped) {
        for (;; ++p) {
          c = p[8];
          d = c - zero;
          if (d > nine) break;
          if (v > kDecimalBound) RaiseInvalidInteger_NEB(chars, length);
          v = TimesTenPlus(v, d);
        }
        if (!InSignedRange(v, b)) RaiseInvalidInteger_NEB(chars, length);
      }
    }
  } else {
    c = *p++;
    int digit = HexDigit7(c, zero, nine);
    if (digit < 0) RaiseInvalidInteger_NEB(chars, length);
    v = static_cast<uint32_t>(digit);
    // The first eight digits cannot overflow.
    bool stopped = false;
#pragma GCC unroll 7
    for (int k = 2; k <= 8; ++k) {
      c = *p++;
      digit = HexDigit7(c, zero, nine);
      if (digit == kOutsideDigits) {
        stopped = true;
        break;
      }
      if (digit == kNotHexDigit) RaiseInvalidInteger_NEB(chars, length);
      v = (v << 4) | static_cast<uint32_t>(digit);
    }
    if (!stopped) {
      for (;; ++p) {
        c = *p;
        digit = HexDigit7(c, zero, nine);
        if (digit == kOutsideDigits) break;
        if (digit == kNotHexDigit || v > kHexBound) RaiseInvalidInteger_NEB(chars, length);
        v = (v << 4) | static_cast<uint32_t>(digit);
      }
    }
  }

  if (c != 0) RaiseInvalidInteger_NEB(chars, length);
  return static_cast<int32_t>(ApplySign(v, SignMask(b)));
}

}  // namespace

extern "C" {

S32_PLACED(4) int32_t S32_CPP_NAME(ValInt32_NEB_IA32_4_a)(const char* chars, int32_t* position) {
  return ValInt32<4>(chars, position);
}
S32_PLACED(4) int32_t S32_CPP_NAME(ValInt32_NEB_IA32_4_b)(const char* chars, int32_t* position) {
  return ValInt32<4>(chars, position);
}
S32_PLACED(4) int32_t S32_CPP_NAME(ValInt32_NEB_IA32_4_c)(const char* chars, int32_t* position) {
  return ValInt32<4>(chars, position);
}
S32_PLACED(4) int32_t S32_CPP_NAME(ValInt32_NEB_IA32_4_d)(const char* chars, int32_t* position) {
  return ValInt32<4>(chars, position);
}

S32_PLACED(4) int32_t S32_CPP_NAME(StrToInt32_NEB_IA32_4_a)(const char* chars, std::size_t length) {
  return RaiseOnPosition<S32_CPP_NAME(ValInt32_NEB_IA32_4_a)>(chars, length);
}
S32_PLACED(8) int32_t S32_CPP_NAME(StrToInt32_NEB_IA32_4_b)(const char* chars, std::size_t length) {
  return RaiseOnPosition<S32_CPP_NAME(ValInt32_NEB_IA32_4_b)>(chars, length);
}
S32_PLACED(12)
int32_t S32_CPP_NAME(StrToInt32_NEB_IA32_4_c)(const char* chars, std::size_t length) {
  return RaiseOnPosition<S32_CPP_NAME(ValInt32_NEB_IA32_4_c)>(chars, length);
}
S32_PLACED(0) int32_t S32_CPP_NAME(StrToInt32_NEB_IA32_4_d)(const char* chars, std::size_t length) {
  return RaiseOnPosition<S32_CPP_NAME(ValInt32_NEB_IA32_4_d)>(chars, length);
}

S32_PLACED(4) int32_t S32_CPP_NAME(ValInt32_NEB_IA32_6_a)(const char* chars, int32_t* position) {
  return ValInt32<6>(chars, position);
}
S32_PLACED(8) int32_t S32_CPP_NAME(ValInt32_NEB_IA32_6_b)(const char* chars, int32_t* position) {
  return ValInt32<6>(chars, position);
}
S32_PLACED(12) int32_t S32_CPP_NAME(ValInt32_NEB_IA32_6_c)(const char* chars, int32_t* position) {
  return ValInt32<6>(chars, position);
}
S32_PLACED(0) int32_t S32_CPP_NAME(ValInt32_NEB_IA32_6_d)(const char* chars, int32_t* position) {
  return ValInt32<6>(chars, position);
}

S32_PLACED(0) int32_t S32_CPP_NAME(StrToInt32_NEB_IA32_6_a)(const char* chars, std::size_t length) {
  return JumpOnPosition<S32_CPP_NAME(ValInt32_NEB_IA32_6_a)>(chars, length);
}
S32_PLACED(8) int32_t S32_CPP_NAME(StrToInt32_NEB_IA32_6_b)(const char* chars, std::size_t length) {
  return JumpOnPosition<S32_CPP_NAME(ValInt32_NEB_IA32_6_b)>(chars, length);
}
S32_PLACED(4) int32_t S32_CPP_NAME(StrToInt32_NEB_IA32_6_c)(const char* chars, std::size_t length) {
  return JumpOnPosition<S32_CPP_NAME(ValInt32_NEB_IA32_6_c)>(chars, length);
}
S32_PLACED(12)
int32_t S32_CPP_NAME(StrToInt32_NEB_IA32_6_d)(const char* chars, std::size_t length) {
  return JumpOnPosition<S32_CPP_NAME(ValInt32_NEB_IA32_6_d)>(chars, length);
}

S32_PLACED(4) int32_t S32_CPP_NAME(StrToInt32_NEB_IA32_7_a)(const char* chars, std::size_t length) {
  return Convert7(chars, length);
}
S32_PLACED(8) int32_t S32_CPP_NAME(StrToInt32_NEB_IA32_7_b)(const char* chars, std::size_t length) {
  return Convert7(chars, length);
}
S32_PLACED(12)
int32_t S32_CPP_NAME(StrToInt32_NEB_IA32_7_c)(const char* chars, std::size_t length) {
  return Convert7(chars, length);
}
S32_PLACED(0) int32_t S32_CPP_NAME(StrToInt32_NEB_IA32_7_d)(const char* chars, std::size_t length) {
  return Convert7(chars, length);
}

}  // extern "C"
