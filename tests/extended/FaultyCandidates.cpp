#include "tests/extended/FaultyCandidates.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

int DecimalValue(char c) {
  return c >= '0' && c <= '9' ? c - '0' : -1;
}

uint32_t DecimalLimit(char sign) {
  return sign == '-' ? 2147483648u : 2147483647u;
}

int32_t ApplySign(uint32_t magnitude, char sign) {
  return static_cast<int32_t>(sign == '-' ? 0u - magnitude : magnitude);
}

// ---- A plain one-pass scanner: 32-bit accumulator, bound tested before each digit ----

enum class TPlainFault {
  None,
  BlanksUpTo255,            // skips at most 255 blanks
  TabIsBlank,               // skips tabs like blanks
  BlanksAfterSign,          // skips blanks after the sign too
  SignAllowsNegativeBound,  // either sign allows 2147483648
  NegativeBoundOffByOne,    // "-" allows only 2147483647
  NoZeroXAfterPlus,         // after "+", only "$", "x" and "X" select hexadecimal
  ZerosBeforeX,             // skips leading zeros before looking for the "0x" prefix
  ZeroXAfterPrefix,         // the "0x" test is not the else branch of the "$", "x", "X" test
  SignedHexRange,           // a signed hexadecimal value must fit the decimal range
  MinusSkipsHighPatterns,   // "-" negates only patterns below 80000000
  HexScansLength,           // hexadecimal digits run to the stored length, not to the NUL
  HexLetterG,               // hexadecimal letters run to "G"
  SignThenNulIsZero,        // a sign followed by NUL is 0
  MessageAfterBlanks,       // the message quotes the text from its first non-blank
  TrailingBlanks,           // blanks after the digits are accepted
  MessageOf255,             // the message quotes at most 255 characters
  HexBoundSigned,           // the hexadecimal bound is compared as a signed value
  OnlyLowerZeroX,           // "0X" is not a prefix
  DecimalBoundSigned,       // the decimal bound is compared as a signed value
};

template <TPlainFault F>
bool IsX(char c) {
  return c == 'x' || (F != TPlainFault::OnlyLowerZeroX && c == 'X');
}

template <TPlainFault F>
int PlainHexValue(char c) {
  if constexpr (F == TPlainFault::HexLetterG) {
    if (c == 'G' || c == 'g') return 16;
  }
  return HexValue(c);
}

template <TPlainFault F>
int32_t PlainScan(const char* S, std::size_t length) {
  using enum TPlainFault;
  if (S == nullptr) RaiseInvalidInteger(S, length);
  const char* p = S;
  if constexpr (F == BlanksUpTo255) {
    for (int skipped = 0; skipped < 255 && *p == ' '; ++skipped) ++p;
  } else {
    while (*p == ' ' || (F == TabIsBlank && *p == '\t')) ++p;
  }
  const char* quoted = S;
  std::size_t quotedLength = length;
  if constexpr (F == MessageAfterBlanks) {
    quotedLength -= static_cast<std::size_t>(p - S);
    quoted = p;
  }
  if constexpr (F == MessageOf255) quotedLength = std::min<std::size_t>(length, 255);

  const char sign = *p == '+' || *p == '-' ? *p++ : '\0';
  if constexpr (F == BlanksAfterSign) {
    if (sign != '\0') {
      while (*p == ' ') ++p;
    }
  }
  if constexpr (F == SignThenNulIsZero) {
    if (sign != '\0' && *p == '\0') return 0;
  }
  if constexpr (F == ZerosBeforeX) {
    while (p[0] == '0' && p[1] == '0') ++p;
  }
  bool hex = false;
  if (*p == '$' || *p == 'x' || *p == 'X') {
    hex = true;
    ++p;
  }
  if ((!hex || F == ZeroXAfterPrefix) && p[0] == '0' && IsX<F>(p[1]) &&
      !(F == NoZeroXAfterPlus && sign == '+')) {
    hex = true;
    p += 2;
  }
  if (*p == '\0') RaiseInvalidInteger(quoted, quotedLength);

  uint32_t v = 0;
  if (hex) {
    const char* const end = S + length;
    for (; F == HexScansLength ? p != end : *p != '\0'; ++p) {
      const int d = PlainHexValue<F>(*p);
      if (d < 0) RaiseInvalidInteger(quoted, quotedLength);
      if (F == HexBoundSigned ? static_cast<int32_t>(v) > 0x0FFFFFFF : v > 0x0FFFFFFFu) {
        RaiseInvalidInteger(quoted, quotedLength);
      }
      v = v * 16 + static_cast<uint32_t>(d);
    }
    if constexpr (F == SignedHexRange) {
      if (sign != '\0' && v > DecimalLimit(sign)) RaiseInvalidInteger(quoted, quotedLength);
    }
    if (F == MinusSkipsHighPatterns && v >= 0x80000000u) return static_cast<int32_t>(v);
    return ApplySign(v, sign);
  }

  for (; *p != '\0'; ++p) {
    if constexpr (F == TrailingBlanks) {
      if (*p == ' ') {
        while (*p == ' ') ++p;
        if (*p == '\0') break;
      }
    }
    const int d = DecimalValue(*p);
    if (d < 0) RaiseInvalidInteger(quoted, quotedLength);
    if (F == DecimalBoundSigned ? static_cast<int32_t>(v) > 214748364 : v > 214748364u) {
      RaiseInvalidInteger(quoted, quotedLength);
    }
    v = v * 10 + static_cast<uint32_t>(d);
  }
  uint32_t limit = DecimalLimit(sign);
  if (F == SignAllowsNegativeBound && sign == '+') limit = DecimalLimit('-');
  if (F == NegativeBoundOffByOne && sign == '-') limit = 2147483647u;
  if (v > limit) RaiseInvalidInteger(quoted, quotedLength);
  return ApplySign(v, sign);
}

