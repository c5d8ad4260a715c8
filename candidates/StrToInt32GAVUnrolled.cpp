// The C++ versions of the first contributor's unrolled IA32 candidates, versions 33 to 39, each in
// four placement copies. They run the same steps as the assembler versions: the first nine
// decimal and the first seven hexadecimal digits, which cannot overflow, without a bound test,
// then the bound-tested loops. The members differ only in the code shape given by their
// TUnrolledShape row.
#include <cstddef>
#include <cstdint>

#include "candidates/CandidateCopies.h"
#include "candidates/StrToInt32GAVUnit.h"

namespace {

// How a digit is taken from the scan pointer P, which afterwards points just past it.
enum class TRead {
  ReadThenAdvance,
  AdvanceThenRead,
  FixedOffsets,  // decimal digits two to nine at offsets 0 to 7 from one base, the tenth at 8
};

enum class TEndTest { WholeRegister, LowByte };
enum class TTimes16 { Shift, Doubling };
enum class TUpperCase { Compare, Table };

struct TUnrolledShape {
  TRead decimalDigits;  // the unrolled decimal digits and the tenth character
  TRead hexDigits;      // the unrolled hexadecimal digits, the eighth character included
  TRead hexLoop;
  TEndTest endTest;
  TTimes16 times16;
  TUpperCase upperCase;
  bool firstHexDigitTestsEnd;  // else a NUL there is left to the digit classification
};

constexpr TUnrolledShape Shape33{.decimalDigits = TRead::FixedOffsets,
                                 .hexDigits = TRead::ReadThenAdvance,
                                 .hexLoop = TRead::ReadThenAdvance,
                                 .endTest = TEndTest::WholeRegister,
                                 .times16 = TTimes16::Shift,
                                 .upperCase = TUpperCase::Compare,
                                 .firstHexDigitTestsEnd = false};
constexpr TUnrolledShape Shape34{.decimalDigits = TRead::AdvanceThenRead,
                                 .hexDigits = TRead::AdvanceThenRead,
                                 .hexLoop = TRead::ReadThenAdvance,
                                 .endTest = TEndTest::WholeRegister,
                                 .times16 = TTimes16::Shift,
                                 .upperCase = TUpperCase::Compare,
                                 .firstHexDigitTestsEnd = true};
constexpr TUnrolledShape Shape35{.decimalDigits = TRead::ReadThenAdvance,
                                 .hexDigits = TRead::ReadThenAdvance,
                                 .hexLoop = TRead::ReadThenAdvance,
                                 .endTest = TEndTest::WholeRegister,
                                 .times16 = TTimes16::Doubling,
                                 .upperCase = TUpperCase::Compare,
                                 .firstHexDigitTestsEnd = true};
constexpr TUnrolledShape Shape36{.decimalDigits = TRead::ReadThenAdvance,
                                 .hexDigits = TRead::ReadThenAdvance,
                                 .hexLoop = TRead::ReadThenAdvance,
                                 .endTest = TEndTest::LowByte,
                                 .times16 = TTimes16::Doubling,
                                 .upperCase = TUpperCase::Compare,
                                 .firstHexDigitTestsEnd = true};
constexpr TUnrolledShape Shape37{.decimalDigits = TRead::ReadThenAdvance,
                                 .hexDigits = TRead::ReadThenAdvance,
                                 .hexLoop = TRead::ReadThenAdvance,
                                 .endTest = TEndTest::LowByte,
                                 .times16 = TTimes16::Doubling,
                                 .upperCase = TUpperCase::Table,
                                 .firstHexDigitTestsEnd = true};
constexpr TUnrolledShape Shape38{.decimalDigits = TRead::FixedOffsets,
                                 .hexDigits = TRead::ReadThenAdvance,
                                 .hexLoop = TRead::ReadThenAdvance,
                                 .endTest = TEndTest::WholeRegister,
                                 .times16 = TTimes16::Shift,
                                 .upperCase = TUpperCase::Table,
                                 .firstHexDigitTestsEnd = false};
constexpr TUnrolledShape Shape39{.decimalDigits = TRead::ReadThenAdvance,
                                 .hexDigits = TRead::AdvanceThenRead,
                                 .hexLoop = TRead::AdvanceThenRead,
                                 .endTest = TEndTest::LowByte,
                                 .times16 = TTimes16::Doubling,
                                 .upperCase = TUpperCase::Table,
                                 .firstHexDigitTestsEnd = true};

// Accumulators above these cannot take another digit without leaving 32 bits.
constexpr uint32_t DecimalBound = 0x0CCCCCCC;
constexpr uint32_t HexBound = 0x0FFFFFFF;

// Every step is inlined into each copy, so that the copies share no code and stay identical.
#define S32_STEP [[gnu::always_inline]] inline

// The input as passed, kept for the single error exit.
struct TText {
  const char* chars;
  std::size_t length;

