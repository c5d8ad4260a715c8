/*
 * Fills the three benchmark string sets, one from a fixed table and two from a pseudo-random
 * generator. The random sets take their values from RandomMagnitude and RandomSign, which rest on
 * RandomFloat and RandomInt, and those advance the shared RandomState one step per draw. The order
 * of draws therefore fixes the strings: adding, dropping or swapping one changes the entries that
 * follow. Both random builders reseed first and take 15000 steps, three per entry, so each leaves
 * the generator in the same state.
 */
#include "data/BenchmarkData.h"

#include <cmath>
#include <cstdio>
#include <string>

uint32_t RandomState = 0;

std::vector<AnsiString> BenchmarkStrings1;
std::vector<AnsiString> BenchmarkStrings2;
std::vector<AnsiString> BenchmarkStrings3;

namespace {

constexpr uint32_t kRandomMultiplier = 0x08088405;
constexpr uint32_t kRandomSeed = 0x01234567;
// Just below ln 2^31, so that the magnitude never reaches 2^31.
constexpr long double kLogMagnitudeRange = 21.487562L;

uint32_t NextRandomState() {
  // Unsigned arithmetic wraps modulo 2^32. As the multiplier is 1 modulo 4 and the increment is
  // odd, the state passes through all 2^32 values before it repeats.
  RandomState = RandomState * kRandomMultiplier + 1;
  return RandomState;
}

// clang-format off
const char* const kBenchmarkStrings1[] = {
    // Single digits, four times over.
    "0", "-1", "2", "-3", "4", "-5", "6", "-7", "8", "-9",
    "0", "-1", "2", "-3", "4", "-5", "6", "-7", "8", "-9",
    "0", "-1", "2", "-3", "4", "-5", "6", "-7", "8", "-9",
    "0", "-1", "2", "-3", "4", "-5", "6", "-7", "8", "-9",
    // Two, three and four digits.
    "10", "-20", "30", "-40", "50", "-11", "22", "-33", "44", "-55",
    "12", "-23", "34", "-45", "56", "-13", "24", "-35", "46", "-57",
    "100", "-200", "300", "-111", "222", "-333", "123", "-234", "345", "-134", "256", "-378",
    "1000", "-2000", "1111", "-2222", "1234", "-2345", "1111", "-2222",
    // Longer decimals.
    "10000", "-11111", "12345", "-23456", "123456", "-234567", "1234567", "-12345678",
    "123456789", "-1234567890",
    // Hexadecimal under each prefix.
    "$1", "$12", "$123", "$1234", "$12345", "$123456", "$1234567",
    "-$1", "-$12", "-$123", "-$1234", "-$12345", "-$123456", "-$1234567", "-$12345678",
    "0x1", "0x12", "0x123", "0x1234", "0x12345", "0x123456", "0x1234567",
    "-0x1", "-0x12", "-0x123", "-0x1234", "-0x12345", "-0x123456", "-0x1234567", "-0x12345678",
    "x1", "x12", "x123", "x1234", "x12a45", "x123456", "x12A4567",
    "-x1", "-x1b", "-x12c", "-x123d", "-x1234e", "-x1f3456", "-x12a4567", "-x1234d678",
    "0X1", "0X12", "0X12a", "0X12b4", "0X123c5", "0X12a456", "0X123f567",
    "-0X1", "-0X1e", "-0X123", "-0X1234", "-0X1d345", "-0X123456", "-0X12a4567", "-0X123f5678",
    "X1", "X12", "X12f", "X12a4", "X12b45", "X123c56", "X1234f67",
    "-X1", "-X12", "-X123", "-X1f34", "-Xf2345", "-X1b3456", "-X12c4567", "-X123d5678",
    // Leading blanks.
    " 0", " -1", "  2", "  -3", "   4", "   -5", "     0006", "     -7", "       08",
    "         -9", "    06", " -18", "   28", "     -37",
    " $0", " -x1", "  $2", "  -X3", "   $4", "   -0x5", "     0X0006", "     -X7", "       $08",
    "         -0X9", "    +x06", " -$18", "   $28", "     -$37",
    // Leading zeros.
    "00000000000000", "00000000000001", "00000000000024", "00000000000324", "00000000005324",
    "-00000000000000", "-00000000000001", "-00000000000024", "-00000000000324",
    "-00000000005324", "x00000000000000", "0x00000000000001", "$00000000000024",
    "$00000000000324", "X00000000005324", "-0X00000000000000", "-$00000000000001",
    "-$00000000000024", "-x00000000000324", "-X00000000005324",
};
// clang-format on

// Set 3's prefixes by index modulo 5, for a negative and for a positive value.
const char* const kHexPrefixes[5][2] = {
    {"-$", "$"}, {"-0x", "0x"}, {"-0X", "0X"}, {"-X", "X"}, {"-x", "x"},
};

}  // namespace

int32_t RandomInt(int32_t n) {
  // The 64-bit product keeps the upper half: with n = 10 and a new state of 0x80000000 it is
  // 0x500000000, and the result is 5.
  const uint64_t product = uint64_t{static_cast<uint32_t>(n)} * NextRandomState();
  return static_cast<int32_t>(product >> 32);
}

double RandomFloat() {
  // A double holds the 32-bit state exactly, so the largest result is 1 - 2^-32 and rounding never
  // yields 1.
  return std::ldexp(static_cast<double>(NextRandomState()), -32);
}

int32_t RandomMagnitude() {
  // Two statements fix the order of the draws: the first supplies the low 32 bits of u, the second
  // the high 32.
  const long double r1 = RandomFloat();
  const long double r2 = RandomFloat();
  // Exact in extended precision: (s2 * 2^32 + s1) / 2^64.
  const long double u = r2 + r1 / 4294967296.0L;
  // u = 0 gives 1 and u = 0.5 gives 46340, so a magnitude is never 0.
  return static_cast<int32_t>(std::floor(std::exp(u * kLogMagnitudeRange)));
}

int32_t RandomSign() {
  return RandomInt(2) * 2 - 1;
}

void BuildBenchmarkStrings1() {
  BenchmarkStrings1.assign(std::begin(kBenchmarkStrings1), std::end(kBenchmarkStrings1));
}

void BuildBenchmarkStrings2() {
  BenchmarkStrings2.assign(RandomStringCount2, AnsiString());
  RandomState = kRandomSeed;
  for (AnsiString& entry : BenchmarkStrings2) {
    // The sign is drawn before the magnitude here, but after it in set 3. The first state after
    // the seed is 2561767172, whose top bit is set, so the first entry is positive.
    const int32_t sign = RandomSign();
    const int32_t magnitude = RandomMagnitude();
    entry = std::to_string(sign * magnitude);
  }
}

void BuildBenchmarkStrings3() {
  BenchmarkStrings3.assign(RandomStringCount3, AnsiString());
  RandomState = kRandomSeed;
  for (int i = 0; i < RandomStringCount3; ++i) {
    const int32_t magnitude = RandomMagnitude();
    const int32_t sign = RandomSign();
    char digits[16];
    // A magnitude below 2^31 has at most 8 hexadecimal digits, so the buffer has room for them and
    // the NUL.
    std::snprintf(digits, sizeof digits, "%X", static_cast<unsigned>(magnitude));
    BenchmarkStrings3[static_cast<std::size_t>(i)] =
        std::string(kHexPrefixes[i % 5][sign > 0 ? 1 : 0]) + digits;
  }
}
