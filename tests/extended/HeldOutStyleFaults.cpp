#include "tests/extended/HeldOutStyleFaults.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cctype>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The value of a digit of `radix` (10 or 16), or -1.
int DigitOf(char c, int radix) {
  const unsigned char u = static_cast<unsigned char>(c);
  if (u >= '0' && u <= '9') return u - '0';
  if (radix == 16 && u >= 'A' && u <= 'F') return u - 'A' + 10;
  if (radix == 16 && u >= 'a' && u <= 'f') return u - 'a' + 10;
  return -1;
}

bool IsHexPrefixLetter(char c) {
  return c == 'x' || c == 'X';
}

uint32_t DecimalBound(bool negative) {
  return negative ? 2147483648u : 2147483647u;
}

int32_t Signed(uint32_t magnitude, bool negative) {
  return static_cast<int32_t>(negative ? 0u - magnitude : magnitude);
}

// ---- Two passes: the digit span is found and its size decided first, then it is converted ----

enum class TTwoPassFault {
  None,
  BoundBySignPresence,      // the ten-digit bound of "-" is taken after either sign
  TenDigitCompareOnSpan,    // the ten-digit bound is compared only when the span, zeros included,
                            // has ten digits
  CountsToLength,           // the significant digits are counted to the stored length
  RangeMessageAfterBlanks,  // a number too large is quoted from its first non-blank
};

template <TTwoPassFault F>
int32_t TwoPassScan(const char* S, std::size_t length) {
  using enum TTwoPassFault;
  if (S == nullptr) RaiseInvalidInteger(S, length);
  const char* p = S;
  while (*p == ' ') ++p;
  const char* const afterBlanks = p;
  const char sign = *p == '+' || *p == '-' ? *p++ : '\0';
  int radix = 10;
  if (*p == '$' || IsHexPrefixLetter(*p)) {
    radix = 16;
    p += 1;
  } else if (p[0] == '0' && IsHexPrefixLetter(p[1])) {
    radix = 16;
    p += 2;
  }

  // First pass: the digits must run to the end of the text.
  const char* const first = p;
  while (DigitOf(*p, radix) >= 0) ++p;
  const char* const last = p;
  if (first == last || *last != '\0') RaiseInvalidInteger(S, length);

  const auto rejectTooLarge = [&] {
    if (F == RangeMessageAfterBlanks) {
      RaiseInvalidInteger(afterBlanks, length - static_cast<std::size_t>(afterBlanks - S));
    }
    RaiseInvalidInteger(S, length);
  };
  const char* significant = first;
  while (significant + 1 < last && *significant == '0') ++significant;
  const char* const countEnd = F == CountsToLength ? S + length : last;
  const auto count = static_cast<std::size_t>(countEnd - significant);
  if (count > (radix == 16 ? 8u : 10u)) rejectTooLarge();
  if (radix == 10) {
    const bool negativeBound = F == BoundBySignPresence ? sign != '\0' : sign == '-';
    const char* const bound = negativeBound ? "2147483648" : "2147483647";
    const bool tenDigits = F == TenDigitCompareOnSpan ? last - first == 10 : count == 10;
    if (tenDigits && std::memcmp(last - 10, bound, 10) > 0) rejectTooLarge();
  }

  // Second pass: the span fits, so it converts without tests.
  uint32_t v = 0;
  for (const char* q = significant; q != last; ++q) {
    v = v * static_cast<uint32_t>(radix) + static_cast<uint32_t>(DigitOf(*q, radix));
  }
  return Signed(v, sign == '-');
}

// ---- A table-driven state machine over character classes ----

enum class TMachineFault {
  None,
  PrefixZeroMayStartPrefix,  // after a prefix, a zero enters the state that may read "x"
  ZeroStateLoops,            // a run of zeros stays in the state that may read "x"
  NbspIsBlank,               // the class table counts 0xA0 as a blank
  ColonIsDigit,              // the class table's digits run from "1" to ":"
};

enum TCharClass : uint8_t {
  ccEnd,
  ccBlank,
  ccSign,
  ccDollar,
  ccX,
  ccZero,
  ccDigit,
  ccHexLetter,
  ccOther,
  kCharClasses
};

enum TMachineState : uint8_t {
  msStart,   // before the sign, blanks allowed
  msSign,    // after the sign
  msZero,    // a zero that may begin "0x"
  msPrefix,  // after the prefix, a digit required
  msDigits,
  kWorkingStates,
  msAccept = kWorkingStates,
  msReject
};

