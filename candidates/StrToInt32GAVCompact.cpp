// C++ versions of the first contributor's compact IA32 candidates 4, 5, 40, 41, 42 and 43, for
// hosts without the x86-64 assembler versions. They run the same steps; of each member's code
// shape, source code can express where the bounds are held and the form of V*16 + d, while the
// pointer steps, the width of the end test and the sign-counter instructions are left to the
// compiler.

#include "candidates/CandidateCopies.h"
#include "candidates/StrToInt32GAVUnit.h"

namespace {

// The largest V that may take another digit: 214748364 decimal, so that V*10 + 9 is at most
// 2147483649, and 0x0FFFFFFF hexadecimal, so that V*16 + 15 stays within 32 bits.
constexpr uint32_t kDecimalBound = 0x0CCCCCCC;
constexpr uint32_t kHexBound = 0x0FFFFFFF;

// The code shapes that the source expresses.
struct TCompactShape {
  bool boundsInVariable;     // 4, 5: the current bound held in a variable, not in each comparison
  bool hexDoubledThenEight;  // 43: V*16 + d as d + 8*(2V); the others shift V by 4
};

constexpr TCompactShape kBoundsInVariable{true, false};
constexpr TCompactShape kBoundsInComparisons{false, false};
constexpr TCompactShape kHexDoubledThenEight{false, true};

// Loads the byte at P, widened, and advances P.
[[gnu::always_inline]] inline uint32_t ReadChar(const unsigned char*& p) {
  return *p++;
}

template <TCompactShape kShape>
[[gnu::always_inline]] inline uint32_t HexTimes16PlusDigit(uint32_t v, uint32_t d) {
  if constexpr (kShape.hexDoubledThenEight) {
    const uint32_t doubled = v + v;
    return d + 8 * doubled;
  } else {
    return (v << 4) + d;
  }
}

// Every failure leaves through RaiseInvalidInteger_GAV with the caller's arguments.
template <TCompactShape kShape>
[[gnu::always_inline]] inline int32_t CompactScan(const char* chars, std::size_t length) {
  if (chars == nullptr) RaiseInvalidInteger_GAV(chars, length);
  const unsigned char* p = reinterpret_cast<const unsigned char*>(chars);
  uint32_t c;
  do {
    c = ReadChar(p);
  } while (c == ' ');
  uint32_t v = 0;
  uint8_t n = 0;
  uint32_t bound = kDecimalBound;

  // One optional sign; a second one fails later as a non-digit.
  if (c == '-') {
    ++n;
    c = ReadChar(p);
  } else if (c == '+') {
    c = ReadChar(p);
  }

  // A leading "0" starts the prefix "0x"/"0X", is the whole number, or adds nothing.
  bool hex = c == '$' || c == 'x' || c == 'X';
  if (!hex) {
    if (c == '0') {
      c = ReadChar(p);
      hex = c == 'x' || c == 'X';
    } else if (c == 0) {
      RaiseInvalidInteger_GAV(chars, length);
    }
  }

  if (!hex) {
    // d = c - 48 on the byte: every non-digit, NUL included, ends up above 9. The bound is
    // tested before multiplying, so V stays within 32 bits and ends at most 2147483649.
    while (c != 0) {
      const uint8_t d = static_cast<uint8_t>(c - '0');
      if (d > 9) RaiseInvalidInteger_GAV(chars, length);
      if (v > (kShape.boundsInVariable ? bound : kDecimalBound)) {
        RaiseInvalidInteger_GAV(chars, length);
      }
      const uint32_t v5 = v + 4 * v;
      v = d + 2 * v5;
      c = ReadChar(p);
    }
    // N - 1 is 0 for a negative number and 255 for a positive one. Negated, a valid V is 0 or
    // negative (2147483648 negates to itself); unnegated it must not read negative.
    --n;
    if (n == 0) {
      v = 0u - v;
      if (static_cast<int32_t>(v) > 0) RaiseInvalidInteger_GAV(chars, length);
    } else if (static_cast<int32_t>(v) < 0) {
      RaiseInvalidInteger_GAV(chars, length);
    }
    return static_cast<int32_t>(v);
  }

  bound = kHexBound;
  c = ReadChar(p);
  if (c == 0) RaiseInvalidInteger_GAV(chars, length);
  do {
    // Everything from "a" up is shifted down by 32: "a" to "f" become "A" to "F", the rest
    // still fails below.
    if (c >= 'a') c -= 32;
    uint8_t d = static_cast<uint8_t>(c - '0');
    if (d > 9) {
      d = static_cast<uint8_t>(d - 17);
      if (d > 5) RaiseInvalidInteger_GAV(chars, length);
      d = static_cast<uint8_t>(d + 10);
    }
    if (v > (kShape.boundsInVariable ? bound : kHexBound)) RaiseInvalidInteger_GAV(chars, length);
    v = HexTimes16PlusDigit<kShape>(v, d);
    c = ReadChar(p);
  } while (c != 0);
  // No range test: the 32-bit pattern is the value, and a minus sign negates it.
  --n;
  if (n == 0) v = 0u - v;
  return static_cast<int32_t>(v);
}

}  // namespace

// One placement copy: aligned to 16 bytes, then `residue` bytes of NOPs before its entry.
#define S32_COMPACT_COPY(name, residue, shape)                                    \
  extern "C" S32_PLACED(residue) int32_t S32_CPP_NAME(name)(const char* chars,    \
                                                            std::size_t length) { \
    return CompactScan<shape>(chars, length);                                     \
  }

#define S32_COMPACT_COPIES(stem, shape, a, b, c, d) \
  S32_COMPACT_COPY(stem##_a, a, shape)              \
  S32_COMPACT_COPY(stem##_b, b, shape)              \
  S32_COMPACT_COPY(stem##_c, c, shape)              \
  S32_COMPACT_COPY(stem##_d, d, shape)

S32_COMPACT_COPIES(StrToInt32_GAV_IA32_4, kBoundsInVariable, 12, 0, 4, 8)
S32_COMPACT_COPIES(StrToInt32_GAV_IA32_5, kBoundsInVariable, 8, 0, 12, 4)
S32_COMPACT_COPIES(StrToInt32_GAV_IA32_40, kBoundsInComparisons, 12, 0, 4, 8)
S32_COMPACT_COPIES(StrToInt32_GAV_IA32_41, kBoundsInComparisons, 12, 8, 4, 0)
S32_COMPACT_COPIES(StrToInt32_GAV_IA32_42, kBoundsInComparisons, 12, 4, 0, 8)
S32_COMPACT_COPIES(StrToInt32_GAV_IA32_43, kHexDoubledThenEight, 0, 8, 4, 12)
