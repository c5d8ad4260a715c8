/*
 * Checks the tables of fixed test texts and the report made when a test fails. The table tests
 * compare each row's length with a written list, and its value or rejection with the reference
 * conversion. The report tests install a fake candidate and a fake form, call
 * ReportValidateFailure and look at what was shown and how often the candidate ran. The fixture
 * resets the call counter and the candidate pointer, but answer and lastChars carry over, so a
 * test that depends on them must set them first.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "candidates/StrToInt32RTLUnit.h"
#include "registry/FunctionRegistry.h"
#include "tests/validation/FakeEngineForm.h"
#include "validation/FailureReport.h"
#include "validation/ValidationSets.h"

using namespace std::string_view_literals;

namespace {

// One length per row, written out so that a text cut at an embedded NUL is noticed: row 17 is "0"
// and a NUL, and would shrink from 2 to 1.
constexpr std::size_t kValidLengths[] = {
    1,  3,  4,  4, 5, 4, 5, 5, 6,  2,  3, 2,  3, 4, 3, 2, 2, 1,  2,  2,  3,
    2,  10, 10, 9, 9, 9, 9, 9, 9,  9,  9, 9,  9, 9, 9, 9, 9, 9,  10, 10, 10,
    10, 10, 9,  9, 9, 9, 4, 3, 17, 16, 2, 17, 4, 8, 5, 7, 5, 12, 10, 11, 13,
    11, 12, 14, 3, 4, 4, 4, 4, 4,  5,  5, 4,  5, 5, 6, 6, 6, 7,  11, 12,
};

// The two zeros are rows 23 and 31, the empty texts.
constexpr std::size_t kInvalidLengths[] = {
    17, 1,  4, 2, 1, 10, 10, 11, 11, 12, 10, 10, 10, 11, 11, 11, 12,
    11, 12, 2, 3, 2, 0,  1,  2,  1,  1,  1,  1,  3,  0,  3,  3,  3,
};

TEST(ValidationSets, ValidRowsHaveTheirLengthsAndTheReferenceValues) {
  BuildValidTestSets();
  // Building again must replace the rows: if it appended, the 83 rows would become 166 and the
  // size check would fail.
  BuildValidTestSets();
  ASSERT_EQ(ValidTestSets.size(), std::size(kValidLengths));
  for (std::size_t row = 0; row < ValidTestSets.size(); ++row) {
    const TTestSet& set = ValidTestSets[row];
    SCOPED_TRACE("row " + std::to_string(row + 1));
    EXPECT_EQ(set.TestString.length(), kValidLengths[row]);
    EXPECT_EQ(ReferenceStrToInt32(set.TestString), set.ExpectedValue);
  }
  EXPECT_EQ(ValidTestSets[16].TestString.view(), "0\0"sv);
  EXPECT_EQ(ValidTestSets[21].TestString, ValidTestSets[19].TestString);
  EXPECT_EQ(ValidTestSets[71].TestString.view(), "0XFF");
  EXPECT_EQ(ValidTestSets[82].TestString.view(), " -2147483648");
}

TEST(ValidationSets, InvalidRowsHaveTheirLengthsAndAreRejected) {
  BuildInvalidTestSets();
  BuildInvalidTestSets();
  ASSERT_EQ(InvalidTestSets.size(), std::size(kInvalidLengths));
  for (std::size_t row = 0; row < InvalidTestSets.size(); ++row) {
    const TTestSet& set = InvalidTestSets[row];
    SCOPED_TRACE("row " + std::to_string(row + 1));
    EXPECT_EQ(set.TestString.length(), kInvalidLengths[row]);
    EXPECT_EQ(set.ExpectedValue, 0);
    int32_t value;
    EXPECT_FALSE(TryReferenceStrToInt32(set.TestString, value));
  }
  // The literal is split because "\00" would be read as one octal escape, giving a single NUL
  // without the digit after it.
  EXPECT_EQ(InvalidTestSets[3].TestString.view(),
            "\0"
            "0"sv);
  EXPECT_EQ(InvalidTestSets[4].TestString.view(), "-");
  EXPECT_EQ(InvalidTestSets[26].TestString.view(), "-");
  // An empty row has no storage, so a candidate is handed a null pointer with length 0.
  EXPECT_EQ(InvalidTestSets[22].TestString.data(), nullptr);
  EXPECT_EQ(InvalidTestSets[30].TestString.data(), nullptr);
}

// A candidate that answers every text with the same value and notes what it was given.
int32_t answer = 0;
int calls = 0;
const char* lastChars = nullptr;
int32_t Answering(const char* chars, std::size_t) {
  ++calls;
  lastChars = chars;
  return answer;
}

// Returns on the first call, raises on every later one.
int32_t RaisingTheSecondTime(const char* chars, std::size_t length) {
  // The count is raised before the comparison, so call 1 returns and call 2 raises.
  if (++calls > 1) RaiseInvalidInteger(chars, length);
  return 1;
}

class FailureReport : public ::testing::Test {
 protected:
  void SetUp() override {
    calls = 0;
    StrToInt32Function = Answering;
  }
  void TearDown() override { StrToInt32Function = nullptr; }

  // The scope refers to the form, so the form must be declared first; it is then also destroyed
  // last.
  TFakeEngineForm form;
  TFakeEngineFormScope scope{form};
};

TEST_F(FailureReport, ShowsTheTestTextAndResultOfASecondCall) {
  // The fixed answer has nothing to do with the text, so -7 in the message can only come from the
  // call the report makes.
  answer = -7;
  ReportValidateFailure(5, AnsiString("x1E"));
  EXPECT_EQ(calls, 1);
  ASSERT_EQ(form.shown.size(), 1u);
  EXPECT_EQ(form.shown[0].caption, "Error");
  EXPECT_EQ(form.shown[0].message, "Function failed in Validate5 String: x1EResult: -7");
}

TEST_F(FailureReport, UncheckedShowsNothingButStillCallsTheCandidate) {
  form.showErrorDialog = false;
  ReportValidateFailure(6, AnsiString("0XFF"));
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(form.shown.empty());
}

TEST_F(FailureReport, AnExceptionOfTheSecondCallTravelsOnWithoutADialog) {
  StrToInt32Function = RaisingTheSecondTime;
  // This call by hand stands for the test's own conversion and brings the counter to 1, so the
  // report's call is the one that raises.
  ASSERT_EQ(StrToInt32Function("9", 1), 1);
  EXPECT_THROW(ReportValidateFailure(1, AnsiString("9")), EConvertError);
  EXPECT_TRUE(form.shown.empty());
}

TEST_F(FailureReport, KeepsTheWholeTextAfterANul) {
  answer = 5;
  ReportValidateFailure(7, AnsiString("\0"
                                      "0"sv));
  ASSERT_EQ(form.shown.size(), 1u);
  EXPECT_EQ(form.shown[0].message,
            "Function failed in Validate7 String: \0"
            "0Result: 5"sv);
  // The NUL becomes the three bytes E2 90 80. The literal is split after them because a hex escape
  // would swallow the following 0.
  EXPECT_EQ(MessageWithVisibleNuls(form.shown[0].message),
            "Function failed in Validate7 String: \xE2\x90\x80"
            "0Result: 5");
}

TEST_F(FailureReport, HandsTheEmptyTextWithoutStorageOnAsItIs) {
  answer = 0;
  // A value other than null, so that finding null afterwards proves that the call took place.
  lastChars = "not called";
  ReportValidateFailure(2, AnsiString());
  EXPECT_EQ(lastChars, nullptr);
  ASSERT_EQ(form.shown.size(), 1u);
  EXPECT_EQ(form.shown[0].message, "Function failed in Validate2 String: Result: 0");
}

// Bytes from 80 up become two UTF-8 bytes: E9 turns into C3 A9. The inputs with a NUL need the sv
// suffix, without which the view would end at it.
TEST(MessageWithVisibleNuls, ShowsEachNulAsTheSymbolForNullAndHighBytesAsLatin1) {
  const struct {
    std::string_view message;
    std::string_view visible;
  } cases[] = {
      {"", ""},
      {"no nul", "no nul"},
      {"\0"sv, "\xE2\x90\x80"},
      {"a\0\0b"sv,
       "a\xE2\x90\x80\xE2\x90\x80"
       "b"},
      {"end\0"sv, "end\xE2\x90\x80"},
      {"\x80\xE9\xFF"sv, "\xC2\x80\xC3\xA9\xC3\xBF"},
  };
  for (const auto& c : cases) EXPECT_EQ(MessageWithVisibleNuls(c.message), c.visible);
}

}  // namespace
