#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The pieces of the conversion's grammar that the extended tests combine: blank and zero runs,
// signs, radix prefixes, magnitudes at and around every bound, texts that hold every position
// class, and byte classes. Everything here is fixed data or a pure function of its arguments.

// A magnitude wider than any accumulator a candidate might use, so that values congruent to small
// ones modulo 2^32 and 2^64 can be written exactly.
using TMagnitude = unsigned __int128;

// Lengths of blank and zero runs: every short length, both sides of each power of two at which an
// 8- or 16-bit counter or index wraps or turns negative, and past the longest.
inline constexpr std::size_t kRunLengths[] = {
    0,    1,    2,    3,    4,    5,    7,     8,     9,     15,    16,    17,   31,  32,
    33,   63,   64,   65,   127,  128,  129,   254,   255,   256,   257,   511,  512, 513,
    1023, 1024, 1025, 4095, 4096, 4097, 32767, 32768, 65534, 65535, 65536, 65537};

inline constexpr std::string_view kSigns[] = {"", "+", "-"};

// The empty prefix is decimal; the five others select hexadecimal.
inline constexpr std::string_view kPrefixes[] = {"", "$", "x", "X", "0x", "0X"};
inline constexpr std::string_view kHexPrefixes[] = {"$", "x", "X", "0x", "0X"};

// How the letters of a hexadecimal number are written.
enum class TLetterCase : uint8_t { Upper, Lower, Alternating };
inline constexpr TLetterCase kLetterCases[] = {TLetterCase::Upper, TLetterCase::Lower,
                                               TLetterCase::Alternating};

// The digits of `value` without leading zeros ("0" for zero).
std::string DecimalDigits(TMagnitude value);
// Alternating: the first letter lower-case, the next upper-case, and so on.
std::string HexDigits(TMagnitude value, TLetterCase letterCase);

// Decimal magnitudes, as digit texts: every digit count up to 40 with each leading digit, both
// ends of each count; the neighbours of the decimal bounds and of 2^32, 2^63, 2^64; values
// congruent to small ones, and to the bounds, modulo 2^32 and 2^64.
const std::vector<std::string>& DecimalMagnitudes();

// Hexadecimal magnitudes: every digit count up to 20 with each leading digit, both ends of each
// count; every eight-digit pattern class from 00000000 to FFFFFFFF by its leading digit; the
// neighbours of the bounds; values congruent to small ones modulo 2^32 and 2^64.
const std::vector<TMagnitude>& HexMagnitudes();

// The largest magnitude allowed after `sign` in `prefix`'s radix, as digits.
std::string_view LargestMagnitude(std::string_view sign, std::string_view prefix);
// One more than that.
std::string_view SmallestTooLarge(std::string_view sign, std::string_view prefix);

// Valid texts that between them hold every position class of the grammar: blanks, each sign,
// each prefix, leading zeros, significant digits up to each bound, both letter cases, and text
// after a NUL.
std::span<const std::string_view> TemplateTexts();

// Texts whose every position the skeleton byte tests fill: for each sign and each prefix, with and
// without a blank in front, a single digit ("-$7", " +0X7"), so that every byte meets every state
// of a scanner; and valid texts with runs of blanks and zeros that fill two or three 64-bit words
// before a number at a bound, so that every byte meets every lane of a word-at-a-time scanner.
std::span<const std::string_view> SkeletonTexts();
// The first of them: a digit after each sign and prefix, with and without a blank in front.
std::span<const std::string_view> StateSkeletons();

// The counter-based draws of one random text: each draw is a pure function of the seed, the text's
// index and the number of the draw, so any text can be made alone and on any thread.
class TTextDraws {
 public:
  TTextDraws(uint64_t seed, uint64_t index);
  uint64_t Next();
  // Uniform in [0, bound), bound > 0.
  uint64_t Below(uint64_t bound);
  bool OneIn(uint64_t n) { return Below(n) == 0; }

 private:
  uint64_t state_;
};

// A byte of one of the classes that a scanner treats apart: NUL, blank, other control characters,
// signs, prefix characters, digits, hexadecimal and other letters of both cases, punctuation, DEL,
// and bytes from 128 up (among them the digits, signs and letters with bit 7 set).
char DrawClassedByte(TTextDraws& draws);

// A random text of the grammar's parts, weighted toward the boundaries: blank and zero runs of
// the lengths above, each sign and prefix, magnitudes from the tables and their neighbours, random
// digit runs around the size limits, and now and then one to three stray bytes, a NUL tail or
// trailing garbage.
void DrawBoundaryText(TTextDraws& draws, std::string& text);
