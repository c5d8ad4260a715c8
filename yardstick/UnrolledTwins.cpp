#include "UnrolledTwins.h"

#include <strtoint32/candidate.h>

#include "PairTables.h"

namespace {

[[noreturn]] void Reject(const char* chars, size_t length) {
  RaiseInvalidInteger(chars, length);
}

constexpr uint64_t kDecimalLimit = 0x7FFFFFFF;  // + 1 under "-"
constexpr uint64_t kMagnitudeBound = 0xFFFFFFFF;
constexpr int kFirstPairOffset = 4;

int32_t WithSign(uint64_t magnitude, bool negative) {
  const uint32_t pattern = static_cast<uint32_t>(magnitude);
  return static_cast<int32_t>(negative ? 0u - pattern : pattern);
}

bool IsPrefixX(unsigned char c) {
  return (c | 0x20) == 'x';
}

// The aligned pair at p (an even address): its second byte may lie past the NUL, but inside the
// NUL's aligned word, which the contract allows and the address sanitizer is told.
__attribute__((no_sanitize_address)) unsigned PairAt(const unsigned char* p) {
  return p[0] | unsigned{p[1]} << 8;
}

// One digit run, from `p` (at least one digit) to the NUL, of a text at `chars`; a magnitude
// beyond 32 bits rejects before it could overflow. With `pairs`, a run that reaches offset 4 of
// a text at an even address goes on two bytes at a time.
class TDigitRun {
 public:
  TDigitRun(const char* chars, size_t length, bool negative, bool pairs)
      : chars_(chars),
        length_(length),
        negative_(negative),
        pairsFrom_(pairs && (reinterpret_cast<uintptr_t>(chars) & 1) == 0
                       ? reinterpret_cast<const unsigned char*>(chars) + kFirstPairOffset
                       : nullptr) {}

  int32_t Decimal(const unsigned char* p) const {
    uint64_t value = 0;
    const unsigned char* q = p;
    for (unsigned digit; q != pairsFrom_ && (digit = *q - 48u) <= 9; ++q) {
      Bound(value);
      value = value * 10 + digit;
    }
    if (q == pairsFrom_) return DecimalPairs(q, value, q != p);
    return Finish(q != p && *q == 0, value, kDecimalLimit + negative_);
  }

  int32_t Hex(const unsigned char* p) const {
    uint64_t value = 0;
    const unsigned char* q = p;
    for (int digit; q != pairsFrom_ && (digit = DigitOf(*q, 16)) >= 0; ++q) {
      Bound(value << 4);
      value = value << 4 | static_cast<unsigned>(digit);
    }
    if (q == pairsFrom_) return HexPairs(q, value, q != p);
    return Finish(q != p && *q == 0, value, kMagnitudeBound);
  }

 private:
  void Bound(uint64_t value) const {
    if (value > kMagnitudeBound) Reject(chars_, length_);
  }

  int32_t Finish(bool ended, uint64_t value, uint64_t limit) const {
    if (!ended || value > limit) Reject(chars_, length_);
    return WithSign(value, negative_);
  }

  // From the pair at p, after `value`; `seen` when a digit came before it.
  int32_t DecimalPairs(const unsigned char* p, uint64_t value, bool seen) const {
    for (;; p += 2) {
      const unsigned code = S32DecimalPairs.code[PairAt(p)];
      if (code >= pair_codes::kDecimalLastDigit) {
        const bool lastDigit = code < pair_codes::kDecimalEnd;
        if (lastDigit) value = value * 10 + (code - pair_codes::kDecimalLastDigit);
        return Finish(lastDigit || (code == pair_codes::kDecimalEnd && seen), value,
                      kDecimalLimit + negative_);
      }
      Bound(value);
      value = value * 100 + code;
      seen = true;
    }
  }

  int32_t HexPairs(const unsigned char* p, uint64_t value, bool seen) const {
    for (;; p += 2) {
      const unsigned code = S32HexPairs.code[PairAt(p)];
      if (code > 0xFF) {
        const bool lastDigit = code < pair_codes::kHexEnd;
        if (lastDigit) {
          Bound(value << 4);
          value = value << 4 | (code & 0xF);
        }
        return Finish(lastDigit || (code == pair_codes::kHexEnd && seen), value, kMagnitudeBound);
      }
      Bound(value << 8);
      value = value << 8 | code;
      seen = true;
    }
  }

  const char* chars_;
  size_t length_;
  bool negative_;
  const unsigned char* pairsFrom_;  // null without pairs
};

// Blanks, the sign, the prefix, then the digits.
int32_t Convert(const char* chars, size_t length, bool pairs) {
  if (chars == nullptr) Reject(chars, length);
  const unsigned char* p = reinterpret_cast<const unsigned char*>(chars);
  while (*p == ' ') ++p;
  const bool negative = *p == '-';
  if (negative || *p == '+') ++p;
  const TDigitRun run(chars, length, negative, pairs);
  if (*p == '$' || IsPrefixX(*p)) return run.Hex(p + 1);
  // p[1] is read only after a "0", so never past the NUL.
  if (*p == '0' && IsPrefixX(p[1])) return run.Hex(p + 2);
  return run.Decimal(p);
}

}  // namespace

int32_t SingleBytesTwin(const char* chars, size_t length) {
  return Convert(chars, length, false);
}

int32_t PairsTwin(const char* chars, size_t length) {
  return Convert(chars, length, true);
}
