#include "UnrolledTwins.h"

#include <strtoint32/candidate.h>

#include "PairTables.h"

namespace {

[[noreturn]] void Reject(const char* chars, size_t length) {
  RaiseInvalidInteger(chars, length);
}

constexpr uint64_t kDecimalLimit = 0x7FFFFFFF;  // + 1 under "-"
constexpr uint64_t kMagnitudeBound = 0xFFFFFFFF;

int32_t WithSign(uint64_t magnitude, bool negative) {
  const uint32_t pattern = static_cast<uint32_t>(magnitude);
  return static_cast<int32_t>(negative ? 0u - pattern : pattern);
}

bool IsPrefixX(unsigned char c) {
  return (c | 0x20) == 'x';
}

int HexValue(unsigned char c) {
  return DigitOf(c, 16);
}

// The digits from p to the NUL, at least one; a magnitude beyond 32 bits rejects before it
// could overflow.
int32_t DecimalRun(const char* chars, size_t length, const unsigned char* p, bool negative) {
  uint64_t value = 0;
  const unsigned char* q = p;
  for (unsigned digit; (digit = *q - 48u) <= 9; ++q) {
    if (value > kMagnitudeBound) Reject(chars, length);
    value = value * 10 + digit;
  }
  if (q == p || *q != 0 || value > kDecimalLimit + negative) Reject(chars, length);
  return WithSign(value, negative);
}

int32_t HexRun(const char* chars, size_t length, const unsigned char* p, bool negative) {
  uint64_t value = 0;
  const unsigned char* q = p;
  for (int digit; (digit = HexValue(*q)) >= 0; ++q) {
    if (value > kMagnitudeBound >> 4) Reject(chars, length);
    value = value << 4 | static_cast<unsigned>(digit);
  }
  if (q == p || *q != 0) Reject(chars, length);
  return WithSign(value, negative);
}

// The aligned pair at p (an even address): its second byte may lie past the NUL, but inside the
// NUL's aligned word, which the contract allows and the address sanitizer is told.
__attribute__((no_sanitize_address)) unsigned PairAt(const unsigned char* p) {
  return p[0] | unsigned{p[1]} << 8;
}

// The pairs from p, after `value` of `digits` digits: true with the conversion in `result`, false
// where design 4 decides (more digits than fit, or what the pairs do not take).
bool DecimalPairs(const char* chars, size_t length, const unsigned char* p, uint64_t value,
                  int digits, bool negative, int32_t& result) {
  for (;; p += 2) {
    const unsigned code = S32DecimalPairs.code[PairAt(p)];
    if (code < pair_codes::kDecimalLastDigit) {
      value = value * 100 + code;
      digits += 2;
      if (digits > 10) return false;
      continue;
    }
    if (code < pair_codes::kDecimalEnd) {
      value = value * 10 + (code - pair_codes::kDecimalLastDigit);
      ++digits;
    } else if (code != pair_codes::kDecimalEnd) {
      return false;
    }
    if (digits > 10) return false;
    if (value > kDecimalLimit + negative) Reject(chars, length);
    result = WithSign(value, negative);
    return true;
  }
}

bool HexPairs(const unsigned char* p, uint64_t value, int digits, bool negative, int32_t& result) {
  for (;; p += 2) {
    const unsigned code = S32HexPairs.code[PairAt(p)];
    if (code <= 0xFF) {
      value = value << 8 | code;
      digits += 2;
      if (digits > 8) return false;
      continue;
    }
    if (code < pair_codes::kHexEnd) {
      value = value << 4 | (code & 0xF);
      ++digits;
    } else if (code != pair_codes::kHexEnd || digits == 0) {
      return false;
    }
    if (digits > 8) return false;
    result = WithSign(value, negative);
    return true;
  }
}

// The forms the pairs take; false for everything that design 4 decides.
bool TryPairs(const char* chars, size_t length, int32_t& result) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(chars);
  if (p[0] == '-') {
    const unsigned first = p[1] - 48u;
    if (first == 0 && p[2] == '0') return false;
    if (first == 0 && IsPrefixX(p[2])) {
      const int digit = HexValue(p[3]);
      return digit >= 0 && HexPairs(p + 4, static_cast<unsigned>(digit), 1, true, result);
    }
    if (first <= 9) return DecimalPairs(chars, length, p + 2, first, 1, true, result);
    return (p[1] == '$' || IsPrefixX(p[1])) && HexPairs(p + 2, 0, 0, true, result);
  }
  const unsigned code = S32DecimalPairs.code[PairAt(p)];
  if (code < pair_codes::kDecimalLastDigit) {
    return code != 0 && DecimalPairs(chars, length, p + 2, code, 2, false, result);
  }
  if (code < pair_codes::kDecimalEnd) {
    result = static_cast<int32_t>(code - pair_codes::kDecimalLastDigit);
    return true;
  }
  if (p[0] == '$' || IsPrefixX(p[0])) {
    const int digit = HexValue(p[1]);
    return digit >= 0 && HexPairs(p + 2, static_cast<unsigned>(digit), 1, false, result);
  }
  return p[0] == '0' && IsPrefixX(p[1]) && HexPairs(p + 2, 0, 0, false, result);
}

}  // namespace

int32_t SingleBytesTwin(const char* chars, size_t length) {
  if (chars == nullptr) Reject(chars, length);
  const unsigned char* p = reinterpret_cast<const unsigned char*>(chars);
  while (*p == ' ') ++p;
  const bool negative = *p == '-';
  if (negative || *p == '+') ++p;
  if (*p == '$' || IsPrefixX(*p)) return HexRun(chars, length, p + 1, negative);
  // p[1] is read only after a "0", so never past the NUL.
  if (*p == '0' && IsPrefixX(p[1])) return HexRun(chars, length, p + 2, negative);
  return DecimalRun(chars, length, p, negative);
}

int32_t PairsTwin(const char* chars, size_t length) {
  int32_t result;
  if (chars != nullptr && (reinterpret_cast<uintptr_t>(chars) & 1) == 0 &&
      TryPairs(chars, length, result)) {
    return result;
  }
  return SingleBytesTwin(chars, length);
}
