// Texts a candidate can only read: the copies for the check before timing and the guarded slots
// of the validation tests' batches sit where a read before or past them, or a write into them,
// faults, and the checked call and the fault guard tell which; the texts themselves are intact.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "candidates/StrToInt32RTLUnit.h"
#include "tests/callpath/HostileCandidates.h"
#include "validation/FaultGuard.h"
#include "validation/GuardedTexts.h"

namespace {

const auto kPage = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));

uintptr_t Address(const char* chars) {
  return reinterpret_cast<uintptr_t>(chars);
}

std::vector<TTextRef> Refs(const std::vector<std::string>& texts) {
  std::vector<TTextRef> refs;
  for (const std::string& text : texts) refs.push_back({text.c_str(), text.size()});
  return refs;
}

TBatchOutcome CallOn(TStrToInt32Function candidate, std::span<const TTextRef> texts) {
  std::vector<TCallResult> results(texts.size());
  return CallCandidate(candidate, texts, results.data());
}

TEST(GuardedTexts, CopiesStartAndEndAtPageBoundariesAndKeepEveryText) {
  const std::vector<std::string> texts = {"12", "-$1E", "", " 7", "2147483647"};
  std::vector<TTextRef> refs = Refs(texts);
  refs.insert(refs.begin() + 2, TTextRef{nullptr, 0});
  const TGuardedTexts guarded(refs);
  const std::span<const TTextRef> copies = guarded.Texts();
  ASSERT_EQ(copies.size(), refs.size());
  EXPECT_EQ(Address(copies.front().Chars) % kPage, 0u);
  EXPECT_EQ((Address(copies.back().Chars) + copies.back().Length + 1) % kPage, 0u);
  EXPECT_EQ(copies[2].Chars, nullptr);
  for (std::size_t i = 0; i < refs.size(); ++i) {
    if (i == 2) continue;
    const std::string text = texts[i < 2 ? i : i - 1];
    EXPECT_EQ(std::string(copies[i].Chars, copies[i].Length + 1), text + '\0') << i;
    // Aligned as heap strings are, the last apart.
    if (i + 1 < refs.size()) {
      EXPECT_EQ(Address(copies[i].Chars) % 16, 0u) << i;
    }
  }
}

TEST(GuardedTexts, AFaultOnThemIsToldForWhatItDid) {
  const std::vector<std::string> texts = {"12", "x", " 5"};
  const std::vector<TTextRef> refs = Refs(texts);
  const TGuardedTexts guarded(refs);
  const struct {
    TStrToInt32Function Candidate;
    std::size_t Calls;
    const char* Reason;
  } cases[] = {
      {WritesIntoItsText, 0, "wrote into its text"},
      {ReadsBeforeItsText, 0, "read past the end of its text"},
      // The three texts share one page: the page after the first text's NUL is the guard.
      {ReadsPastItsNulsPage, 0, "read past the end of its text"},
      {ReferenceStrToInt32, 3, ""},
  };
  for (const auto& c : cases) {
    const TBatchOutcome outcome = CallOn(c.Candidate, guarded.Texts());
    EXPECT_EQ(outcome.Calls, c.Calls) << c.Reason;
    EXPECT_EQ(outcome.Reason, c.Reason);
  }
  // Under the fault guard, as in a timed loop.
  EXPECT_THROW(
      {
        try {
          RunWithFaultGuard([&] { WritesIntoItsText(guarded.Texts()[1].Chars, 1); });
        } catch (const EExternal& e) {
          EXPECT_EQ(e.Message(), "wrote into its text");
          throw;
        }
      },
      EExternal);
  for (std::size_t i = 0; i < texts.size(); ++i) {
    EXPECT_EQ(std::string(guarded.Texts()[i].Chars), texts[i]);
  }
}

TEST(GuardedTexts, AShareOfABatchIsCalledOnGuardedCopiesAndTheBatchGetsItsTextsBack) {
  std::vector<std::string> texts;
  for (int i = 0; i < 64; ++i) texts.push_back(std::to_string(i * 37));
  std::vector<TTextRef> refs = Refs(texts);
  const std::vector<TTextRef> originals = refs;
  TGuardedSlots& slots = ThisThreadGuardedSlots();
  for (uint64_t batch = 0; batch < 3; ++batch) {
    {
      const TGuardedShare share(slots, refs.data(), refs.size(), batch);
      std::size_t copies = 0;
      for (std::size_t i = 0; i < refs.size(); ++i) {
        EXPECT_EQ(std::string(refs[i].Chars, refs[i].Length), texts[i]);
        if (refs[i].Chars != originals[i].Chars) ++copies;
      }
      // The first, the last and one or two that move (one when they meet another).
      EXPECT_GE(copies, TGuardedSlots::kSlots - 1);
      EXPECT_LE(copies, TGuardedSlots::kSlots);
      EXPECT_EQ(Address(refs.front().Chars) % kPage, 0u);
      EXPECT_EQ((Address(refs.back().Chars) + refs.back().Length + 1) % kPage, 0u);
      EXPECT_EQ(CallOn(WritesIntoItsText, refs).Reason, "wrote into its text");
      EXPECT_EQ(CallOn(ReadsBeforeItsText, refs).Reason, "read past the end of its text");
      EXPECT_EQ(CallOn(ReferenceStrToInt32, refs).End, TBatchEnd::Completed);
    }
    for (std::size_t i = 0; i < refs.size(); ++i) EXPECT_EQ(refs[i].Chars, originals[i].Chars);
  }
}

}  // namespace
