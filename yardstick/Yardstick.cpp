// A yardstick library: the project's own candidates, designed for a current x86-64 processor, and
// the standard library's conversions wrapped to meet the contract, loaded like a user's library so
// that a report shows where a routine stands against what is possible and what is at hand.
#include <strtoint32/candidate.h>

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>

#if !defined(S32_YARDSTICK_ASSEMBLER)
#include "UnrolledTwins.h"
#endif

namespace {

[[noreturn]] inline void Reject(const char* chars, size_t length) {
  RaiseInvalidInteger(chars, length);
}

constexpr uint64_t Bytes(uint8_t b) {
  return 0x0101010101010101ull * b;
}
constexpr uint64_t HighBits = Bytes(0x80);

// 0x80 in every byte of w that lies in [lo, hi] (both below 0x80); no carry crosses a byte.
inline uint64_t InRange(uint64_t w, uint8_t lo, uint8_t hi) {
  const uint64_t low7 = w & Bytes(0x7F);
  const uint64_t atLeastLo = low7 + Bytes(0x80 - lo);
  const uint64_t aboveHi = low7 + Bytes(0x7F - hi);
  return atLeastLo & ~aboveHi & ~w & HighBits;
}

// What comes before the digits: the blanks, the sign and the radix prefix, decoded without a branch
// but the blanks' loop, then the leading zeros. p[1] is read only when p[0] is '0', so never past
// the NUL.
struct TLead {
  const unsigned char* start;        // the first character after the prefix
  const unsigned char* significant;  // the first after the leading zeros
  bool negative;
  bool hex;
};

inline TLead ReadLead(const char* chars) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(chars);
  while (*p == ' ') ++p;
  const bool negative = *p == '-';
  p += negative | (*p == '+');
  const unsigned c0 = p[0];
  const bool oneCharPrefix = c0 == '$' || (c0 | 0x20) == 'x';
  const bool twoCharPrefix = c0 == '0' && (p[1] | 0x20) == 'x';
  p += oneCharPrefix + 2 * twoCharPrefix;
  const unsigned char* start = p;
  while (*p == '0') ++p;
  return {start, p, negative, oneCharPrefix || twoCharPrefix};
}

// The result of a magnitude within its limit: its 32-bit pattern, negated modulo 2^32 under "-".
inline int32_t WithSign(uint64_t magnitude, bool negative) {
  const uint32_t pattern = static_cast<uint32_t>(magnitude);
  return static_cast<int32_t>(negative ? 0u - pattern : pattern);
}

// Design 1: branch-light scalar. The texts are short (about six characters) and their lengths
// vary from one to the next, so the cost is the mispredicted exit of the digit loop, not its
// arithmetic. The sign and the prefix are decoded without branches, and decimal and hexadecimal
// share one loop whose digit test is a table lookup, so the only data-dependent branches are the
// loop's exit and the final checks.
struct DigitTable {
  uint8_t value[2][256];  // [hex][byte] = digit value, or 0xFF for a non-digit
  constexpr DigitTable() : value{} {
    for (int hex = 0; hex < 2; ++hex) {
      for (int c = 0; c < 256; ++c) value[hex][c] = 0xFF;
      for (int c = '0'; c <= '9'; ++c) value[hex][c] = static_cast<uint8_t>(c - '0');
    }
    for (int c = 0; c < 6; ++c) {
      value[1]['a' + c] = static_cast<uint8_t>(10 + c);
      value[1]['A' + c] = static_cast<uint8_t>(10 + c);
    }
  }
};
constexpr DigitTable Digits;

}  // namespace

STRTOINT32_PLACED(0) static int32_t BranchLight(const char* chars, size_t length) {
  if (chars == nullptr) Reject(chars, length);
  const TLead lead = ReadLead(chars);
  const bool negative = lead.negative;
  const unsigned hex = lead.hex;
  const unsigned char* const start = lead.start;
  const unsigned char* const significant = lead.significant;
  const unsigned char* p = significant;
  const unsigned shift = hex ? 4 : 0;  // x16 as a shift, x10 as a multiply
  uint64_t value = 0;
  for (unsigned digit; (digit = Digits.value[hex][*p]) != 0xFF; ++p) {
    value = (shift ? value << 4 : value * 10) + digit;
    if (p - significant > 10) Reject(chars, length);
  }
  const uint64_t limit = hex ? 0xFFFFFFFFull : 0x7FFFFFFFull + negative;
  if (*p != 0 || p == start || value > limit) Reject(chars, length);
  return WithSign(value, negative);
}

