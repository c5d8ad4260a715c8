// Every registered entry on texts whose terminating NUL is the last byte before an inaccessible
// page: reading one byte further faults, in C++ and in assembler alike.

#include <gtest/gtest.h>

#include <cstring>

#include "tests/candidates/CandidateHarness.h"
#include "tests/candidates/EntryChecks.h"
#include "tests/candidates/GuardedText.h"
#include "tests/candidates/TextGenerator.h"

using namespace std::string_literals;

namespace {

// A faulty candidate: looks at the byte after the terminating NUL.
int32_t ReadsOnePastTheNul(const char* chars, std::size_t) {
  // strlen stops at the first NUL, so the byte read lies past the text only when no NUL stands
  // inside it. The volatile access forces the read to take place.
  const volatile char* past = chars + std::strlen(chars) + 1;
  return *past;
}

// A faulty candidate: writes into its text.
int32_t WritesIntoItsText(const char* chars, std::size_t) {
  *const_cast<volatile char*>(chars) = '1';
  // The text is left changed if the write succeeds, so a returned 1 would show that the placed
  // text was writable.
  return 1;
}

}  // namespace

TEST(GuardedText, PutsTheNulLastBeforeTheGuardPage) {
  TGuardedText guard;
  // The suffix s keeps the inner NUL, which gives a length of 5. The literal is split because
  // "\02" would be read as a single octal escape.
  const AnsiString text(
      "-$1\0"
      "2"s);
  const char* placed = guard.Place(text);
  ASSERT_NE(placed, nullptr);
  EXPECT_EQ(std::string_view(placed, text.length() + 1), std::string_view("-$1\0"
                                                                          "2\0",
                                                                          6));
  // The inner NUL ends the number, so "-$1" is hexadecimal 1 negated, and the "2" behind it does
  // not count.
  EXPECT_EQ(CallCatchingFaults(ReferenceStrToInt32, placed, text.length()), ValueOutcome(-1));
  EXPECT_EQ(guard.Place(AnsiString()), nullptr);
}

TEST(GuardedText, TurnsAWriteIntoTheTextIntoAMemoryFault) {
  TGuardedText guard;
  EXPECT_EQ(GuardedOutcome(WritesIntoItsText, guard, AnsiString("0")), MemoryFaultOutcome());
}

TEST(GuardedText, TurnsAReadPastTheNulIntoAMemoryFault) {
  TGuardedText guard;
  // The empty text is made with storage so that there is a NUL to read past; AnsiString() is
  // placed as nullptr.
  for (const char* chars : {"", "7", "-2147483648"}) {
    const AnsiString text = chars[0] == '\0' ? AnsiString::EmptyWithStorage() : AnsiString(chars);
    EXPECT_EQ(GuardedOutcome(ReadsOnePastTheNul, guard, text), MemoryFaultOutcome())
        << DescribeText(text.view());
  }
  // Texts longer than a page move the guard.
  const AnsiString longText(std::string(3 * 4096 + 5, '1'));
  // With its NUL the text takes 12294 bytes, more than three pages of 4096. The short text after
  // it must still be placed and read correctly once the guard has moved.
  EXPECT_EQ(GuardedOutcome(ReadsOnePastTheNul, guard, longText), MemoryFaultOutcome());
  EXPECT_EQ(GuardedOutcome(ReferenceStrToInt32, guard, AnsiString("12")), ValueOutcome(12));
}

TEST(GuardedTextDeathTest, LeavesFaultsOutsideItsCallsToTheHandlerBefore) {
  TGuardedText guard;
  // One fault is caught first, so that the death below comes after the catching of faults has
  // already been in use.
  ASSERT_EQ(GuardedOutcome(ReadsOnePastTheNul, guard, AnsiString("1")), MemoryFaultOutcome());
  // The volatile pointer hides the null from the compiler, which could otherwise reason from the
  // undefined dereference.
  const char* volatile nowhere = nullptr;
  EXPECT_DEATH(ReadsOnePastTheNul(nowhere, 0), "");
}

class GuardPage : public EntryTest {};
S32_INSTANTIATE_FOR_EVERY_ENTRY(GuardPage);

TEST_P(GuardPage, NothingPastTheTerminatingNulIsRead) {
  TGuardedText guard;
  TDisagreements disagreements(GetParam().Name);
  for (const TCandidateCase& testCase : CandidateCases()) {
    const AnsiString text = CaseText(testCase);
    disagreements.Check(text, GuardedOutcome(GetParam().Func, guard, text),
                        ExpectedOutcome(testCase));
  }
  const AnsiString emptyWithStorage = AnsiString::EmptyWithStorage();
  disagreements.Check(emptyWithStorage, GuardedOutcome(GetParam().Func, guard, emptyWithStorage),
                      RejectedOutcome(emptyWithStorage));
  // The suffix makes the seed text differ from the one RandomTexts uses for the same entry.
  TTextGenerator generator(SeedFromName(GetParam().Name + " guarded"));
  for (int i = 0; i < (kSanitizedBuild ? 1000 : 5000); ++i) {
    const AnsiString text = generator.Next();
    disagreements.Check(text, GuardedOutcome(GetParam().Func, guard, text), ReferenceOutcome(text));
  }
  EXPECT_EQ(disagreements.Count(), 0);
}