// ---- A scanner with its first digits unrolled: nine decimal or eight hexadecimal digits cannot
// leave the range, so only the digits after them are bound-tested ----

enum class TUnrolledFault {
  None,
  SignedDigitTestInBoundLoop,   // the bound-tested loop's digit test compares signed values
  UpperCaseAfterEighthDigit,    // the bound-tested hexadecimal loop knows only "A" to "F"
  NoRangeTestAfterLeadingZero,  // a number with a leading zero skips the end range test
  TenDigitsUnrolled,            // ten decimal digits are taken without a bound test
};

template <TUnrolledFault F>
int32_t UnrolledScan(const char* S, std::size_t length) {
  using enum TUnrolledFault;
  if (S == nullptr) RaiseInvalidInteger(S, length);
  const char* p = S;
  while (*p == ' ') ++p;
  const char sign = *p == '+' || *p == '-' ? *p++ : '\0';
  bool hex = false;
  if (*p == '$' || *p == 'x' || *p == 'X') {
    hex = true;
    ++p;
  } else if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
    hex = true;
    p += 2;
  }
  if (*p == '\0') RaiseInvalidInteger(S, length);

  uint32_t v = 0;
  if (hex) {
    for (int taken = 0; taken < 8 && *p != '\0'; ++taken, ++p) {
      const int d = HexValue(*p);
      if (d < 0) RaiseInvalidInteger(S, length);
      v = v * 16 + static_cast<uint32_t>(d);
    }
    for (; *p != '\0'; ++p) {
      const int d = F == UpperCaseAfterEighthDigit && *p >= 'a' ? -1 : HexValue(*p);
      if (d < 0 || v > 0x0FFFFFFFu) RaiseInvalidInteger(S, length);
      v = v * 16 + static_cast<uint32_t>(d);
    }
    return ApplySign(v, sign);
  }

  // Leading zeros add nothing; then nine significant digits cannot pass 2^31.
  const bool zeroLed = *p == '0';
  while (*p == '0') ++p;
  constexpr int kUnrolled = F == TenDigitsUnrolled ? 10 : 9;
  for (int taken = 0; taken < kUnrolled && *p != '\0'; ++taken, ++p) {
    const int d = DecimalValue(*p);
    if (d < 0) RaiseInvalidInteger(S, length);
    v = v * 10 + static_cast<uint32_t>(d);
  }
  for (; *p != '\0'; ++p) {
    // The one-comparison digit test: correct only when the difference is taken as unsigned.
    const int d = F == SignedDigitTestInBoundLoop ? static_cast<signed char>(*p) - '0'
                                                  : static_cast<unsigned char>(*p) - '0';
    if (F == SignedDigitTestInBoundLoop ? d > 9 : static_cast<unsigned>(d) > 9) {
      RaiseInvalidInteger(S, length);
    }
    if (v > 214748364u) RaiseInvalidInteger(S, length);
    v = v * 10 + static_cast<uint32_t>(d);
  }
  if (!(F == NoRangeTestAfterLeadingZero && zeroLed) && v > DecimalLimit(sign)) {
    RaiseInvalidInteger(S, length);
  }
  return ApplySign(v, sign);
}

