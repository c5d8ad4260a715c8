/*
 * Pins down the benchmark input data: the random generator behind it and the three string sets
 * built from it. The generator test sets the shared RandomState by hand and checks single draws
 * against values worked out in advance. The fixture builds the sets once into globals, and its
 * tests compare them with known strings, counts and extremes, so a change in the draws or their
 * order shows up as a failure. Two further tests rebuild the sets from a different state and
 * recompute set 2 independently.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "candidates/StrToInt32RTLUnit.h"
#include "data/BenchmarkData.h"

namespace {

// Copies the texts out so that a mismatch prints readable strings. The checked at() makes a range
// past the end throw, which fails the test instead of reading beyond the vector.
std::vector<std::string> Texts(const std::vector<AnsiString>& set, std::size_t first,
                               std::size_t count) {
  std::vector<std::string> texts;
  for (std::size_t i = first; i < first + count; ++i) texts.push_back(set.at(i).str());
  return texts;
}

class BenchmarkData : public ::testing::Test {
 protected:
  // Runs once before the first test of the suite, so the tests share these global sets and must
  // leave their contents as they found them.
  static void SetUpTestSuite() {
    BuildBenchmarkStrings1();
    BuildBenchmarkStrings2();
    BuildBenchmarkStrings3();
  }
};

TEST(RandomGenerator, StepsTheStateAndScalesIt) {
  RandomState = 0;
  EXPECT_EQ(RandomInt(1000), 0);  // state 1
  EXPECT_EQ(RandomState, 1u);
  // Stepping from state 1 gives 1 * 134775813 + 1 = 134775814, and the float is that state divided
  // by 2^32.
  EXPECT_EQ(RandomFloat(), 134775814.0 / 4294967296.0);
  RandomState = 0xFFFFFFFF;  // next state 0xF7F77BFC: top bit set
  // RandomInt scales by the state read as unsigned: 0xF7F77BFC * 2 / 2^32 is about 1.94, cut to 1.
  // A signed reading would come out negative.
  EXPECT_EQ(RandomInt(2), 1);
  EXPECT_EQ(RandomState, 0xF7F77BFCu);
  RandomState = 0x7FFFFFFF;  // next state 0x77F77BFC: top bit clear
  EXPECT_EQ(RandomSign(), -1);
  RandomState = 0x7FFFFFFF;
  // 2012707836 * 2147483647 / 2^32 is about 1006353917.53, so the fraction is cut off, not
  // rounded.
  EXPECT_EQ(RandomInt(2147483647), 1006353917);
}

TEST_F(BenchmarkData, Set1HoldsItsFixedStrings) {
  // An ASSERT, because the unchecked indexing below would run past a shorter set.
  ASSERT_EQ(BenchmarkStrings1.size(), 213u);
  EXPECT_EQ(Texts(BenchmarkStrings1, 0, 10),
            (std::vector<std::string>{"0", "-1", "2", "-3", "4", "-5", "6", "-7", "8", "-9"}));
  // Strings 10 to 39 repeat the first ten in order: index 27 must equal index 7, "-7".
  for (std::size_t i = 10; i < 40; ++i) EXPECT_EQ(BenchmarkStrings1[i], BenchmarkStrings1[i % 10]);
  EXPECT_EQ(BenchmarkStrings1[78], BenchmarkStrings1[74]);
  EXPECT_EQ(BenchmarkStrings1[79], BenchmarkStrings1[75]);
  EXPECT_EQ(BenchmarkStrings1[78].str(), "1111");
  EXPECT_EQ(BenchmarkStrings1[79].str(), "-2222");
  EXPECT_EQ(BenchmarkStrings1[89].str(), "-1234567890");
  EXPECT_EQ(BenchmarkStrings1[189].str(), "    +x06");
  EXPECT_EQ(BenchmarkStrings1[212].str(), "-X00000000005324");
  // The strings with leading blanks: index, blanks, rest.
  const struct {
    std::size_t index;
    std::size_t blanks;
    const char* rest;
  } blankLed[] = {
      {165, 1, "0"},      {166, 1, "-1"},   {167, 2, "2"},    {168, 2, "-3"},   {169, 3, "4"},
      {170, 3, "-5"},     {171, 5, "0006"}, {172, 5, "-7"},   {173, 7, "08"},   {174, 9, "-9"},
      {175, 4, "06"},     {176, 1, "-18"},  {177, 3, "28"},   {178, 5, "-37"},  {179, 1, "$0"},
      {180, 1, "-x1"},    {181, 2, "$2"},   {182, 2, "-X3"},  {183, 3, "$4"},   {184, 3, "-0x5"},
      {185, 5, "0X0006"}, {186, 5, "-X7"},  {187, 7, "$08"},  {188, 9, "-0X9"}, {189, 4, "+x06"},
      {190, 1, "-$18"},   {191, 3, "$28"},  {192, 5, "-$37"},
  };
  for (const auto& b : blankLed) {
    EXPECT_EQ(BenchmarkStrings1[b.index].str(), std::string(b.blanks, ' ') + b.rest) << b.index;
  }
}

TEST_F(BenchmarkData, EveryStringIsValid) {
  for (const auto* set : {&BenchmarkStrings1, &BenchmarkStrings2, &BenchmarkStrings3}) {
    for (const AnsiString& text : *set) {
      int32_t value;
      EXPECT_TRUE(TryReferenceStrToInt32(text, value)) << text.str();
    }
  }
}

TEST_F(BenchmarkData, Set2StartsAndEndsWithItsKnownStrings) {
  ASSERT_EQ(BenchmarkStrings2.size(), static_cast<std::size_t>(RandomStringCount2));
  EXPECT_EQ(Texts(BenchmarkStrings2, 0, 6),
            (std::vector<std::string>{"586544101", "-109440697", "29", "-5800", "-3098", "-432"}));
  EXPECT_EQ(Texts(BenchmarkStrings2, 4997, 3),
            (std::vector<std::string>{"460375948", "-522", "-288022"}));
}

TEST_F(BenchmarkData, Set2SpreadsSignsAndMagnitudes) {
  int negatives = 0;
  int tenDigits = 0;
  int64_t smallest = INT64_MAX;
  int64_t largest = 0;
  for (const AnsiString& text : BenchmarkStrings2) {
    const bool negative = text.str()[0] == '-';
    // Drops the minus sign, so "-5800" counts as negative with the magnitude 5800.
    const std::string digits = text.str().substr(negative ? 1 : 0);
    negatives += negative;
    tenDigits += digits.size() == 10;
    const int64_t magnitude = std::stoll(digits);
    smallest = std::min(smallest, magnitude);
    largest = std::max(largest, magnitude);
    // Rules out leading zeros and the value zero itself.
    EXPECT_NE(digits[0], '0') << text.str();
  }
  EXPECT_EQ(negatives, 2520);
  EXPECT_EQ(tenDigits, 168);
  EXPECT_EQ(smallest, 1);
  EXPECT_EQ(largest, 2103644488);
}

TEST_F(BenchmarkData, Set3StartsAndEndsWithItsKnownStrings) {
  ASSERT_EQ(BenchmarkStrings3.size(), static_cast<std::size_t>(RandomStringCount3));
  EXPECT_EQ(Texts(BenchmarkStrings3, 0, 10),
            (std::vector<std::string>{"$4E2", "0x19A1E96A", "-0X60C0", "-X19109FB5", "-x4E", "-$5",
                                      "-0x499", "-0X1A437", "X4C8D8149", "x1"}));
  EXPECT_EQ(Texts(BenchmarkStrings3, 4997, 3),
            (std::vector<std::string>{"0X1B26CE", "-X4B7ABC", "x58D27"}));
  int minusSigns = 0;
  for (const AnsiString& text : BenchmarkStrings3) minusSigns += text.str()[0] == '-';
  EXPECT_EQ(minusSigns, 2476);
}

TEST_F(BenchmarkData, RebuildingGivesTheSameSets) {
  const std::vector<AnsiString> set1 = BenchmarkStrings1;
  const std::vector<AnsiString> set2 = BenchmarkStrings2;
  const std::vector<AnsiString> set3 = BenchmarkStrings3;
  // An arbitrary state and the reverse order show that no builder depends on what ran before it.
  // Equal sizes also show that a rebuild replaces the old strings instead of appending to them.
  RandomState = 42;
  BuildBenchmarkStrings3();
  BuildBenchmarkStrings2();
  BuildBenchmarkStrings1();
  EXPECT_EQ(BenchmarkStrings1, set1);
  EXPECT_EQ(BenchmarkStrings2, set2);
  EXPECT_EQ(BenchmarkStrings3, set3);
}

// The magnitudes come out the same when the arithmetic is done in double instead of extended
// precision: no draw lands close to an integer.
TEST_F(BenchmarkData, DoublePrecisionGivesTheSameMagnitudes) {
  // The draws below must start from this seed and come in the order sign, r1, r2, since each one
  // advances the shared state; swapping two would change the strings that follow.
  RandomState = 0x01234567;
  for (const AnsiString& text : BenchmarkStrings2) {
    const int32_t sign = RandomSign();
    const double r1 = RandomFloat();
    const double r2 = RandomFloat();
    // r2 moves in steps of 2^-32, and r1 fills in the finer part below one step.
    const double u = r2 + r1 / 4294967296.0;
    // The exponential spreads magnitudes evenly over their lengths: u = 0 gives 1, u = 0.5 gives
    // 46340, and u near 1 stays just below 2^31, so the cast fits.
    const auto magnitude = static_cast<int32_t>(std::floor(std::exp(u * 21.487562)));
    ASSERT_EQ(std::to_string(sign * magnitude), text.str());
  }
}

}  // namespace
