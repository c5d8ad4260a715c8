// Every registered entry against the reference on a deterministic stream of pseudo-random texts,
// and on texts of more than 70,000 characters.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "tests/candidates/CandidateHarness.h"
#include "tests/candidates/EntryChecks.h"
#include "tests/candidates/TextGenerator.h"

namespace {

// Each entry gets a stream of its own; about 3.5 million texts over all 89 entries.
constexpr int kTextsPerEntry = kSanitizedBuild ? 8000 : 40000;

}  // namespace

// Counts how often the generator produces each kind of text; the comparisons add 1 or 0. The seed
// is fixed, so the counts are the same in every run.
TEST(TextGenerator, ReachesTheHardCases) {
  constexpr int kTexts = 40000;
  TTextGenerator generator(SeedFromName("TextGenerator"));
  int valid = 0, rejected = 0, negativeLimit = 0, positiveLimit = 0, hexLimit = 0, withNul = 0,
      withHighByte = 0, longTexts = 0, withoutStorage = 0, emptyWithStorage = 0;
  for (int i = 0; i < kTexts; ++i) {
    const AnsiString text = generator.Next();
    int32_t value;
    if (TryReferenceStrToInt32(text, value)) {
      ++valid;
      // Written as a subtraction because 2147483648 does not fit in an int, so its negation would
      // have a wider type.
      negativeLimit += value == -2147483647 - 1;
      positiveLimit += value == 2147483647;
      // The search for a hexadecimal prefix keeps a plain decimal "-1" from being counted.
      hexLimit += value == -1 && text.view().find_first_of("$xX") != std::string_view::npos;
    } else {
      ++rejected;
    }
    withNul += text.view().find('\0') != std::string_view::npos;
    // Where char is signed, bytes from 128 up are negative, so they are compared as unsigned char.
    withHighByte += std::any_of(text.view().begin(), text.view().end(),
                                [](char c) { return static_cast<unsigned char>(c) >= 128; });
    longTexts += text.length() >= TTextGenerator::kLongTextLength;
    // The two kinds of empty text are counted apart: one without storage and one with a NUL in
    // storage.
    withoutStorage += !text.hasStorage();
    emptyWithStorage += text.hasStorage() && text.empty();
  }
  // Neither kind may dominate, and every kind of hard case must come up.
  EXPECT_GT(valid, kTexts / 5);
  // Each kind must make up more than a fifth, that is over 8000 of the 40000 texts.
  EXPECT_GT(rejected, kTexts / 5);
  EXPECT_GT(negativeLimit, 0);
  EXPECT_GT(positiveLimit, 0);
  EXPECT_GT(hexLimit, 0);
  EXPECT_GT(withNul, 0);
  EXPECT_GT(withHighByte, 0);
  EXPECT_GT(longTexts, 0);
  EXPECT_GT(withoutStorage, 0);
  EXPECT_GT(emptyWithStorage, 0);
}

TEST(TextGenerator, RepeatsItsStreamForTheSameSeed) {
  TTextGenerator first(42), second(42), other(43);
  bool differs = false;
  for (int i = 0; i < 1000; ++i) {
    const AnsiString text = first.Next();
    EXPECT_EQ(text, second.Next());
    // Once a difference is found, the short circuit stops advancing the third generator, which no
    // longer matters because the result stays true.
    differs = differs || !(text == other.Next());
  }
  EXPECT_TRUE(differs);
}

class RandomTexts : public EntryTest {};
S32_INSTANTIATE_FOR_EVERY_ENTRY(RandomTexts);

TEST_P(RandomTexts, AgreeWithTheReference) {
  // The seed comes from the entry's name alone, so a disagreement comes back in the next run.
  TTextGenerator generator(SeedFromName(GetParam().Name));
  TDisagreements disagreements(GetParam().Name);
  for (int i = 0; i < kTextsPerEntry; ++i) {
    const AnsiString text = generator.Next();
    disagreements.Check(text, CallForOutcome(GetParam().Func, text), ReferenceOutcome(text));
  }
  EXPECT_EQ(disagreements.Count(), 0);
}

TEST_P(RandomTexts, LongTextsGiveTheirValues) {
  // Over 70,000 characters is beyond what a 16-bit index can count. Leading zeros and blanks must
  // change neither the value nor the overflow test, while zeros after a "1" must overflow.
  const std::string zeros(TTextGenerator::kLongTextLength, '0');
  const std::string blanks(TTextGenerator::kLongTextLength, ' ');
  const TCandidateCase longCases[] = {
      {zeros + "2147483647", 2147483647},
      {"-" + zeros + "2147483648", -2147483647 - 1},
      {"$" + zeros + "FFFFFFFF", -1},
      {"-0x" + zeros + "80000001", 2147483647},
      {blanks + "-76543210", -76543210},
      {"12" + std::string(1, '\0') + zeros, 12},
      {zeros + "2147483648", std::nullopt},
      {zeros + "1 ", std::nullopt},
      {blanks, std::nullopt},
      {"1" + zeros, std::nullopt},
  };
  TDisagreements disagreements(GetParam().Name);
  for (const TCandidateCase& longCase : longCases) {
    const AnsiString text = CaseText(longCase);
    disagreements.Check(text, CallForOutcome(GetParam().Func, text), ExpectedOutcome(longCase));
  }
  EXPECT_EQ(disagreements.Count(), 0);
}