  [[noreturn]] S32_STEP void Fail() const { RaiseInvalidInteger_GAV(chars, length); }
};

template <TRead Read>
S32_STEP uint32_t Take(const char*& p) {
  if constexpr (Read == TRead::AdvanceThenRead) {
    p += 1;
    return static_cast<unsigned char>(p[-1]);
  } else {
    const uint32_t c = static_cast<unsigned char>(*p);
    p += 1;
    return c;
  }
}

template <TUnrolledShape Shape>
S32_STEP bool AtEnd(uint32_t c) {
  if constexpr (Shape.endTest == TEndTest::LowByte) return static_cast<uint8_t>(c) == 0;
  return c == 0;
}

// c - 48 on the byte: everything below "0", NUL included, wraps above 9.
S32_STEP uint32_t DecimalDigit(const TText& text, uint32_t c) {
  const uint8_t d = static_cast<uint8_t>(c - '0');
  if (d > 9) text.Fail();
  return d;
}

// (V * 5) * 2 + d.
S32_STEP uint32_t Times10PlusDigit(uint32_t v, uint32_t d) {
  v = v * 5;
  return d + v * 2;
}

template <TUnrolledShape Shape>
S32_STEP uint32_t HexDigit(const TText& text, uint32_t c) {
  if constexpr (Shape.upperCase == TUpperCase::Table) {
    c = UpperCaseTable[c];
  } else if (c >= 'a') {
    c -= 32;  // every character from "a" up; those beyond "f" still fail below
  }
  uint8_t d = static_cast<uint8_t>(c - '0');
  if (d <= 9) return d;
  d = static_cast<uint8_t>(d - 17);
  if (d > 5) text.Fail();
  return d + 10u;
}

template <TUnrolledShape Shape>
S32_STEP uint32_t Times16PlusDigit(uint32_t v, uint32_t d) {
  if constexpr (Shape.times16 == TTimes16::Doubling) {
    v += v;
    return d + v * 8;
  }
  return (v << 4) + d;
}

// N - 1 is 0 after a minus sign: the negation of V must then be 0 or negative, which admits
// 2147483648 (it negates to itself); otherwise V itself must not be negative.
S32_STEP int32_t DecimalEnd(const TText& text, uint32_t v, uint8_t n) {
  n = static_cast<uint8_t>(n - 1);
  if (n == 0) {
    v = 0u - v;
    if (static_cast<int32_t>(v) > 0) text.Fail();
    return static_cast<int32_t>(v);
  }
  if (static_cast<int32_t>(v) < 0) text.Fail();
  return static_cast<int32_t>(v);
}

// A minus sign negates the 32-bit pattern; no range test.
S32_STEP int32_t HexEnd(uint32_t v, uint8_t n) {
  n = static_cast<uint8_t>(n - 1);
  if (n == 0) v = 0u - v;
  return static_cast<int32_t>(v);
}

// The bound-tested decimal loop, entered with c; V reaches 2147483649 at most.
template <TUnrolledShape Shape>
S32_STEP int32_t DecimalLoop(const TText& text, const char* p, uint32_t c, uint32_t v, uint8_t n) {
  do {
    const uint32_t d = DecimalDigit(text, c);
    if (v > DecimalBound) text.Fail();
    v = Times10PlusDigit(v, d);
    c = Take<TRead::ReadThenAdvance>(p);
  } while (!AtEnd<Shape>(c));
  return DecimalEnd(text, v, n);
}

// Digits two to nine without a bound test, as nine digits stay below 2^31; a tenth character
// goes on into the bound-tested loop.
template <TUnrolledShape Shape>
S32_STEP int32_t DecimalDigits(const TText& text, const char* p, uint32_t v, uint8_t n) {
  uint32_t c;
  if constexpr (Shape.decimalDigits == TRead::FixedOffsets) {
#pragma GCC unroll 8
    for (int offset = 0; offset < 8; ++offset) {
      c = static_cast<unsigned char>(p[offset]);
      if (AtEnd<Shape>(c)) return DecimalEnd(text, v, n);
      v = Times10PlusDigit(v, DecimalDigit(text, c));
    }
    c = static_cast<unsigned char>(p[8]);
    if (AtEnd<Shape>(c)) return DecimalEnd(text, v, n);
    p += 9;
  } else {
#pragma GCC unroll 8
    for (int digit = 2; digit <= 9; ++digit) {
      c = Take<Shape.decimalDigits>(p);
      if (AtEnd<Shape>(c)) return DecimalEnd(text, v, n);
      v = Times10PlusDigit(v, DecimalDigit(text, c));
    }
    c = Take<Shape.decimalDigits>(p);
    if (AtEnd<Shape>(c)) return DecimalEnd(text, v, n);
  }
  return DecimalLoop<Shape>(text, p, c, v, n);
}

// Digits one to seven without a bound test, as seven digits stay below 2^28; an eighth character
// goes on into the bound-tested loop, which rejects a ninth significant digit.
template <TUnrolledShape Shape>
S32_STEP int32_t HexDigits(const TText& text, const char* p, uint8_t n) {
  uint32_t c = Take<Shape.hexDigits>(p);
  if constexpr (Shape.firstHexDigitTestsEnd) {
    if (AtEnd<Shape>(c)) text.Fail();
  }
  uint32_t v = HexDigit<Shape>(text, c);
#pragma GCC unroll 6
  for (int digit = 2; digit <= 7; ++digit) {
    c = Take<Shape.hexDigits>(p);
    if (AtEnd<Shape>(c)) return HexEnd(v, n);
    v = Times16PlusDigit<Shape>(v, HexDigit<Shape>(text, c));
  }
  c = Take<Shape.hexDigits>(p);
  if (AtEnd<Shape>(c)) return HexEnd(v, n);
  do {
    const uint32_t d = HexDigit<Shape>(text, c);
    if (v > HexBound) text.Fail();
    v = Times16PlusDigit<Shape>(v, d);
    c = Take<Shape.hexLoop>(p);
  } while (!AtEnd<Shape>(c));
  return HexEnd(v, n);
}

S32_STEP bool IsHexPrefix(uint32_t c) {
  return c == '$' || c == 'x' || c == 'X';
}

// Null text, blanks, sign and radix prefix, then the digits. A leading "0" hands the character
// after it straight to the bound-tested loop.
template <TUnrolledShape Shape>
S32_STEP int32_t UnrolledScan(const TText& text) {
  if (text.chars == nullptr) text.Fail();
  const char* p = text.chars;
  uint32_t c;
  do {
    c = Take<TRead::ReadThenAdvance>(p);
  } while (c == ' ');
  uint8_t n = 0;
  if (c == '-') {
    n += 1;
    c = Take<TRead::ReadThenAdvance>(p);
  } else if (c == '+') {
    c = Take<TRead::ReadThenAdvance>(p);
  }
  if (IsHexPrefix(c)) return HexDigits<Shape>(text, p, n);
  if (c == '0') {
    c = Take<TRead::ReadThenAdvance>(p);
    if (c == 'x' || c == 'X') return HexDigits<Shape>(text, p, n);
    if (AtEnd<Shape>(c)) return DecimalEnd(text, 0, n);
    return DecimalLoop<Shape>(text, p, c, 0, n);
  }
  return DecimalDigits<Shape>(text, p, DecimalDigit(text, c), n);  // a NUL fails here
}

}  // namespace

