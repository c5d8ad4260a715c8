// The first contributor's portable candidates, versions 24, 25 and 26, each in four placement
// copies. They scan the text by index, one byte at a time up to its first NUL, and raise at the
// point where the text fails.

#include <cstddef>
#include <cstdint>

#include "candidates/StrToInt32GAVUnit.h"
#include "candidates/StrToInt32RTLUnit.h"

#define S32_INLINE [[gnu::always_inline]] inline

namespace {

// The largest decimal accumulator that can take one more digit without passing 2^31 - 1.
constexpr uint32_t kDecimalBound = 214748364;  // 0x0CCCCCCC
// The largest hexadecimal accumulator that can take one more digit without leaving 32 bits.
constexpr uint32_t kHexBound = 0x0FFFFFFF;

// Only "a" to "z" are changed.
S32_INLINE char UpCase(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
}

S32_INLINE bool IsHexPrefix(char c) {
  return c == '$' || c == 'X' || c == 'x';
}

S32_INLINE bool IsDecimalDigit(char c) {
  return c >= '0' && c <= '9';
}

// Where the digits start, and what the blanks, the sign and the prefix before them said.
struct TDigitsStart {
  std::size_t I;
  bool Neg;
  bool Hex;
};

// Skips the blanks, reads the sign and the prefix, and rejects a text that has no character left
// for the digits. S[I + 2] is looked at only after S[I + 1] proved to be a "0", so nothing past
// the terminating NUL is read.
S32_INLINE TDigitsStart FindDigits(const char* S, std::size_t length) {
  if (S == nullptr || S[0] == '\0') RaiseInvalidInteger(S, length);
  std::size_t I = 0;
  while (S[I] == ' ') {
    ++I;
    if (S[I] == '\0') RaiseInvalidInteger(S, length);
  }
  bool Neg = false;
  bool Hex = false;
  const char c = S[I];
  if (IsHexPrefix(c)) {
    Hex = true;
    I += 1;
  } else if (c == '0') {
    // Otherwise the "0" stays, to be read as an ordinary decimal digit.
    if (UpCase(S[I + 1]) == 'X') {
      Hex = true;
      I += 2;
    }
  } else if (c == '+' || c == '-') {
    if (IsHexPrefix(S[I + 1])) {
      Hex = true;
      I += 1;
    } else if (S[I + 1] == '0' && UpCase(S[I + 2]) == 'X') {
      Hex = true;
      I += 2;
    }
    I += 1;  // the sign itself; a second sign fails later as a non-digit
    Neg = c == '-';
  }
  if (S[I] == '\0') RaiseInvalidInteger(S, length);
  return TDigitsStart{I, Neg, Hex};
}

// The value of a hexadecimal digit; any other character rejects the text.
S32_INLINE uint32_t HexDigitValue(char c, const char* S, std::size_t length) {
  if (c >= '0' && c <= '9') return static_cast<uint32_t>(c - 48);
  if (c >= 'A' && c <= 'F') return static_cast<uint32_t>(c - 55);
  if (c >= 'a' && c <= 'f') return static_cast<uint32_t>(c - 87);
  RaiseInvalidInteger(S, length);
}

// One more hexadecimal digit, after the size test: at most eight significant digits.
S32_INLINE uint32_t AddHexDigit(uint32_t V, char c, const char* S, std::size_t length) {
  if (V > kHexBound) RaiseInvalidInteger(S, length);
  return (V << 4) + HexDigitValue(c, S, length);
}

// At V = kDecimalBound a last digit may still follow: up to "7" for a positive number (2147483647),
// up to "8" for a negative one (2147483648).
S32_INLINE bool ExceedsLastDigitLimit(char c, bool Neg) {
  return Neg ? c == '9' : c == '8' || c == '9';
}

// One more decimal digit, after the size test and the last-digit test. The sign is consulted
// only when V = kDecimalBound.
S32_INLINE uint32_t AddDecimalDigit(uint32_t V, char c, bool Neg, const char* S,
                                    std::size_t length) {
  if (V > kDecimalBound) RaiseInvalidInteger(S, length);
  if (V == kDecimalBound && ExceedsLastDigitLimit(c, Neg)) RaiseInvalidInteger(S, length);
  if (!IsDecimalDigit(c)) RaiseInvalidInteger(S, length);
  return V * 10 + static_cast<uint32_t>(c - 48);
}

S32_INLINE int32_t ApplySign(uint32_t V, bool Neg) {
  return static_cast<int32_t>(Neg ? 0u - V : V);
}

S32_INLINE uint32_t HexLoop(const char* S, std::size_t length, std::size_t I) {
  uint32_t V = 0;
  for (; S[I] != '\0'; ++I) V = AddHexDigit(V, S[I], S, length);
  return V;
}

// Version 24: the sign chooses, once, one of two decimal loops with its own last-digit limit.
S32_INLINE int32_t GAVPas24(const char* S, std::size_t length) {
  const TDigitsStart start = FindDigits(S, length);
  std::size_t I = start.I;
  uint32_t V = 0;
  if (start.Hex) {
    V = HexLoop(S, length, I);
  } else if (start.Neg) {
    for (; S[I] != '\0'; ++I) V = AddDecimalDigit(V, S[I], true, S, length);
  } else {
    for (; S[I] != '\0'; ++I) V = AddDecimalDigit(V, S[I], false, S, length);
  }
  return ApplySign(V, start.Neg);
}

// Version 25: one decimal loop for both signs, which consults the sign only at V = kDecimalBound.
S32_INLINE int32_t GAVPas25(const char* S, std::size_t length) {
  const TDigitsStart start = FindDigits(S, length);
  std::size_t I = start.I;
  uint32_t V = 0;
  if (start.Hex) {
    V = HexLoop(S, length, I);
  } else {
    for (; S[I] != '\0'; ++I) V = AddDecimalDigit(V, S[I], start.Neg, S, length);
  }
  return ApplySign(V, start.Neg);
}

// Version 26: as 25, with the first digit taken out of the loops. It is tested for validity and
// added without a size test; each loop then tests for the NUL at its bottom, right after
// advancing, and is entered there, so a single digit ("0", "+7") never enters the loop body.
S32_INLINE int32_t GAVPas26(const char* S, std::size_t length) {
  const TDigitsStart start = FindDigits(S, length);
  std::size_t I = start.I;
  uint32_t V;
  if (start.Hex) {
    V = HexDigitValue(S[I], S, length);
    while (S[++I] != '\0') V = AddHexDigit(V, S[I], S, length);
  } else {
    if (!IsDecimalDigit(S[I])) RaiseInvalidInteger(S, length);
    V = static_cast<uint32_t>(S[I] - 48);
    while (S[++I] != '\0') V = AddDecimalDigit(V, S[I], start.Neg, S, length);
  }
  return ApplySign(V, start.Neg);
}

}  // namespace