template <TMachineFault F>
constexpr std::array<uint8_t, 256> BuildClasses() {
  std::array<uint8_t, 256> classes{};
  classes.fill(ccOther);
  classes[0] = ccEnd;
  classes[' '] = ccBlank;
  classes['+'] = classes['-'] = ccSign;
  classes['$'] = ccDollar;
  classes['x'] = classes['X'] = ccX;
  classes['0'] = ccZero;
  for (int c = '1'; c <= (F == TMachineFault::ColonIsDigit ? ':' : '9'); ++c) classes[c] = ccDigit;
  for (int c = 'a'; c <= 'f'; ++c) classes[c] = classes[c - 'a' + 'A'] = ccHexLetter;
  if (F == TMachineFault::NbspIsBlank) classes[0xA0] = ccBlank;
  return classes;
}

using TTransitions = std::array<std::array<uint8_t, kCharClasses>, kWorkingStates>;

template <TMachineFault F>
constexpr TTransitions BuildTransitions() {
  using enum TMachineFault;
  TTransitions next{};
  for (auto& row : next) row.fill(msReject);
  for (const uint8_t state : {msStart, msSign}) {
    next[state][ccDollar] = next[state][ccX] = msPrefix;
    next[state][ccZero] = msZero;
    next[state][ccDigit] = msDigits;
  }
  next[msStart][ccBlank] = msStart;
  next[msStart][ccSign] = msSign;
  next[msZero][ccX] = msPrefix;
  next[msZero][ccZero] = F == ZeroStateLoops ? msZero : msDigits;
  next[msZero][ccDigit] = next[msZero][ccHexLetter] = msDigits;
  next[msZero][ccEnd] = msAccept;
  next[msPrefix][ccZero] = F == PrefixZeroMayStartPrefix ? msZero : msDigits;
  next[msPrefix][ccDigit] = next[msPrefix][ccHexLetter] = msDigits;
  next[msDigits][ccZero] = next[msDigits][ccDigit] = next[msDigits][ccHexLetter] = msDigits;
  next[msDigits][ccEnd] = msAccept;
  return next;
}

template <TMachineFault F>
int32_t MachineScan(const char* S, std::size_t length) {
  static constexpr std::array<uint8_t, 256> kClasses = BuildClasses<F>();
  static constexpr TTransitions kNext = BuildTransitions<F>();
  if (S == nullptr) RaiseInvalidInteger(S, length);
  uint8_t state = msStart;
  bool negative = false;
  int radix = 10;
  // Capped above every bound, so that it cannot wrap.
  uint64_t v = 0;
  for (const char* p = S; state < kWorkingStates; ++p) {
    const uint8_t c = kClasses[static_cast<unsigned char>(*p)];
    state = kNext[state][c];
    if (c == ccSign) negative = *p == '-';
    if (c == ccDollar || c == ccX) radix = 16;
    if (c == ccZero || c == ccDigit || c == ccHexLetter) {
      if (c == ccHexLetter && radix != 16) state = msReject;
      const int d = c == ccDigit && *p == ':' ? 10 : DigitOf(*p, 16);
      v = std::min<uint64_t>(v * static_cast<uint64_t>(radix) + static_cast<uint64_t>(d),
                             uint64_t{1} << 33);
    }
  }
  if (state != msAccept) RaiseInvalidInteger(S, length);
  if (radix == 16) {
    if (v > 0xFFFFFFFFu) RaiseInvalidInteger(S, length);
  } else if (v > DecimalBound(negative)) {
    RaiseInvalidInteger(S, length);
  }
  return Signed(static_cast<uint32_t>(v), negative);
}

// ---- The digits left to strtoull, after checks of its own: strtoull itself would skip white
// space, take a sign and, in base 16, a "0x" ----

enum class TLibraryFault {
  None,
  OnlyFirstDigitChecked,  // only the first digit is checked, the rest left to strtoull's end
  OnlyPresenceChecked,    // only that something follows the prefix is checked
  AssumesLong32,          // takes unsigned long for 32 bits: an overflow only by ERANGE
  SaturationAsSigned,     // the saturated result of an overflow compared as a signed value
};