namespace {

// Design 2: eight bytes at a time (SWAR). The digits are read as whole aligned words, so nothing
// beyond the NUL's aligned word is read and no load crosses into a page the text does not reach:
// the word that holds the first digit, shifted so that the first digit is its lowest byte, and
// the next word only when every byte after the first digit was a digit. The digit count is the
// first non-digit byte, and the value comes from three multiply steps, with no branch per
// character. Texts of one or two characters before the end, the most common in the first set,
// are as cheap as in the scalar design.
// An aligned word may hold bytes before the text or past its NUL, which the contract allows: the
// address sanitizer is told not to check these loads.
__attribute__((no_sanitize_address)) inline uint64_t LoadWord(const unsigned char* aligned) {
  uint64_t w;
  std::memcpy(&w, __builtin_assume_aligned(aligned, 8), 8);
  return w;
}

// 0x80 in every byte of w that is not a decimal digit; bytes shifted in as zeros count as such.
inline uint64_t NonDecimalBytes(uint64_t w) {
  const uint64_t x = w ^ Bytes('0');
  return (((x & Bytes(0x7F)) + Bytes(0x76)) | x) & HighBits;
}

inline uint64_t NonHexBytes(uint64_t w) {
  return ~(InRange(w, '0', '9') | InRange(w | Bytes(0x20), 'a', 'f')) & HighBits;
}

inline unsigned FirstSetByte(uint64_t mask) {
  return mask ? __builtin_ctzll(mask) / 8 : 8;
}

// The value of the first k digits of w (k in 1..8, their values in the low nibbles), the first
// one the most significant.
inline uint64_t DecimalValue(uint64_t w, unsigned k) {
  uint64_t v = (w & Bytes(0x0F)) << (8 * (8 - k));
  v = (v & 0x00FF00FF00FF00FFull) * 10 + ((v >> 8) & 0x00FF00FF00FF00FFull);
  v = (v & 0x0000FFFF0000FFFFull) * 100 + ((v >> 16) & 0x0000FFFF0000FFFFull);
  return (v & 0xFFFFFFFFull) * 10000 + (v >> 32);
}

inline uint64_t HexValue(uint64_t w, unsigned k) {
  const uint64_t letters = InRange(w | Bytes(0x20), 'a', 'f');
  uint64_t v = ((w & Bytes(0x0F)) + (letters >> 7) * 9) << (8 * (8 - k));
  v = ((v & Bytes(0x0F)) << 4 | ((v >> 8) & Bytes(0x0F))) & 0x00FF00FF00FF00FFull;
  v = (v & 0x0000FFFF0000FFFFull) << 8 | ((v >> 16) & 0x0000FFFF0000FFFFull);
  return (v & 0xFFFFFFFFull) << 16 | (v >> 32);
}

// The digits from p as one word: the word of p shifted down, and when the run reaches its end,
// the next word's bytes after it. `count` is the number of digits, `end` the byte after them.
struct DigitRun {
  uint64_t word;
  unsigned count;
  unsigned end;
};

template <uint64_t (*NonDigits)(uint64_t)>
inline DigitRun ReadDigits(const unsigned char* p) {
  const unsigned offset = reinterpret_cast<uintptr_t>(p) & 7;
  const unsigned char* base = p - offset;
  uint64_t word = LoadWord(base) >> (8 * offset);
  unsigned count = FirstSetByte(NonDigits(word));
  if (count >= 8 - offset && offset != 0) {
    // Every byte of the first word after p is a digit, so the NUL lies further on.
    word |= LoadWord(base + 8) << (8 * (8 - offset));
    count = FirstSetByte(NonDigits(word));
  }
  const unsigned end = count < 8 ? static_cast<unsigned>((word >> (8 * count)) & 0xFF) : p[8];
  return {word, count, end};
}

}  // namespace

