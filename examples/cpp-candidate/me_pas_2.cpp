// StrToInt32_ME_Pas_2: digit values from one table, in four placement copies of one body.
#include <strtoint32/candidate.h>

#include <array>
#include <cstddef>
#include <cstdint>

namespace {

constexpr uint8_t kNoDigit = 0xFF;

// The value of each byte as a hexadecimal digit; kNoDigit for every other byte.
constexpr std::array<uint8_t, 256> kDigitValues = [] {
  std::array<uint8_t, 256> values{};
  values.fill(kNoDigit);
  for (int c = 0; c < 10; ++c) values['0' + c] = static_cast<uint8_t>(c);
  for (int c = 0; c < 6; ++c) {
    values['a' + c] = static_cast<uint8_t>(10 + c);
    values['A' + c] = static_cast<uint8_t>(10 + c);
  }
  return values;
}();

[[gnu::always_inline]] inline int32_t Convert(const char* s, std::size_t length) {
  if (s == nullptr) RaiseInvalidInteger(s, length);
  std::size_t i = 0;
  while (s[i] == ' ') ++i;
  const bool negative = s[i] == '-';
  if (s[i] == '-' || s[i] == '+') ++i;
  uint32_t radix = 10;
  if (s[i] == '$' || s[i] == 'x' || s[i] == 'X') {
    radix = 16;
    i += 1;
  } else if (s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
    radix = 16;
    i += 2;
  }
  if (s[i] == '\0') RaiseInvalidInteger(s, length);
  // Either radix: the value may not pass this bound before the next digit is added.
  const uint64_t bound = radix == 16 ? 0xFFFFFFFFu : negative ? 2147483648u : 2147483647u;
  uint64_t value = 0;
  for (; s[i] != '\0'; ++i) {
    const uint8_t digit = kDigitValues[static_cast<unsigned char>(s[i])];
    if (digit >= radix) RaiseInvalidInteger(s, length);
    value = value * radix + digit;
    if (value > bound) RaiseInvalidInteger(s, length);
  }
  const auto pattern = static_cast<uint32_t>(value);
  return static_cast<int32_t>(negative ? 0u - pattern : pattern);
}

}  // namespace

#define ME_PAS_2_COPY(name, residue)                                                          \
  extern "C" STRTOINT32_PLACED(residue) int32_t name(const char* chars, std::size_t length) { \
    return Convert(chars, length);                                                            \
  }

ME_PAS_2_COPY(StrToInt32_ME_Pas_2_a, 0)
ME_PAS_2_COPY(StrToInt32_ME_Pas_2_b, 4)
ME_PAS_2_COPY(StrToInt32_ME_Pas_2_c, 8)
ME_PAS_2_COPY(StrToInt32_ME_Pas_2_d, 12)

namespace {
constexpr strtoint32_entry kEntries[] = {STRTOINT32_COPY_ENTRIES(StrToInt32_ME_Pas_2)};
}

extern "C" STRTOINT32_LIBRARY(kEntries)