// ---- A scanner that skips leading zeros, counts the significant digits into a 64-bit
// accumulator and decides the range once at the end ----

enum class TWideFault {
  None,
  DecimalWrapsAt2To64,    // decimal digits are not counted: the accumulator wraps at 2^64
  NegativeMeansOverflow,  // decimal overflow is taken to be the accumulator turning negative
  HexWrapsAt2To64,        // hexadecimal digits are not counted
  DigitCountInByte,       // the significant digits are counted in 8 bits
  LengthInWord,           // the scan ends at the NUL or at the length taken in 16 bits
  ShortStringCopy,        // the text is first copied into a 255-character short string
};

template <TWideFault F>
int32_t WideScan(const char* S, std::size_t length) {
  using enum TWideFault;
  if (S == nullptr) RaiseInvalidInteger(S, length);
  const char* text = S;
  char shortString[256];
  if constexpr (F == ShortStringCopy) {
    std::size_t copied = 0;
    for (; copied < 255 && S[copied] != '\0'; ++copied) shortString[copied] = S[copied];
    shortString[copied] = '\0';
    text = shortString;
  }
  const std::size_t scanEnd = F == LengthInWord ? static_cast<uint16_t>(length) : SIZE_MAX;
  const auto at = [text, scanEnd](std::size_t i) { return i < scanEnd ? text[i] : '\0'; };

  std::size_t i = 0;
  while (at(i) == ' ') ++i;
  const char sign = at(i) == '+' || at(i) == '-' ? at(i++) : '\0';
  bool hex = false;
  if (at(i) == '$' || at(i) == 'x' || at(i) == 'X') {
    hex = true;
    ++i;
  } else if (at(i) == '0' && (at(i + 1) == 'x' || at(i + 1) == 'X')) {
    hex = true;
    i += 2;
  }
  if (at(i) == '\0') RaiseInvalidInteger(S, length);
  while (at(i) == '0') ++i;

  std::conditional_t<F == DigitCountInByte, uint8_t, std::size_t> significant = 0;
  uint64_t v = 0;
  for (; at(i) != '\0'; ++i, ++significant) {
    const int d = hex ? HexValue(at(i)) : DecimalValue(at(i));
    if (d < 0) RaiseInvalidInteger(S, length);
    v = v * (hex ? 16 : 10) + static_cast<uint64_t>(d);
    if (F == NegativeMeansOverflow && !hex && static_cast<int64_t>(v) < 0) {
      RaiseInvalidInteger(S, length);
    }
  }
  const bool counted =
      hex ? F != HexWrapsAt2To64 : F != DecimalWrapsAt2To64 && F != NegativeMeansOverflow;
  if (counted && significant > (hex ? 8u : 10u)) RaiseInvalidInteger(S, length);
  if (hex) {
    if (v > 0xFFFFFFFFu) RaiseInvalidInteger(S, length);
    return ApplySign(static_cast<uint32_t>(v), sign);
  }
  if (v > DecimalLimit(sign)) RaiseInvalidInteger(S, length);
  return ApplySign(static_cast<uint32_t>(v), sign);
}

// ---- The table ----

using P = TPlainFault;
using U = TUnrolledFault;
using W = TWideFault;