STRTOINT32_PLACED(0) static int32_t Swar(const char* chars, size_t length) {
  if (chars == nullptr) Reject(chars, length);
  const TLead lead = ReadLead(chars);
  const bool negative = lead.negative;
  const unsigned char* const start = lead.start;
  const unsigned char* const p = lead.significant;
  uint64_t value;
  if (lead.hex) {
    const DigitRun run = ReadDigits<NonHexBytes>(p);
    if (run.end != 0 || run.count > 8 || (run.count == 0 && p == start)) Reject(chars, length);
    value = run.count ? HexValue(run.word, run.count) : 0;
  } else {
    const DigitRun run = ReadDigits<NonDecimalBytes>(p);
    if (run.count == 0) {
      if (run.end != 0 || p == start) Reject(chars, length);
      return 0;
    }
    value = DecimalValue(run.word, run.count);
    if (run.count == 8) {
      // Up to two further digits, read one by one: the eight before them were no NUL.
      const unsigned char* q = p + 8;
      for (unsigned digit; (digit = *q - 48u) < 10; ++q) {
        if (q - p >= 10) Reject(chars, length);
        value = value * 10 + digit;
      }
      if (*q != 0) Reject(chars, length);
    } else if (run.end != 0) {
      Reject(chars, length);
    }
    if (value > 0x7FFFFFFFull + negative) Reject(chars, length);
  }
  return WithSign(value, negative);
}

namespace {

// std::from_chars and strtoull lack what comes before the digits (ReadLead): blanks, the sign and
// the five radix prefixes. They would otherwise accept what the contract rejects ("+" before the
// digits for strtol, blanks and a second sign after the prefix) and miss what it accepts ("$",
// "x").
const char* DigitsOf(const TLead& lead) {
  return reinterpret_cast<const char*>(lead.start);
}

bool IsDigitOf(char c, bool hex) {
  const unsigned char u = static_cast<unsigned char>(c);
  return (u - 48u < 10u) || (hex && ((u | 0x20u) - 97u < 6u));
}

int32_t Finish(const TLead& prefix, uint64_t magnitude, const char* chars, size_t length) {
  const uint64_t limit = prefix.hex ? 0xFFFFFFFFull : 0x7FFFFFFFull + prefix.negative;
  if (magnitude > limit) Reject(chars, length);
  return WithSign(magnitude, prefix.negative);
}

}  // namespace

// std::from_chars on the digits: it needs the end, which strlen finds, and it takes no prefix.
STRTOINT32_PLACED(0) static int32_t FromChars(const char* chars, size_t length) {
  if (chars == nullptr) Reject(chars, length);
  const TLead prefix = ReadLead(chars);
  const char* const digits = DigitsOf(prefix);
  const char* end = digits + std::strlen(digits);
  // from_chars would take a '-' of its own; the contract allows one sign only.
  if (!IsDigitOf(*digits, prefix.hex)) Reject(chars, length);
  uint64_t magnitude = 0;
  const auto [stop, error] = std::from_chars(digits, end, magnitude, prefix.hex ? 16 : 10);
  if (error != std::errc{} || stop != end) Reject(chars, length);
  return Finish(prefix, magnitude, chars, length);
}

// strtoull on the digits: it skips white space and takes a sign and "0x" itself, all of which the
// contract places before the digits only, so the first digit is checked first.
STRTOINT32_PLACED(0) static int32_t Strtol(const char* chars, size_t length) {
  if (chars == nullptr) Reject(chars, length);
  const TLead prefix = ReadLead(chars);
  const char* const digits = DigitsOf(prefix);
  if (!IsDigitOf(*digits, prefix.hex)) Reject(chars, length);
  // A hexadecimal run that starts "0x" would be read by strtoull as a second prefix.
  if (prefix.hex && digits[0] == '0' && (digits[1] | 0x20) == 'x') Reject(chars, length);
  char* stop = nullptr;
  errno = 0;
  const unsigned long long magnitude = std::strtoull(digits, &stop, prefix.hex ? 16 : 10);
  if (errno == ERANGE || *stop != '\0') Reject(chars, length);
  return Finish(prefix, magnitude, chars, length);
}

