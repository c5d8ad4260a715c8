// Texts fenced by inaccessible pages on both sides, and every registered entry on the case table
// in both placements: nothing before the first character or past the NUL is read.

#include <gtest/gtest.h>

#include <unistd.h>

#include <exception>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tests/candidates/CandidateHarness.h"
#include "tests/candidates/EntryChecks.h"
#include "tests/fuzz/FencedText.h"
#include "validation/CandidateCall.h"

using namespace std::string_literals;

namespace {

constexpr TFence kFences[] = {TFence::AfterText, TFence::BeforeText};

// Faulty candidates: each touches one byte just outside its text, or writes into it.
int32_t ReadsOnePastTheNul(const char* chars, std::size_t length) {
  return static_cast<const volatile char*>(chars)[length + 1];
}
int32_t ReadsOneBeforeTheText(const char* chars, std::size_t) {
  return static_cast<const volatile char*>(chars)[-1];
}
int32_t WritesIntoItsText(const char* chars, std::size_t) {
  *const_cast<volatile char*>(chars) = '1';
  return 1;
}

TBatchEnd EndOfCall(TStrToInt32Function func, const TTextRef& text) {
  TCallResult result;
  return CallCandidate(func, std::span(&text, 1), &result).End;
}

// What one checked call of `func` on `text`, placed at `placed`, ended with; a call that broke
// the calling convention, faulted or did not return is an outcome that names the reason.
TOutcome OutcomeOfCheckedCall(TStrToInt32Function func, const TTextRef& placed,
                              const AnsiString& text) {
  TCallResult result;
  const TBatchOutcome call = CallCandidate(func, std::span(&placed, 1), &result);
  switch (call.End) {
    case TBatchEnd::Completed:
      return result.Rejected ? RejectedOutcome(text) : ValueOutcome(result.Value);
    case TBatchEnd::Raised:
      return OutcomeOf([&]() -> int32_t { std::rethrow_exception(call.Exception); });
    default:
      return TOutcome{TOutcome::TKind::OtherException, 0, call.Reason};
  }
}

std::vector<AnsiString> TextsOfEveryLength() {
  const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  std::vector<AnsiString> texts{AnsiString::EmptyWithStorage(), AnsiString("7"),
                                AnsiString("-$1\0"
                                           "2"s)};
  for (const std::size_t length : {page - 1, page, 3 * page + 5}) {
    texts.emplace_back(std::string(length, '1'));
  }
  return texts;
}

}  // namespace

TEST(FencedText, PlacesTheCharactersAndTheirNulFlushAgainstTheFence) {
  for (const TFence fence : kFences) {
    TFencedText fenced(fence);
    for (const AnsiString& text : TextsOfEveryLength()) {
      const TTextRef placed = fenced.Place(text);
      ASSERT_NE(placed.Chars, nullptr);
      EXPECT_EQ(placed.Length, text.length());
      EXPECT_EQ(std::string_view(placed.Chars, text.length() + 1),
                std::string_view(text.data(), text.length() + 1));
      const TStrToInt32Function beyondTheFence =
          fence == TFence::AfterText ? ReadsOnePastTheNul : ReadsOneBeforeTheText;
      EXPECT_EQ(EndOfCall(beyondTheFence, placed), TBatchEnd::Faulted)
          << FenceName(fence) << ", " << text.length() << " characters";
      EXPECT_EQ(EndOfCall(WritesIntoItsText, placed), TBatchEnd::Faulted);
    }
  }
}

TEST(FencedText, KeepsTheEmptyTextWithoutStorageWithoutStorage) {
  TFencedText fenced(TFence::BeforeText);
  const TTextRef placed = fenced.Place(AnsiString());
  EXPECT_EQ(placed.Chars, nullptr);
  EXPECT_EQ(placed.Length, 0u);
}

class FencedEntry : public EntryTest {};
S32_INSTANTIATE_FOR_EVERY_ENTRY(FencedEntry);

TEST_P(FencedEntry, ReadsNothingOutsideItsText) {
  TDisagreements disagreements(GetParam().Name);
  for (const TFence fence : kFences) {
    TFencedText fenced(fence);
    for (const TCandidateCase& testCase : CandidateCases()) {
      const AnsiString text = CaseText(testCase);
      const TTextRef placed = fenced.Place(text);
      disagreements.Check(text, OutcomeOfCheckedCall(GetParam().Func, placed, text),
                          ExpectedOutcome(testCase));
    }
  }
  EXPECT_EQ(disagreements.Count(), 0);
}
