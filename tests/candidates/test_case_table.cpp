// The shared case table: its expectations hold for the reference, and every registered entry
// gives them, rejections with exactly the reference's message.

#include <gtest/gtest.h>

#include "tests/candidates/CandidateHarness.h"
#include "tests/candidates/EntryChecks.h"

using namespace std::string_literals;

// Tests the table itself: a failure here points to a wrong expectation or a changed reference, not
// to a registered entry. The final count also covers disagreements beyond those reported in full.
TEST(CandidateCases, ReferenceGivesEveryExpectedOutcome) {
  TDisagreements disagreements("the reference");
  for (const TCandidateCase& testCase : CandidateCases()) {
    disagreements.Check(CaseText(testCase), ReferenceOutcome(CaseText(testCase)),
                        ExpectedOutcome(testCase));
  }
  EXPECT_EQ(disagreements.Count(), 0);
}

// A class of its own gives these tests their own suite name, which the macro then instantiates for
// the entries.
class CaseTable : public EntryTest {};
S32_INSTANTIATE_FOR_EVERY_ENTRY(CaseTable);

TEST_P(CaseTable, GivesEveryExpectedOutcome) {
  TDisagreements disagreements(GetParam().Name);
  for (const TCandidateCase& testCase : CandidateCases()) {
    const AnsiString text = CaseText(testCase);
    disagreements.Check(text, CallForOutcome(GetParam().Func, text), ExpectedOutcome(testCase));
  }
  EXPECT_EQ(disagreements.Count(), 0);
}

TEST_P(CaseTable, RejectsWithTheWholeTextQuoted) {
  struct TQuotedText {
    AnsiString Text;
    std::string Message;
  };
  // The s suffix keeps characters after a NUL, which a plain C string would drop. The literal is
  // split after "\0" because "\00" would be read as a single octal escape. Both forms of the empty
  // text must give the same message.
  const TQuotedText quotedTexts[] = {
      {AnsiString(), "'' is not a valid integer value"},
      {AnsiString::EmptyWithStorage(), "'' is not a valid integer value"},
      {AnsiString(" "), "' ' is not a valid integer value"},
      {AnsiString("\0"
                  "0"s),
       "'\0"
       "0' is not a valid integer value"s},
      {AnsiString("  -12 3\0"
                  "x"s),
       "'  -12 3\0x' is not a valid integer value"s},
      {AnsiString("-$\0"s), "'-$\0' is not a valid integer value"s},
  };
  for (const TQuotedText& quoted : quotedTexts) {
    // A fresh call for each text; the expectations do not stop the loop, so one run shows every
    // wrong message.
    const TOutcome outcome = CallForOutcome(GetParam().Func, quoted.Text);
    EXPECT_EQ(outcome.Kind, TOutcome::TKind::ConvertError) << DescribeText(quoted.Text.view());
    EXPECT_EQ(outcome.Message, quoted.Message) << DescribeText(quoted.Text.view());
  }
}