#if defined(__x86_64__)
#include <immintrin.h>

namespace {

// Design 3: sixteen bytes at a time (SSSE3 and SSE4.1). The 16-byte aligned block that holds the
// first digit, and the next block only when every byte after the first digit was a digit: aligned
// blocks never cross a page, and the next one is read only when the NUL lies further on. One
// shuffle moves the first digit to lane 0, one compare classifies all sixteen bytes, a second
// shuffle right-aligns the digits, and two multiply-add steps give two eight-digit halves.
struct ShuffleTables {
  alignas(16) int8_t down[16][16];   // [offset]: lane i <- byte i + offset, zero past the block
  alignas(16) int8_t next[16][16];   // [offset]: lane i <- byte i + offset - 16 of the next block
  alignas(16) int8_t right[17][16];  // [count]: lane i <- lane i + count - 16, zero before
  constexpr ShuffleTables() : down{}, next{}, right{} {
    for (int offset = 0; offset < 16; ++offset) {
      for (int i = 0; i < 16; ++i) {
        down[offset][i] = static_cast<int8_t>(i + offset < 16 ? i + offset : -128);
        next[offset][i] = static_cast<int8_t>(i + offset >= 16 ? i + offset - 16 : -128);
      }
    }
    for (int count = 0; count <= 16; ++count) {
      for (int i = 0; i < 16; ++i) {
        right[count][i] = static_cast<int8_t>(i >= 16 - count ? i + count - 16 : -128);
      }
    }
  }
};
constexpr ShuffleTables Shuffles;

inline __m128i Row(const int8_t (&row)[16]) {
  return _mm_load_si128(reinterpret_cast<const __m128i*>(row));
}

__attribute__((target("ssse3,sse4.1"))) inline __m128i DigitValuesOf(__m128i v, bool hex,
                                                                     unsigned& nonDigits) {
  const __m128i decimal = _mm_sub_epi8(v, _mm_set1_epi8('0'));
  const __m128i isDecimal = _mm_cmpeq_epi8(_mm_min_epu8(decimal, _mm_set1_epi8(9)), decimal);
  if (!hex) {
    nonDigits = ~static_cast<unsigned>(_mm_movemask_epi8(isDecimal));
    return decimal;
  }
  const __m128i letter = _mm_sub_epi8(_mm_or_si128(v, _mm_set1_epi8(0x20)), _mm_set1_epi8('a'));
  const __m128i isLetter = _mm_cmpeq_epi8(_mm_min_epu8(letter, _mm_set1_epi8(5)), letter);
  nonDigits = ~static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(isDecimal, isLetter)));
  return _mm_blendv_epi8(decimal, _mm_add_epi8(letter, _mm_set1_epi8(10)), isLetter);
}

}  // namespace