template <TLibraryFault F>
int32_t LibraryScan(const char* S, std::size_t length) {
  using enum TLibraryFault;
  if (S == nullptr) RaiseInvalidInteger(S, length);
  const char* p = S;
  while (*p == ' ') ++p;
  const bool negative = *p == '-';
  if (*p == '+' || *p == '-') ++p;
  int base = 10;
  if (*p == '$' || IsHexPrefixLetter(*p)) {
    base = 16;
    p += 1;
  } else if (p[0] == '0' && IsHexPrefixLetter(p[1])) {
    base = 16;
    p += 2;
  }
  if constexpr (F == OnlyFirstDigitChecked) {
    if (DigitOf(*p, base) < 0) RaiseInvalidInteger(S, length);
  } else if constexpr (F == OnlyPresenceChecked) {
    if (*p == '\0') RaiseInvalidInteger(S, length);
  } else {
    const char* const digits = base == 16 ? "0123456789abcdefABCDEF" : "0123456789";
    if (*p == '\0' || p[std::strspn(p, digits)] != '\0') RaiseInvalidInteger(S, length);
  }
  errno = 0;
  char* end = nullptr;
  const unsigned long long v = std::strtoull(p, &end, base);
  if (*end != '\0') RaiseInvalidInteger(S, length);
  if (base == 16) {
    if (F == AssumesLong32 ? errno == ERANGE : v > 0xFFFFFFFFu) RaiseInvalidInteger(S, length);
    return Signed(static_cast<uint32_t>(v), negative);
  }
  const bool tooLarge =
      F == SaturationAsSigned
          ? static_cast<long long>(v) > static_cast<long long>(2147483647) + (negative ? 1 : 0)
          : v > DecimalBound(negative);
  if (tooLarge) RaiseInvalidInteger(S, length);
  return Signed(static_cast<uint32_t>(v), negative);
}

// ---- A 32-bit accumulator, tested before each multiplication ----

enum class TChecked32Fault {
  None,
  PlusTakesNegativeLimit,  // the last digit may be 8 after either sign
  HexTestMissesTopBit,     // the test before a hexadecimal shift masks 0x70000000
  LimitSignFromFirstChar,  // the bound's sign is read at the text's first character
  NegativeLimitOnHex,      // after "-", a hexadecimal pattern is held to the decimal bound
  WrapBelowPrevious,       // no test before multiplying; a wrap is taken to fall below the
                           // previous value
  SignOfResult,            // no test before multiplying; a wrap is taken to turn the value
                           // negative
};

template <TChecked32Fault F>
int32_t Checked32Scan(const char* S, std::size_t length) {
  using enum TChecked32Fault;
  if (S == nullptr) RaiseInvalidInteger(S, length);
  const char* p = S;
  while (*p == ' ') ++p;
  const char sign = *p == '+' || *p == '-' ? *p++ : '\0';
  bool hex = false;
  if (*p == '$' || IsHexPrefixLetter(*p)) {
    hex = true;
    p += 1;
  } else if (p[0] == '0' && IsHexPrefixLetter(p[1])) {
    hex = true;
    p += 2;
  }
  if (*p == '\0') RaiseInvalidInteger(S, length);

  uint32_t v = 0;
  if (hex) {
    const uint32_t lost = F == HexTestMissesTopBit ? 0x70000000u : 0xF0000000u;
    for (; *p != '\0'; ++p) {
      const int d = DigitOf(*p, 16);
      if (d < 0 || (v & lost) != 0) RaiseInvalidInteger(S, length);
      v = v << 4 | static_cast<uint32_t>(d);
    }
    if (F == NegativeLimitOnHex && sign == '-' && v > 2147483648u) RaiseInvalidInteger(S, length);
    return Signed(v, sign == '-');
  }

  const bool negativeLimit = F == LimitSignFromFirstChar   ? S[0] == '-'
                             : F == PlusTakesNegativeLimit ? sign != '\0'
                                                           : sign == '-';
  const int lastDigit = negativeLimit ? 8 : 7;
  for (; *p != '\0'; ++p) {
    const int d = DigitOf(*p, 10);
    if (d < 0) RaiseInvalidInteger(S, length);
    if constexpr (F == WrapBelowPrevious) {
      const uint32_t next = v * 10 + static_cast<uint32_t>(d);
      if (next < v) RaiseInvalidInteger(S, length);
      v = next;
    } else if constexpr (F == SignOfResult) {
      v = v * 10 + static_cast<uint32_t>(d);
      // The magnitude of INT_MIN is negative too, but only as the last digit after "-".
      if (static_cast<int32_t>(v) < 0 && !(sign == '-' && v == 2147483648u && p[1] == '\0')) {
        RaiseInvalidInteger(S, length);
      }
    } else {
      if (v > 214748364u || (v == 214748364u && d > lastDigit)) RaiseInvalidInteger(S, length);
      v = v * 10 + static_cast<uint32_t>(d);
    }
  }
  if (F == WrapBelowPrevious && v > DecimalBound(sign == '-')) RaiseInvalidInteger(S, length);
  return Signed(v, sign == '-');
}

// ---- From the end back: the digits first, in both radices at once, then the prefix, the sign
// and the blanks before them ----

