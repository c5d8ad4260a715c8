#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>

#include "tests/neb/NebTestData.h"

namespace {

struct TScanResult {
  int32_t Value;
  int32_t Position;
  friend bool operator==(const TScanResult&, const TScanResult&) = default;
};

TScanResult Scan(const TNebScan& scan, const AnsiString& text) {
  TScanResult result{0, -1};
  result.Value = scan.Func(text.data(), &result.Position);
  return result;
}

// The position is where the scan stopped: 1 for no text, the character after a prefix or sign
// that has no digit after it, the first offending character, the digit that would have passed
// the bound, or the last digit when the value left the signed range.
TEST(NebScanning, ErrorPositions) {
  struct TCase {
    AnsiString Text;
    int32_t Position;
  };
  const TCase cases[] = {
      {AnsiString(), 1},
      {AnsiString::EmptyWithStorage(), 1},
      {"$", 2},
      {"0x", 3},
      {"-", 2},
      {"+", 2},
      {"x", 2},
      {"   ", 4},
      {"  -$", 5},
      {"- 1", 2},
      {"+-1", 2},
      {"12a", 3},
      {"123 ", 4},
      {" $1g", 4},
      {"0$1", 2},
      {"00x1", 3},
      {"$1\x07", 3},
      {"\x80", 1},
      {"21474836470", 11},
      {"-21474836480", 12},
      {"2147483648", 10},
      {"-2147483649", 11},
      {"4294967295", 10},
      {"$123456789", 10},
      {"$1FFFFFFFF", 10},
      {"-0x100000000", 12},
      {AnsiString(std::string_view("\0"
                                   "0",
                                   2)),
       1},
  };
  for (const TCase& c : cases) {
    for (const TNebScan& scan : NebScans()) {
      EXPECT_EQ(Scan(scan, c.Text).Position, c.Position) << scan.Name << " on " << Describe(c.Text);
    }
  }
}

TEST(NebScanning, NullTextGivesPositionOneAndValueZero) {
  for (const TNebScan& scan : NebScans()) {
    EXPECT_EQ(Scan(scan, AnsiString()), (TScanResult{0, 1})) << scan.Name;
  }
}

TEST(NebScanning, SuccessGivesPositionZeroAndTheValue) {
  const TScanResult expected[] = {{0, 0}, {-2147483647 - 1, 0}, {-1, 0}, {12, 0}, {0, 0}};
  const AnsiString texts[] = {"-0", "-2147483648", "$0FFFFFFFF",
                              AnsiString(std::string_view("12\0"
                                                          "a",
                                                          4)),
                              " x00"};
  for (std::size_t i = 0; i < std::size(texts); ++i) {
    for (const TNebScan& scan : NebScans()) {
      EXPECT_EQ(Scan(scan, texts[i]), expected[i]) << scan.Name << " on " << Describe(texts[i]);
    }
  }
}

// Every scanning routine copy stops where the first copy of PAS 4 stops, and accepts exactly
// what the reference accepts, with its value.
void ExpectScansAgree(const std::vector<AnsiString>& texts, const std::vector<TNebScan>& scans) {
  int failures = 0;
  for (const AnsiString& text : texts) {
    int32_t value = 0;
    const bool valid = TryReferenceStrToInt32(text, value);
    const int32_t position = Scan(scans.front(), text).Position;
    EXPECT_EQ(position == 0, valid) << scans.front().Name << " on " << Describe(text);
    for (const TNebScan& scan : scans) {
      const TScanResult result = Scan(scan, text);
      const bool agrees = result.Position == position && (!valid || result.Value == value);
      EXPECT_TRUE(agrees) << scan.Name << " on " << Describe(text) << ": value " << result.Value
                          << " position " << result.Position << ", expected position " << position;
      if (!agrees || (position == 0) != valid) ++failures;
    }
    ASSERT_LT(failures, 20) << "giving up";
  }
}

TEST(NebScanning, AllCopiesAgreeOnEdgeCases) {
  ExpectScansAgree(EdgeCaseTexts(), NebScans());
}

TEST(NebScanning, FirstCopiesAgreeOnRandomTexts) {
  std::vector<TNebScan> first;
  for (std::size_t i = 0; i < NebScans().size(); i += 4) first.push_back(NebScans()[i]);
  ExpectScansAgree(RandomTexts(), first);
}

}  // namespace