// One placement copy: its entry at `residue` bytes past a 16-byte boundary (S32_PLACED); the build
// flags of this file keep the copies' code byte-identical.
#define S32_PLACED_COPY(name, residue, body)                                           \
  extern "C" S32_PLACED(residue) int32_t name(const char* chars, std::size_t length) { \
    return body(chars, length);                                                        \
  }

S32_PLACED_COPY(StrToInt32_GAV_Pas_24_a, 4, GAVPas24)
S32_PLACED_COPY(StrToInt32_GAV_Pas_24_b, 8, GAVPas24)
S32_PLACED_COPY(StrToInt32_GAV_Pas_24_c, 12, GAVPas24)
S32_PLACED_COPY(StrToInt32_GAV_Pas_24_d, 0, GAVPas24)

S32_PLACED_COPY(StrToInt32_GAV_Pas_25_a, 0, GAVPas25)
S32_PLACED_COPY(StrToInt32_GAV_Pas_25_b, 12, GAVPas25)
S32_PLACED_COPY(StrToInt32_GAV_Pas_25_c, 8, GAVPas25)
S32_PLACED_COPY(StrToInt32_GAV_Pas_25_d, 4, GAVPas25)

S32_PLACED_COPY(StrToInt32_GAV_Pas_26_a, 0, GAVPas26)
S32_PLACED_COPY(StrToInt32_GAV_Pas_26_b, 4, GAVPas26)
S32_PLACED_COPY(StrToInt32_GAV_Pas_26_c, 8, GAVPas26)
S32_PLACED_COPY(StrToInt32_GAV_Pas_26_d, 12, GAVPas26)