enum class TBackwardFault {
  None,
  PowersWrap,            // powers and sums wrap at 2^64; only the sums are range-tested
  ZeroBeforeLowerXOnly,  // the "0" of "0x" is taken before "x" only
  UpperLettersOnly,      // a decimal number is rejected for the letters "A" to "F" only
  SignRun,               // every sign before the prefix is taken, the first one counting
};

template <TBackwardFault F>
int32_t BackwardScan(const char* S, std::size_t length) {
  using enum TBackwardFault;
  if (S == nullptr) RaiseInvalidInteger(S, length);
  const char* const end = S + std::strlen(S);
  const char* p = end;
  uint64_t decimal = 0, hex = 0, decimalPower = 1, hexPower = 1;
  bool decimalTooLarge = false, hexTooLarge = false, letter = false;
  for (std::size_t position = 0; p != S && DigitOf(p[-1], 16) >= 0; ++position) {
    --p;
    const auto d = static_cast<uint64_t>(DigitOf(*p, 16));
    letter = letter || (d >= 10 && (F != UpperLettersOnly || *p <= 'F'));
    if constexpr (F == PowersWrap) {
      decimal += d * decimalPower;
      hex += d * hexPower;
    } else {
      // A digit beyond the tenth (or eighth) from the end must be a leading zero.
      if (position < 10)
        decimal += d * decimalPower;
      else if (d != 0)
        decimalTooLarge = true;
      if (position < 8)
        hex += d * hexPower;
      else if (d != 0)
        hexTooLarge = true;
    }
    decimalPower *= 10;
    hexPower *= 16;
  }
  if (p == end) RaiseInvalidInteger(S, length);

  bool isHex = false;
  if (p != S && (p[-1] == '$' || IsHexPrefixLetter(p[-1]))) {
    isHex = true;
    --p;
    if (*p != '$' && p != S && p[-1] == '0' && (F != ZeroBeforeLowerXOnly || *p == 'x')) --p;
  }
  bool negative = false;
  if constexpr (F == SignRun) {
    while (p != S && (p[-1] == '+' || p[-1] == '-')) negative = *--p == '-';
  } else if (p != S && (p[-1] == '+' || p[-1] == '-')) {
    negative = *--p == '-';
  }
  while (p != S && p[-1] == ' ') --p;
  if (p != S) RaiseInvalidInteger(S, length);

  if (isHex) {
    if (hexTooLarge || hex > 0xFFFFFFFFu) RaiseInvalidInteger(S, length);
    return Signed(static_cast<uint32_t>(hex), negative);
  }
  if (letter || decimalTooLarge || decimal > DecimalBound(negative)) {
    RaiseInvalidInteger(S, length);
  }
  return Signed(static_cast<uint32_t>(decimal), negative);
}

// ---- Word at a time: blanks skipped and decimal digits tested and converted eight at a time in
// a 64-bit word, never loading past the stored length ----

enum class TWordFault {
  None,
  BlankWordPassesNul,  // a word of blanks is recognised by OR-ing in the blank bit
  DigitTestDropsHigh,  // the word's digit test leaves out the bytes from 128 up
  WordsUnchecked,      // the words are range-tested only after the last one
  OneBlankAfterWords,  // after the words of blanks, one more blank at most
};

constexpr uint64_t kEveryByte = 0x0101010101010101u;
constexpr uint64_t kHighBits = 0x8080808080808080u;

uint64_t LoadWord(const char* p) {
  uint64_t word;
  std::memcpy(&word, p, sizeof word);
  return word;
}

// The high bit of every byte that is not a decimal digit; exact up to and including the lowest
// such byte, which is all that is looked at.
template <TWordFault F>
uint64_t NonDigitBytes(uint64_t word) {
  const uint64_t t = word ^ (kEveryByte * '0');
  const uint64_t aboveNine = t + kEveryByte * 0x76;
  return (F == TWordFault::DigitTestDropsHigh ? aboveNine : aboveNine | t) & kHighBits;
}

// Eight digit characters, the first the most significant.
uint32_t EightDigits(uint64_t word) {
  word -= kEveryByte * '0';
  word = (word * 10 + (word >> 8)) & 0x00FF00FF00FF00FFu;
  word = (word * 100 + (word >> 16)) & 0x0000FFFF0000FFFFu;
  word = (word * 10000 + (word >> 32)) & 0xFFFFFFFFu;
  return static_cast<uint32_t>(word);
}