STRTOINT32_PLACED(0)
__attribute__((target("ssse3,sse4.1"), no_sanitize_address)) static int32_t Simd(const char* chars,
                                                                                 size_t length) {
  if (chars == nullptr) Reject(chars, length);
  const TLead lead = ReadLead(chars);
  const bool negative = lead.negative;
  const bool hex = lead.hex;
  const unsigned char* const start = lead.start;
  const unsigned char* const p = lead.significant;

  const unsigned offset = reinterpret_cast<uintptr_t>(p) & 15;
  const __m128i* block = reinterpret_cast<const __m128i*>(p - offset);
  __m128i text = _mm_shuffle_epi8(_mm_load_si128(block), Row(Shuffles.down[offset]));
  unsigned nonDigits;
  __m128i values = DigitValuesOf(text, hex, nonDigits);
  unsigned count = __builtin_ctz(nonDigits | 0x10000);
  if (count == 16 - offset && offset != 0) {
    text =
        _mm_or_si128(text, _mm_shuffle_epi8(_mm_load_si128(block + 1), Row(Shuffles.next[offset])));
    values = DigitValuesOf(text, hex, nonDigits);
    count = __builtin_ctz(nonDigits | 0x10000);
  }
  const unsigned zeros = _mm_movemask_epi8(_mm_cmpeq_epi8(text, _mm_setzero_si128()));
  const unsigned maxDigits = hex ? 8 : 10;
  if (count > maxDigits || ((zeros >> count) & 1) == 0 || (count == 0 && p == start)) {
    Reject(chars, length);
  }
  const __m128i aligned = _mm_shuffle_epi8(values, Row(Shuffles.right[count]));
  uint64_t value;
  if (hex) {
    const __m128i pairs = _mm_maddubs_epi16(aligned, _mm_set1_epi16(0x0110));
    const __m128i quads = _mm_madd_epi16(pairs, _mm_set1_epi32(0x00010100));
    value = static_cast<uint32_t>(_mm_extract_epi32(quads, 2)) << 16 |
            static_cast<uint32_t>(_mm_extract_epi32(quads, 3));
  } else {
    const __m128i pairs = _mm_maddubs_epi16(aligned, _mm_set1_epi16(0x010A));
    const __m128i quads = _mm_madd_epi16(pairs, _mm_set1_epi32(0x00010064));
    const __m128i octets =
        _mm_madd_epi16(_mm_packus_epi32(quads, quads), _mm_set1_epi32(0x00012710));
    value = static_cast<uint64_t>(_mm_extract_epi32(octets, 0)) * 100000000u +
            static_cast<uint32_t>(_mm_extract_epi32(octets, 1));
    if (value > 0x7FFFFFFFull + negative) Reject(chars, length);
  }
  return WithSign(value, negative);
}
#endif

namespace {

#if defined(S32_YARDSTICK_ASSEMBLER)
// Designs 4 and 5 in assembler (Unrolled.S).
extern "C" int32_t StrToInt32_S32_IA32_4_a(const char* chars, size_t length);
extern "C" int32_t StrToInt32_S32_IA32_5_a(const char* chars, size_t length);
constexpr strtoint32_entry kSingleBytes = {"StrToInt32_S32_IA32_4_a", StrToInt32_S32_IA32_4_a};
constexpr strtoint32_entry kPairs = {"StrToInt32_S32_IA32_5_a", StrToInt32_S32_IA32_5_a};
#else
// Where the assembler does not run, its C++ twins.
constexpr strtoint32_entry kSingleBytes = {"StrToInt32_S32_Pas_4_a", SingleBytesTwin};
constexpr strtoint32_entry kPairs = {"StrToInt32_S32_Pas_5_a", PairsTwin};
#endif

// The SIMD design is offered only where the processor runs it; elsewhere it is left out.
const strtoint32_library& Library() {
  static const strtoint32_entry portable[] = {
      {"StrToInt32_S32_Pas_1_a", BranchLight},
      {"StrToInt32_S32_Pas_2_a", Swar},
      kSingleBytes,
      kPairs,
      {"StrToInt32_LIB_Pas_1_a", FromChars},
      {"StrToInt32_LIB_Pas_2_a", Strtol},
  };
#if defined(__x86_64__)
  static const strtoint32_entry withSimd[] = {
      portable[0], portable[1], {"StrToInt32_S32_SSE41_3_a", Simd}, portable[2], portable[3],
      portable[4], portable[5],
  };
  static const bool simd = __builtin_cpu_supports("ssse3") && __builtin_cpu_supports("sse4.1");
  static const strtoint32_library library = {STRTOINT32_CANDIDATE_API, sizeof(strtoint32_library),
                                             simd ? std::size(withSimd) : std::size(portable),
                                             simd ? withSimd : portable};
#else
  static const strtoint32_library library = {STRTOINT32_CANDIDATE_API, sizeof(strtoint32_library),
                                             std::size(portable), portable};
#endif
  return library;
}

}  // namespace

STRTOINT32_EXPORT const strtoint32_library* strtoint32_candidates(void) {
  return &Library();
}
