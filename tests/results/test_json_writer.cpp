/*
 * Checks the JSON writer in two ways: single strings and values against the exact text expected,
 * and written output by reading it back through the strict reader. Strings are taken as Latin-1
 * bytes, so what is read back is compared as code points, not as the original bytes. The last test
 * holds the reader itself to account, since the round trips prove only as much as it rejects.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "results/JsonWriter.h"
#include "results/JsonReader.h"

namespace {

// Takes the length because a string built from the pointer alone would end at the first NUL.
std::string Bytes(const char* chars, std::size_t length) {
  return std::string(chars, length);
}

TEST(JsonWriter, EscapesStringsByTheTable) {
  const struct {
    std::string text;
    std::string literal;
  } cases[] = {
      {"", "\"\""},
      {"StrToInt32_RTL_Pas_1_a", "\"StrToInt32_RTL_Pas_1_a\""},
      {"'x' is \"bad\"", "\"'x' is \\\"bad\\\"\""},
      {"a\\b", "\"a\\\\b\""},
      {"/", "\"/\""},
      {"\b\f\n\r\t", "\"\\b\\f\\n\\r\\t\""},
      {Bytes("0\0"
             "1",
             3),
       "\"0\\u00001\""},
      {"\x01\x1f", "\"\\u0001\\u001f\""},
      {"\x7f", "\"\\u007f\""},
      {"\x80\x9f", "\"\\u0080\\u009f\""},
      {"\xa0", "\"\xc2\xa0\""},
      {"caf\xe9", "\"caf\xc3\xa9\""},
      {"\xff", "\"\xc3\xbf\""},
  };
  for (const auto& c : cases) EXPECT_EQ(JsonString(c.text), c.literal) << c.literal;
}

TEST(JsonWriter, EveryByteReadsBackAsItsLatin1Character) {
  std::string all;
  for (int c = 0; c < 256; ++c) all += static_cast<char>(c);
  const std::string literal = JsonString(all);
  EXPECT_EQ(TJsonReader::Read(literal).String(), Latin1CodePoints(all));
}

TEST(JsonWriter, WritesValuesAsJson) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double infinity = std::numeric_limits<double>::infinity();
  // JSON has no NaN or infinity, so they become null. 123456789012 must keep all its digits.
  const struct {
    TResultValue value;
    std::string text;
  } cases[] = {
      {nullptr, "null"}, {true, "true"},     {false, "false"},    {219.0, "219"},
      {-30.0, "-30"},    {0.5, "0.5"},       {1e21, "1e+21"},     {123456789012.0, "123456789012"},
      {nan, "null"},     {infinity, "null"}, {-infinity, "null"}, {std::string("6"), "\"6\""},
  };
  for (const auto& c : cases) EXPECT_EQ(JsonValue(c.value), c.text) << c.text;
  // 0.1 + 0.2 is not the double nearest to 0.3; it reads back equal only if enough digits are
  // written.
  EXPECT_EQ(TJsonReader::Read(JsonValue(0.1 + 0.2)).Number(), 0.1 + 0.2);
}

TEST(JsonWriter, TheResultsDocumentReadsBack) {
  const TResultRecord context = {
      {"program", std::string("strtoint32-cli")}, {"noise", nullptr}, {"extended", true}};
  const std::vector<TResultRecord> results = {
      {{"name", std::string("A")}, {"total", 219.0}},
      {{"name", std::string(Bytes("\"\0\\\n\xe9", 5))}, {"total", nullptr}},
  };
  std::ostringstream out;
  WriteJsonResults(out, context, results);
  const TJson document = TJsonReader::Read(out.str());
  // Keys must come in the order in which they were written.
  EXPECT_EQ(document.Keys(), (std::vector<std::string>{"context", "results"}));
  EXPECT_EQ(document["context"].Keys(), (std::vector<std::string>{"program", "noise", "extended"}));
  EXPECT_EQ(document["context"]["program"].String(), U"strtoint32-cli");
  EXPECT_TRUE(document["context"]["noise"].IsNull());
  EXPECT_TRUE(document["context"]["extended"].Bool());
  const TJsonArray& items = document["results"].Array();
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0]["name"].String(), U"A");
  EXPECT_EQ(items[0]["total"].Number(), 219.0);
  // Quote, NUL, backslash, line feed and a byte above 0x7F together, now through the whole
  // document.
  EXPECT_EQ(items[1]["name"].String(), Latin1CodePoints(Bytes("\"\0\\\n\xe9", 5)));
  EXPECT_TRUE(items[1]["total"].IsNull());
}

// Both keys must be present even when there is nothing to put under them.
TEST(JsonWriter, AnEmptyContextAndNoResultsAreStillADocument) {
  std::ostringstream out;
  WriteJsonResults(out, {}, {});
  const TJson document = TJsonReader::Read(out.str());
  EXPECT_TRUE(document["context"].Object().empty());
  EXPECT_TRUE(document["results"].Array().empty());
}

}  // namespace

namespace {

// The reader must itself reject what a faulty writer would produce, or the tests above prove
// nothing.
TEST(JsonReaderForTests, RejectsWhatAFaultyWriterWouldProduce) {
  // Among them a raw control character, a lone Latin-1 byte, a lone surrogate, a leading zero and
  // an overlong UTF-8 form.
  for (const char* bad : {"\"\x01\"", "\"caf\xe9\"", "\"\\x41\"", "\"\\ud800\"", "[1,]",
                          "{\"a\":1,}", "01", "\"a\" \"b\"", "nul", "\"\xc0\xa9\""}) {
    EXPECT_THROW(TJsonReader::Read(bad), std::runtime_error) << bad;
  }
  // A proper surrogate pair must still be accepted and joined: 0x10000 + 0x3D * 0x400 + 0x200 =
  // 0x1F600.
  EXPECT_EQ(TJsonReader::Read("\"\\ud83d\\ude00\"").String(), U"\U0001F600");
}

}  // namespace