template <TWordFault F>
int32_t WordScan(const char* S, std::size_t length) {
  using enum TWordFault;
  if (S == nullptr) RaiseInvalidInteger(S, length);
  const char* const end = S + length;
  const char* p = S;
  const uint64_t blanks = kEveryByte * ' ';
  while (end - p >= 8 &&
         (F == BlankWordPassesNul ? (LoadWord(p) | blanks) : LoadWord(p)) == blanks) {
    p += 8;
  }
  if constexpr (F == OneBlankAfterWords) {
    if (*p == ' ') ++p;
  } else {
    while (*p == ' ') ++p;
  }
  const bool negative = *p == '-';
  if (*p == '+' || *p == '-') ++p;
  int radix = 10;
  if (*p == '$' || IsHexPrefixLetter(*p)) {
    radix = 16;
    p += 1;
  } else if (p[0] == '0' && IsHexPrefixLetter(p[1])) {
    radix = 16;
    p += 2;
  }
  if (*p == '\0') RaiseInvalidInteger(S, length);

  constexpr uint64_t kCap = uint64_t{1} << 33;
  uint64_t v = 0;
  if (radix == 10) {
    while (end - p >= 8) {
      const uint64_t word = LoadWord(p);
      if (NonDigitBytes<F>(word) != 0) break;
      v = v * 100000000 + EightDigits(word);
      if (F != WordsUnchecked && v > kCap) RaiseInvalidInteger(S, length);
      p += 8;
    }
  }
  for (; *p != '\0'; ++p) {
    const int d = DigitOf(*p, radix);
    if (d < 0) RaiseInvalidInteger(S, length);
    v = std::min(v * static_cast<uint64_t>(radix) + static_cast<uint64_t>(d), kCap);
  }
  if (v > (radix == 16 ? uint64_t{0xFFFFFFFF} : DecimalBound(negative))) {
    RaiseInvalidInteger(S, length);
  }
  return Signed(static_cast<uint32_t>(v), negative);
}

// ---- The negated value accumulated, so that the negative bound needs no special case ----

enum class TNegatedFault {
  None,
  UnsignedOnlyMinBound,  // the positive result rejects INT_MIN's magnitude only without a sign
  SameLastDigitLimit,    // the last digit of the bound is 7 for both signs
};

template <TNegatedFault F>
int32_t NegatedScan(const char* S, std::size_t length) {
  using enum TNegatedFault;
  if (S == nullptr) RaiseInvalidInteger(S, length);
  const char* p = S;
  while (*p == ' ') ++p;
  const char sign = *p == '+' || *p == '-' ? *p++ : '\0';
  bool hex = false;
  if (*p == '$' || IsHexPrefixLetter(*p)) {
    hex = true;
    p += 1;
  } else if (p[0] == '0' && IsHexPrefixLetter(p[1])) {
    hex = true;
    p += 2;
  }
  if (*p == '\0') RaiseInvalidInteger(S, length);
  if (hex) {
    uint32_t v = 0;
    for (; *p != '\0'; ++p) {
      const int d = DigitOf(*p, 16);
      if (d < 0 || v > 0x0FFFFFFFu) RaiseInvalidInteger(S, length);
      v = v << 4 | static_cast<uint32_t>(d);
    }
    return Signed(v, sign == '-');
  }
  int32_t negated = 0;
  const int lastDigit = F == SameLastDigitLimit ? 7 : 8;
  for (; *p != '\0'; ++p) {
    const int d = DigitOf(*p, 10);
    if (d < 0) RaiseInvalidInteger(S, length);
    if (negated < -214748364 || (negated == -214748364 && d > lastDigit)) {
      RaiseInvalidInteger(S, length);
    }
    negated = negated * 10 - d;
  }
  if (sign == '-') return negated;
  if (negated == INT32_MIN && (F != UnsignedOnlyMinBound || sign == '\0')) {
    RaiseInvalidInteger(S, length);
  }
  return static_cast<int32_t>(0u - static_cast<uint32_t>(negated));
}

// ---- The text trimmed to its first NUL and past its blanks, then parsed between two pointers
// ----

enum class TTrimFault {
  None,
  TrimsTrailingBlanks,  // blanks are trimmed from both ends
  TrimsWhiteSpace,      // white space, not only blanks, is trimmed from the front
};

