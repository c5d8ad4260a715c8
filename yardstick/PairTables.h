// The tables of the two-bytes-at-a-time design (design 5), shared by its assembler version and
// its C++ twin. Each is indexed by two bytes of a text as one 16-bit number, the first byte in
// the low half: decimal, 10 x d0 + d1 for two digits, 100 + d0 for a digit and the NUL, 110 when
// the first byte is the NUL, 255 else; hexadecimal, 16 x h0 + h1, 0x100 + h0, 0x200 and 0xFFFF
// in the same cases.
#pragma once

#include <cstdint>

constexpr int kPairCount = 65536;

template <typename T, int Base, T Invalid>
struct TPairTable {
  T code[kPairCount];
  constexpr TPairTable();
};

namespace pair_codes {
inline constexpr unsigned kDecimalLastDigit = 100;  // + the digit
inline constexpr unsigned kDecimalEnd = 110;
inline constexpr unsigned kHexLastDigit = 0x100;  // + the digit
inline constexpr unsigned kHexEnd = 0x200;
}  // namespace pair_codes

constexpr int DigitOf(int c, int base) {
  if (c >= '0' && c <= '9') return c - '0';
  const int lower = c | 0x20;
  return base == 16 && lower >= 'a' && lower <= 'f' ? lower - 'a' + 10 : -1;
}

template <typename T, int Base, T Invalid>
constexpr TPairTable<T, Base, Invalid>::TPairTable() : code{} {
  const unsigned lastDigit = Base == 10 ? pair_codes::kDecimalLastDigit : pair_codes::kHexLastDigit;
  const unsigned end = Base == 10 ? pair_codes::kDecimalEnd : pair_codes::kHexEnd;
  for (int word = 0; word < kPairCount; ++word) {
    const int first = DigitOf(word & 0xFF, Base);
    const int second = DigitOf(word >> 8, Base);
    T value = Invalid;
    if ((word & 0xFF) == 0) {
      value = static_cast<T>(end);
    } else if (first >= 0 && (word >> 8) == 0) {
      value = static_cast<T>(lastDigit + static_cast<unsigned>(first));
    } else if (first >= 0 && second >= 0) {
      value = static_cast<T>(Base * first + second);
    }
    code[word] = value;
  }
}

using TDecimalPairs = TPairTable<uint8_t, 10, 255>;
using THexPairs = TPairTable<uint16_t, 16, 0xFFFF>;

// Named for the assembler, inside the library only.
extern "C" {
__attribute__((visibility("hidden"))) extern const TDecimalPairs S32DecimalPairs;
__attribute__((visibility("hidden"))) extern const THexPairs S32HexPairs;
}
