// The first contributor's portable candidates, called directly, on texts that exercise the shape
// of their code: the look-ahead after a sign, the first digit taken out of the loop (version 26),
// the decimal loop at the accumulator bound for each sign, and the hexadecimal size test. The texts
// lie in read-only storage right before an inaccessible page.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "candidates/StrToInt32GAVUnit.h"
#include "tests/candidates/CandidateHarness.h"
#include "tests/candidates/EntryChecks.h"
#include "tests/candidates/GuardedText.h"

using namespace std::string_literals;

namespace {

const std::vector<TFunctionEntry>& GAVPasCopies() {
  static const std::vector<TFunctionEntry> copies = {
      {"StrToInt32_GAV_Pas_24_a", StrToInt32_GAV_Pas_24_a},
      {"StrToInt32_GAV_Pas_24_b", StrToInt32_GAV_Pas_24_b},
      {"StrToInt32_GAV_Pas_24_c", StrToInt32_GAV_Pas_24_c},
      {"StrToInt32_GAV_Pas_24_d", StrToInt32_GAV_Pas_24_d},
      {"StrToInt32_GAV_Pas_25_a", StrToInt32_GAV_Pas_25_a},
      {"StrToInt32_GAV_Pas_25_b", StrToInt32_GAV_Pas_25_b},
      {"StrToInt32_GAV_Pas_25_c", StrToInt32_GAV_Pas_25_c},
      {"StrToInt32_GAV_Pas_25_d", StrToInt32_GAV_Pas_25_d},
      {"StrToInt32_GAV_Pas_26_a", StrToInt32_GAV_Pas_26_a},
      {"StrToInt32_GAV_Pas_26_b", StrToInt32_GAV_Pas_26_b},
      {"StrToInt32_GAV_Pas_26_c", StrToInt32_GAV_Pas_26_c},
      {"StrToInt32_GAV_Pas_26_d", StrToInt32_GAV_Pas_26_d},
  };
  return copies;
}

constexpr std::nullopt_t kRejected = std::nullopt;

std::vector<TCandidateCase> StructureCases() {
  std::vector<TCandidateCase> cases = {
      // The look-ahead after a sign stops at the terminating NUL.
      {"+", kRejected},
      {"-", kRejected},
      {"+0", 0},
      {"-0", 0},
      {"-0x", kRejected},
      {"+0X", kRejected},
      {"-0x1", -1},
      {"+$", kRejected},
      {"-x", kRejected},
      // Blanks only: the blank loop meets the NUL.
      {" ", kRejected},
      {"    ", kRejected},
      {"$", kRejected},
      {"x", kRejected},
      {"0x", kRejected},
      // A single digit: version 26 takes it before its loops and never enters them.
      {"0", 0},
      {"7", 7},
      {"+7", 7},
      {"-7", -7},
      {"$F", 15},
      {"-x7", -7},
      {"0xa", 10},
      // A NUL inside the text ends it.
      {"12\0"
       "34"s,
       12},
      {"2147483647\0"
       "9"s,
       2147483647},
      // Hexadecimal: leading zeros pass the size test, a ninth significant digit fails it.
      {"$0FFFFFFFF", -1},
      {"$00000000000000FFFFFFFF", -1},
      {"$FFFFFFFF", -1},
      {"-$FFFFFFFF", 1},
      {"-$80000000", -2147483647 - 1},
      {"$100000000", kRejected},
      {"$F00000000", kRejected},
      {"$FFFFFFFF0", kRejected},
      {"-$100000000", kRejected},
      // Decimal: above the bound before the eleventh digit, with either sign.
      {"21474836470", kRejected},
      {"-21474836480", kRejected},
      {"-21474836470", kRejected},
      {"99999999999", kRejected},
      // Characters the scan must refuse after the digits have begun.
      {"1 ", kRejected},
      {"+ 1", kRejected},
      {"\t1", kRejected},
      {"--1", kRejected},
      {"-$-1", kRejected},
      {"0$1", kRejected},
      {"1:", kRejected},
      {"$1g", kRejected},
  };
  // At the bound 214748364 the last digit may be up to 7 without a sign, up to 8 with "-".
  for (int digit = 0; digit <= 9; ++digit) {
    const std::string text = "214748364" + std::to_string(digit);
    cases.push_back({text, digit <= 7 ? std::optional<int32_t>(2147483640 + digit) : kRejected});
    cases.push_back(
        {"+" + text, digit <= 7 ? std::optional<int32_t>(2147483640 + digit) : kRejected});
    cases.push_back(
        {"-" + text, digit <= 8 ? std::optional<int32_t>(-2147483640 - digit) : kRejected});
  }
  return cases;
}

class GAVPas : public ::testing::TestWithParam<TFunctionEntry> {};
INSTANTIATE_TEST_SUITE_P(Copies, GAVPas, ::testing::ValuesIn(GAVPasCopies()), EntryParamName);

}  // namespace

TEST_P(GAVPas, FollowsTheStructureCasesWithoutReadingPastTheNul) {
  TGuardedText guard;
  TDisagreements disagreements(GetParam().Name);
  for (const TCandidateCase& testCase : StructureCases()) {
    const AnsiString text = CaseText(testCase);
    disagreements.Check(text, GuardedOutcome(GetParam().Func, guard, text),
                        ExpectedOutcome(testCase));
  }
  for (const AnsiString& empty : {AnsiString(), AnsiString::EmptyWithStorage()}) {
    disagreements.Check(empty, GuardedOutcome(GetParam().Func, guard, empty),
                        RejectedOutcome(empty));
  }
  EXPECT_EQ(disagreements.Count(), 0);
}