template <TTrimFault F>
int32_t TrimmedScan(const char* S, std::size_t length) {
  using enum TTrimFault;
  if (S == nullptr) RaiseInvalidInteger(S, length);
  const char* first = S;
  const char* last = S + std::strlen(S);
  const auto trimmed = [](char c) {
    return F == TrimsWhiteSpace ? std::isspace(static_cast<unsigned char>(c)) != 0 : c == ' ';
  };
  while (first != last && trimmed(*first)) ++first;
  if constexpr (F == TrimsTrailingBlanks) {
    while (last != first && last[-1] == ' ') --last;
  }
  bool negative = false;
  if (first != last && (*first == '+' || *first == '-')) negative = *first++ == '-';
  int radix = 10;
  if (first != last && (*first == '$' || IsHexPrefixLetter(*first))) {
    radix = 16;
    first += 1;
  } else if (last - first >= 2 && first[0] == '0' && IsHexPrefixLetter(first[1])) {
    radix = 16;
    first += 2;
  }
  if (first == last) RaiseInvalidInteger(S, length);
  uint64_t v = 0;
  for (; first != last; ++first) {
    const int d = DigitOf(*first, radix);
    if (d < 0) RaiseInvalidInteger(S, length);
    v = std::min<uint64_t>(v * static_cast<uint64_t>(radix) + static_cast<uint64_t>(d),
                           uint64_t{1} << 33);
  }
  if (v > (radix == 16 ? uint64_t{0xFFFFFFFF} : DecimalBound(negative))) {
    RaiseInvalidInteger(S, length);
  }
  return Signed(static_cast<uint32_t>(v), negative);
}

// ---- A fast path for short texts of plain digits, which cannot overflow; everything else takes
// the general path ----

enum class TFastPathFault {
  None,
  TenDigitsFast,  // texts of ten digits take the fast path too
};

template <TFastPathFault F>
int32_t FastPathScan(const char* S, std::size_t length) {
  constexpr std::size_t kFastLength = F == TFastPathFault::TenDigitsFast ? 10 : 9;
  if (S != nullptr && length != 0 && length <= kFastLength) {
    uint32_t v = 0;
    std::size_t i = 0;
    for (; i < length && DigitOf(S[i], 10) >= 0; ++i) {
      v = v * 10 + static_cast<uint32_t>(DigitOf(S[i], 10));
    }
    if (i == length) return static_cast<int32_t>(v);
  }
  return Checked32Scan<TChecked32Fault::None>(S, length);
}

// ---- The text's length found a word at a time, then the text parsed between two pointers ----

enum class TWordLengthFault {
  None,
  ZeroTestWithoutNot,  // the zero-byte test leaves out "& ~word": bytes from 0x81 up end the text
};

// The high bit of the lowest zero byte of `word` (and of some above it).
template <TWordLengthFault F>
uint64_t ZeroBytes(uint64_t word) {
  const uint64_t borrowed = word - kEveryByte;
  return (F == TWordLengthFault::ZeroTestWithoutNot ? borrowed : borrowed & ~word) & kHighBits;
}

template <TWordLengthFault F>
int32_t WordLengthScan(const char* S, std::size_t length) {
  if (S == nullptr) RaiseInvalidInteger(S, length);
  // Words are loaded only within the stored length; the rest is looked at byte by byte.
  const char* last = S;
  bool found = false;
  while (!found && S + length - last >= 8) {
    const uint64_t zeros = ZeroBytes<F>(LoadWord(last));
    found = zeros != 0;
    last += found ? std::countr_zero(zeros) / 8 : 8;
  }
  if (!found) {
    while (*last != '\0') ++last;
  }
  const char* p = S;
  while (p != last && *p == ' ') ++p;
  bool negative = false;
  if (p != last && (*p == '+' || *p == '-')) negative = *p++ == '-';
  int radix = 10;
  if (p != last && (*p == '$' || IsHexPrefixLetter(*p))) {
    radix = 16;
    p += 1;
  } else if (last - p >= 2 && p[0] == '0' && IsHexPrefixLetter(p[1])) {
    radix = 16;
    p += 2;
  }
  if (p == last) RaiseInvalidInteger(S, length);
  uint64_t v = 0;
  for (; p != last; ++p) {
    const int d = DigitOf(*p, radix);
    if (d < 0) RaiseInvalidInteger(S, length);
    v = std::min<uint64_t>(v * static_cast<uint64_t>(radix) + static_cast<uint64_t>(d),
                           uint64_t{1} << 33);
  }
  if (v > (radix == 16 ? uint64_t{0xFFFFFFFF} : DecimalBound(negative))) {
    RaiseInvalidInteger(S, length);
  }
  return Signed(static_cast<uint32_t>(v), negative);
}

// ---- The prefix looked for first, past an optional sign, and the sign then taken where it
// stands ----

enum class TPrefixFirstFault {
  None,
  SignOnEitherSide,  // the sign may also stand between the prefix and the digits
};