// One placement copy: the entry lies `residue` bytes past a 16-byte boundary.
#define S32_UNROLLED_COPY(name, shape, residue)                                   \
  extern "C" S32_PLACED(residue) int32_t S32_CPP_NAME(name)(const char* chars,    \
                                                            std::size_t length) { \
    return UnrolledScan<shape>(TText{chars, length});                             \
  }

#define S32_UNROLLED_COPIES(stem, shape, residue_a, residue_b, residue_c, residue_d) \
  S32_UNROLLED_COPY(stem##_a, shape, residue_a)                                      \
  S32_UNROLLED_COPY(stem##_b, shape, residue_b)                                      \
  S32_UNROLLED_COPY(stem##_c, shape, residue_c)                                      \
  S32_UNROLLED_COPY(stem##_d, shape, residue_d)

S32_UNROLLED_COPIES(StrToInt32_GAV_IA32_33, Shape33, 12, 0, 4, 8)
S32_UNROLLED_COPIES(StrToInt32_GAV_IA32_34, Shape34, 12, 8, 4, 0)
S32_UNROLLED_COPIES(StrToInt32_GAV_IA32_35, Shape35, 12, 8, 4, 0)
S32_UNROLLED_COPIES(StrToInt32_GAV_IA32_36, Shape36, 12, 8, 4, 0)
S32_UNROLLED_COPIES(StrToInt32_GAV_IA32_37, Shape37, 12, 0, 4, 8)
S32_UNROLLED_COPIES(StrToInt32_GAV_IA32_38, Shape38, 12, 8, 4, 0)
S32_UNROLLED_COPIES(StrToInt32_GAV_IA32_39, Shape39, 12, 0, 4, 8)