constexpr TFaultRow kFaultRows[] = {
    {PlainScan<P::BlanksUpTo255>, "skips at most 255 blanks", 0, 44},
    {PlainScan<P::TabIsBlank>, "skips tabs like blanks", 11, 49},
    {PlainScan<P::BlanksAfterSign>, "skips blanks after the sign", 38, 44},
    {PlainScan<P::SignAllowsNegativeBound>, "either sign allows 2147483648", 0, 46},
    {PlainScan<P::NegativeBoundOffByOne>, "\"-\" allows only up to 2147483647", 4, 46},
    {PlainScan<P::NoZeroXAfterPlus>, "no \"0x\" prefix after \"+\"", 0, 44},
    {PlainScan<P::ZerosBeforeX>, "leading zeros skipped before the \"0x\" test", 0, 45},
    {PlainScan<P::ZeroXAfterPrefix>, "\"0x\" also taken after \"$\", \"x\" or \"X\"", 0, 45},
    {PlainScan<P::SignedHexRange>, "a signed hexadecimal value limited to the decimal range", 0,
     46},
    {PlainScan<P::MinusSkipsHighPatterns>, "\"-\" leaves patterns from 80000000 up unnegated", 0,
     46},
    {PlainScan<P::HexScansLength>, "hexadecimal digits read to the length, past a NUL", 0, 49},
    {PlainScan<P::HexLetterG>, "\"G\" taken as a hexadecimal digit", 7, 49},
    {PlainScan<P::SignThenNulIsZero>, "a sign followed by NUL gives 0", 7, 44},
    {PlainScan<P::MessageAfterBlanks>, "message quotes the text after its blanks", 7, 44},
    {PlainScan<P::TrailingBlanks>, "trailing blanks accepted", 7, 44},
    {PlainScan<P::MessageOf255>, "message quotes at most 255 characters", 39, 44},
    {PlainScan<P::HexBoundSigned>, "hexadecimal bound compared as a signed value", 0, 46},
    {PlainScan<P::OnlyLowerZeroX>, "\"0X\" not taken as a prefix", 6, 44},
    {PlainScan<P::DecimalBoundSigned>, "decimal bound compared as a signed value", 0, 47},
    {UnrolledScan<U::SignedDigitTestInBoundLoop>, "signed digit test after nine significant digits",
     0, 50},
    {UnrolledScan<U::UpperCaseAfterEighthDigit>,
     "lower-case hexadecimal letters rejected from the ninth digit", 0, 46},
    {UnrolledScan<U::NoRangeTestAfterLeadingZero>, "no range test for a number with a leading zero",
     0, 46},
    {UnrolledScan<U::TenDigitsUnrolled>, "ten decimal digits taken without a bound test", 11, 46},
    {WideScan<W::DecimalWrapsAt2To64>, "decimal accumulator wraps at 2^64", 0, 46},
    {WideScan<W::NegativeMeansOverflow>, "decimal overflow detected by the sign of a 64-bit value",
     0, 47},
    {WideScan<W::HexWrapsAt2To64>, "hexadecimal accumulator wraps at 2^64", 0, 46},
    {WideScan<W::DigitCountInByte>, "significant digits counted in 8 bits", 0, 46},
    {WideScan<W::LengthInWord>, "scan limited by the length taken in 16 bits", 43, 44},
    {WideScan<W::ShortStringCopy>, "text copied into a 255-character short string first", 0, 44},
};

}  // namespace

std::span<const TFaultyCandidate> FaultyCandidates() {
  static const std::vector<TFaultyCandidate> candidates = NumberedFaultyCandidates(kFaultRows, 1);
  return candidates;
}

std::vector<TFaultyCandidate> NumberedFaultyCandidates(std::span<const TFaultRow> rows,
                                                       int firstNumber) {
  std::vector<TFaultyCandidate> table;
  int number = firstNumber;
  for (const TFaultRow& row : rows) {
    table.push_back({{"StrToInt32_FLT_Pas_" + std::to_string(number++) + "_a", row.Func},
                     row.Fault,
                     row.FirstFailingOf43,
                     row.FirstFailingExtended});
  }
  return table;
}

std::span<const TFunctionEntry> FaultFreeScanners() {
  static const std::vector<TFunctionEntry> scanners = {
      {"StrToInt32_FLT_Pas_100_a", PlainScan<TPlainFault::None>},
      {"StrToInt32_FLT_Pas_101_a", UnrolledScan<TUnrolledFault::None>},
      {"StrToInt32_FLT_Pas_102_a", WideScan<TWideFault::None>},
  };
  return scanners;
}