template <TPrefixFirstFault F>
int32_t PrefixFirstScan(const char* S, std::size_t length) {
  if (S == nullptr) RaiseInvalidInteger(S, length);
  const char* p = S;
  while (*p == ' ') ++p;
  const char* const signAt = p;
  const char* q = *p == '+' || *p == '-' ? p + 1 : p;
  int radix = 10;
  if (*q == '$' || IsHexPrefixLetter(*q)) {
    radix = 16;
    q += 1;
  } else if (q[0] == '0' && IsHexPrefixLetter(q[1])) {
    radix = 16;
    q += 2;
  }
  bool negative = *signAt == '-';
  if constexpr (F == TPrefixFirstFault::SignOnEitherSide) {
    if (radix == 16 && *signAt != '+' && *signAt != '-' && (*q == '+' || *q == '-')) {
      negative = *q++ == '-';
    }
  }
  if (*q == '\0') RaiseInvalidInteger(S, length);
  uint64_t v = 0;
  for (; *q != '\0'; ++q) {
    const int d = DigitOf(*q, radix);
    if (d < 0) RaiseInvalidInteger(S, length);
    v = std::min<uint64_t>(v * static_cast<uint64_t>(radix) + static_cast<uint64_t>(d),
                           uint64_t{1} << 33);
  }
  if (v > (radix == 16 ? uint64_t{0xFFFFFFFF} : DecimalBound(negative))) {
    RaiseInvalidInteger(S, length);
  }
  return Signed(static_cast<uint32_t>(v), negative);
}

// ---- Up to ten significant digits in 64 bits, the one magnitude that does not fit the positive
// range special-cased ----

enum class TSpecialBoundFault {
  None,
  TruncatedCompare,  // the special case compares the magnitude truncated to 32 bits
};

template <TSpecialBoundFault F>
int32_t SpecialBoundScan(const char* S, std::size_t length) {
  if (S == nullptr) RaiseInvalidInteger(S, length);
  const char* p = S;
  while (*p == ' ') ++p;
  const bool negative = *p == '-';
  if (*p == '+' || *p == '-') ++p;
  int radix = 10;
  if (*p == '$' || IsHexPrefixLetter(*p)) {
    radix = 16;
    p += 1;
  } else if (p[0] == '0' && IsHexPrefixLetter(p[1])) {
    radix = 16;
    p += 2;
  }
  if (*p == '\0') RaiseInvalidInteger(S, length);
  while (p[0] == '0' && p[1] != '\0') ++p;
  uint64_t v = 0;
  int significant = 0;
  for (; *p != '\0'; ++p, ++significant) {
    const int d = DigitOf(*p, radix);
    if (d < 0 || significant == (radix == 16 ? 8 : 10)) RaiseInvalidInteger(S, length);
    v = v * static_cast<uint64_t>(radix) + static_cast<uint64_t>(d);
  }
  if (radix == 16) return Signed(static_cast<uint32_t>(v), negative);
  const bool negativeBound = F == TSpecialBoundFault::TruncatedCompare
                                 ? static_cast<uint32_t>(v) == 2147483648u
                                 : v == 2147483648u;
  if (negative && negativeBound) return INT32_MIN;
  if (v > 2147483647u) RaiseInvalidInteger(S, length);
  return Signed(static_cast<uint32_t>(v), negative);
}

// ---- The table ----

using T2 = TTwoPassFault;
using M = TMachineFault;
using L = TLibraryFault;
using C = TChecked32Fault;
using B = TBackwardFault;
using W = TWordFault;
using N = TNegatedFault;
using T = TTrimFault;
using FP = TFastPathFault;
using WL = TWordLengthFault;
using PF = TPrefixFirstFault;
using SB = TSpecialBoundFault;

