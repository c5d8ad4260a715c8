/*
 * Checks that result records become CSV lines, first against exact bytes and then by reading the
 * lines back with ReadCsv. The names of a record form the header line and its values the value
 * lines.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "results/CsvWriter.h"
#include "tests/results/CsvReader.h"

namespace {

TEST(CsvWriter, QuotesOnlyTheFieldsThatNeedIt) {
  // Commas, quotes and control characters, NUL and tab included, force quotes; spaces and
  // apostrophes do not. The Latin-1 byte E9 comes out as UTF-8 C3 A9.
  const struct {
    std::string text;
    std::string field;
  } cases[] = {
      {"", ""},
      {"StrToInt32_RTL_Pas_1_a", "StrToInt32_RTL_Pas_1_a"},
      {"'x' is not a valid integer value", "'x' is not a valid integer value"},
      {" padded ", " padded "},
      {"a,b", "\"a,b\""},
      {"say \"no\"", "\"say \"\"no\"\"\""},
      {"two\nlines", "\"two\nlines\""},
      {"cr\r", "\"cr\r\""},
      {"tab\t", "\"tab\t\""},
      {std::string("nul\0", 4), std::string("\"nul\0\"", 6)},
      {"caf\xe9", "caf\xc3\xa9"},
      {"\xe9,", "\"\xc3\xa9,\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CsvValuesLine({{"f", c.text}}), c.field + "\r\n") << c.field;
  }
}

TEST(CsvWriter, WritesValuesAsFields) {
  EXPECT_EQ(CsvValuesLine({{"a", nullptr}, {"b", true}, {"c", false}, {"d", 219.0}, {"e", 0.5}}),
            ",true,false,219,0.5\r\n");
  EXPECT_EQ(CsvHeaderLine({{"name", nullptr}, {"sub,bench", 1.0}}), "name,\"sub,bench\"\r\n");
}

TEST(CsvWriter, RecordsReadBackFieldForField) {
  // The field "\r\n" looks like a record end, so exactly three records come back only if it was
  // quoted.
  const std::vector<std::string> texts = {"plain", "", "a,b", "\"", "\r\n", "x\"\"y", "\t,\n\","};
  TResultRecord record;
  for (const std::string& text : texts) record.push_back({"f", text});
  const std::string csv = CsvHeaderLine(record) + CsvValuesLine(record) + CsvValuesLine(record);
  const std::vector<TCsvRecord> read = ReadCsv(csv);
  ASSERT_EQ(read.size(), 3u);
  EXPECT_EQ(read[0], std::vector<std::string>(texts.size(), "f"));
  EXPECT_EQ(read[1], texts);
  EXPECT_EQ(read[2], texts);
}

}  // namespace