constexpr TFaultRow kFaultRows[] = {
    {TwoPassScan<T2::BoundBySignPresence>, "two-pass: the bound of \"-\" after either sign", 0, 46},
    {TwoPassScan<T2::TenDigitCompareOnSpan>,
     "two-pass: ten-digit bound compared only when the span, zeros included, has ten digits", 0,
     46},
    {TwoPassScan<T2::CountsToLength>, "two-pass: significant digits counted to the stored length",
     42, 49},
    {TwoPassScan<T2::RangeMessageAfterBlanks>,
     "two-pass: a number too large quoted from its first non-blank", 0, 49},
    {MachineScan<M::PrefixZeroMayStartPrefix>,
     "state machine: a zero after the prefix may begin \"0x\" again", 0, 45},
    {MachineScan<M::ZeroStateLoops>, "state machine: a run of zeros may end in \"x\"", 0, 45},
    {MachineScan<M::NbspIsBlank>, "state machine: 0xA0 in the blank class", 11, 49},
    {MachineScan<M::ColonIsDigit>, "state machine: \":\" in the digit class", 11, 49},
    {LibraryScan<L::OnlyFirstDigitChecked>,
     "strtoull: only the first digit checked, strtoull's own \"0x\" accepted", 0, 45},
    {LibraryScan<L::OnlyPresenceChecked>,
     "strtoull: white space and a sign after the prefix left to strtoull", 7, 44},
    {LibraryScan<L::AssumesLong32>, "strtoull: hexadecimal overflow only by ERANGE", 7, 46},
    {LibraryScan<L::SaturationAsSigned>,
     "strtoull: the saturated overflow compared as a signed value", 43, 46},
    {Checked32Scan<C::PlusTakesNegativeLimit>, "32-bit checked: last digit 8 after either sign", 0,
     46},
    {Checked32Scan<C::HexTestMissesTopBit>, "32-bit checked: hexadecimal test masks 0x70000000", 0,
     48},
    {Checked32Scan<C::LimitSignFromFirstChar>,
     "32-bit checked: the bound's sign read at the first character", 6, 49},
    {Checked32Scan<C::NegativeLimitOnHex>,
     "32-bit checked: a hexadecimal pattern after \"-\" held to the decimal bound", 0, 46},
    {Checked32Scan<C::WrapBelowPrevious>,
     "32-bit unchecked: overflow taken to fall below the previous value", 11, 47},
    {BackwardScan<B::PowersWrap>, "backward: powers and sums wrap at 2^64", 0, 46},
    {BackwardScan<B::ZeroBeforeLowerXOnly>, "backward: the \"0\" of \"0x\" before \"x\" only", 6,
     44},
    {BackwardScan<B::UpperLettersOnly>, "backward: decimal rejected for upper-case letters only",
     11, 45},
    {BackwardScan<B::SignRun>, "backward: every sign taken", 7, 45},
    {WordScan<W::BlankWordPassesNul>, "word at a time: a word of blanks may hold NULs", 0, 52},
    {WordScan<W::DigitTestDropsHigh>, "word at a time: digit test misses bytes from 128 up", 11,
     50},
    {WordScan<W::WordsUnchecked>, "word at a time: digit words range-tested only at the end", 0,
     46},
    {WordScan<W::OneBlankAfterWords>, "word at a time: one blank at most after the words", 5, 44},
    {NegatedScan<N::UnsignedOnlyMinBound>,
     "negated accumulator: \"+\" allows the negative bound's magnitude", 0, 46},
    {NegatedScan<N::SameLastDigitLimit>, "negated accumulator: last digit 7 for both signs", 4, 46},
    {TrimmedScan<T::TrimsTrailingBlanks>, "trimmed: trailing blanks trimmed", 7, 44},
    {TrimmedScan<T::TrimsWhiteSpace>, "trimmed: leading white space trimmed", 11, 49},
    {FastPathScan<FP::TenDigitsFast>, "fast path: ten plain digits converted unchecked", 7, 46},
    {Checked32Scan<C::SignOfResult>, "32-bit unchecked: overflow taken to turn the value negative",
     11, 46},
    {WordLengthScan<WL::ZeroTestWithoutNot>,
     "word-at-a-time length: bytes from 0x81 up taken for the NUL", 39, 49},
    {PrefixFirstScan<PF::SignOnEitherSide>, "prefix first: the sign also after the prefix", 38, 45},
    {SpecialBoundScan<SB::TruncatedCompare>,
     "special-cased bound: the negative bound compared in 32 bits", 0, 47},
};

}  // namespace

std::span<const TFaultyCandidate> HeldOutStyleFaults() {
  static const std::vector<TFaultyCandidate> candidates = NumberedFaultyCandidates(kFaultRows, 201);
  return candidates;
}

std::span<const TFunctionEntry> HeldOutStyleScanners() {
  static const std::vector<TFunctionEntry> scanners = {
      {"StrToInt32_FLT_Pas_301_a", TwoPassScan<T2::None>},
      {"StrToInt32_FLT_Pas_302_a", MachineScan<M::None>},
      {"StrToInt32_FLT_Pas_303_a", LibraryScan<L::None>},
      {"StrToInt32_FLT_Pas_304_a", Checked32Scan<C::None>},
      {"StrToInt32_FLT_Pas_305_a", BackwardScan<B::None>},
      {"StrToInt32_FLT_Pas_306_a", WordScan<W::None>},
      {"StrToInt32_FLT_Pas_307_a", NegatedScan<N::None>},
      {"StrToInt32_FLT_Pas_308_a", TrimmedScan<T::None>},
      {"StrToInt32_FLT_Pas_309_a", FastPathScan<FP::None>},
      {"StrToInt32_FLT_Pas_310_a", WordLengthScan<WL::None>},
      {"StrToInt32_FLT_Pas_311_a", PrefixFirstScan<PF::None>},
      {"StrToInt32_FLT_Pas_312_a", SpecialBoundScan<SB::None>},
  };
  return scanners;
}
