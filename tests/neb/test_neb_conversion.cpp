/*
 * Checks that the entries convert, or refuse, a text just as the reference does, down to the error
 * message. Edge cases go to all entries, the large random set only to the first copies, and one
 * table holds results that do not depend on the reference. The guard page tests place texts
 * directly before unreadable memory, so that a read past the NUL ends in a fault instead of
 * passing unnoticed.
 */
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <string_view>

#include "tests/neb/NebTestData.h"

namespace {

// Compares one entry with the reference on one text; true when they agree.
bool AgreesWithReference(const TNebEntry& entry, const char* chars, std::size_t length,
                         const AnsiString& shown) {
  // Both calls get the same pointer and length, so the messages can be compared too. The text in
  // shown serves only the failure report, which is already made here; callers may ignore the
  // result.
  const TOutcome expected = OutcomeOf(ReferenceStrToInt32, chars, length);
  const TOutcome actual = OutcomeOf(entry.Func, chars, length);
  if (actual == expected) return true;
  ADD_FAILURE() << entry.Name << " on " << Describe(shown) << ": " << Describe(actual)
                << ", expected " << Describe(expected);
  return false;
}

TEST(NebConversion, EveryEntryAgreesWithTheReferenceOnEdgeCases) {
  for (const AnsiString& text : EdgeCaseTexts()) {
    for (const TNebEntry& entry : NebEntries()) {
      AgreesWithReference(entry, text.data(), text.length(), text);
    }
  }
}

// Results fixed here rather than taken from the reference: the hexadecimal success test and the
// bounds at which the three structures differ.
TEST(NebConversion, KnownResults) {
  struct TCase {
    std::string_view Text;
    bool Raised;
    int32_t Value;
  };
  // A hexadecimal text fills all 32 bits and is then read as signed: $0FFFFFFFF is -1, so
  // -$FFFFFFFF is 1. Without a prefix the signed range is the limit, and 2147483648 is refused.
  const TCase cases[] = {
      {"$0", false, 0},
      {" x00", false, 0},
      {"$7FFFFFFF", false, 2147483647},
      {"-$80000000", false, std::numeric_limits<int32_t>::min()},
      {"-$FFFFFFFF", false, 1},
      {"$0FFFFFFFF", false, -1},
      {"$1\x07", true, 0},
      {"1\x07", true, 0},
      {"123456789", false, 123456789},
      {"-1234567890", false, -1234567890},
      {"-2147483648", false, std::numeric_limits<int32_t>::min()},
      {"2147483648", true, 0},
      {"-21474836480", true, 0},
      {"$100000000", true, 0},
      {std::string_view("12\0"
                        "34",
                        5),
       false, 12},
      {std::string_view("\0"
                        "0",
                        2),
       true, 0},
  };
  for (const TCase& c : cases) {
    const AnsiString text(c.Text.data(), c.Text.size());
    // The message is built by the shared formatting function, so the table fixes only success and
    // value. The 0 in refused cases matches what OutcomeOf reports for them.
    const TOutcome expected{
        c.Raised, c.Value,
        c.Raised ? FormatInvalidIntegerMessage(text.data(), text.length()) : std::string()};
    for (const TNebEntry& entry : NebEntries()) {
      const TOutcome actual = OutcomeOf(entry.Func, text);
      EXPECT_TRUE(actual == expected) << entry.Name << " on " << Describe(text) << ": "
                                      << Describe(actual) << ", expected " << Describe(expected);
    }
  }
}

TEST(NebConversion, FirstCopiesAgreeWithTheReferenceOnRandomTexts) {
  int failures = 0;
  for (const AnsiString& text : RandomTexts()) {
    for (const TNebEntry& entry : FirstCopies()) {
      if (!AgreesWithReference(entry, text.data(), text.length(), text)) ++failures;
    }
    // Checked after each text, so at most 19 + 6 = 25 failures are printed before the test gives
    // up.
    ASSERT_LT(failures, 20) << "giving up";
  }
}

// Two pages, the second inaccessible: a text placed with its NUL on the last readable byte faults
// as soon as a candidate reads one byte past it.
class NebGuardPage : public ::testing::Test {
 protected:
  void SetUp() override {
    pageSize_ = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    void* pages =
        mmap(nullptr, 2 * pageSize_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    // A failed ASSERT in SetUp skips the test body. pages_ is still null then, and TearDown unmaps
    // nothing.
    ASSERT_NE(pages, MAP_FAILED);
    pages_ = static_cast<char*>(pages);
    ASSERT_EQ(mprotect(pages_ + pageSize_, pageSize_, PROT_NONE), 0);
  }
  void TearDown() override {
    if (pages_ != nullptr) munmap(pages_, 2 * pageSize_);
  }

  const char* Place(std::string_view text) {
    // With pages of 4096 bytes, "123" starts at offset 4092 and its NUL takes 4095, the last
    // readable byte. The text must be shorter than a page, and each call overwrites the text
    // before it.
    char* chars = pages_ + pageSize_ - text.size() - 1;
    std::memcpy(chars, text.data(), text.size());
    chars[text.size()] = '\0';
    return chars;
  }

  static constexpr std::string_view kTexts[] = {
      "",           " ",           "0",          "7",           "-",         "+",
      "$",          "x",           "0x",         "-0",          "123",       "12a",
      "2147483647", "-2147483648", "2147483648", "21474836470", "12345678",  "123456789",
      "1234567890", "$1234567",    "$12345678",  "$123456789",  "$FFFFFFFF", "$0FFFFFFFF",
      "$1g",        "   -x7f"};

  std::size_t pageSize_ = 0;
  char* pages_ = nullptr;
};

TEST_F(NebGuardPage, NoEntryReadsPastTheTerminatingNul) {
  for (std::string_view text : kTexts) {
    const char* chars = Place(text);
    for (const TNebEntry& entry : NebEntries()) {
      AgreesWithReference(entry, chars, text.size(), AnsiString(text));
    }
    int32_t value;
    // The reference reads the original literal, not the placed copy.
    const bool valid = TryReferenceStrToInt32(text.data(), text.size(), value);
    for (const TNebScan& scan : NebScans()) {
      // Starts at -1, so a scan that does not set the position is not taken for a success, which
      // is 0.
      int32_t position = -1;
      scan.Func(chars, &position);
      EXPECT_EQ(position == 0, valid) << scan.Name << " on " << text;
    }
  }
}

// The length only quotes the text in the message: a valid text converts whatever length is
// passed with it, here none and one that reaches far past the readable page.
TEST_F(NebGuardPage, ValidTextsConvertWithoutTheirLength) {
  for (std::string_view text : kTexts) {
    int32_t expected;
    // Refused texts are left out because their message would quote as many bytes as the false
    // length says.
    if (!TryReferenceStrToInt32(text.data(), text.size(), expected)) continue;
    const char* chars = Place(text);
    for (const TNebEntry& entry : NebEntries()) {
      for (std::size_t length : {std::size_t{0}, std::numeric_limits<std::size_t>::max()}) {
        EXPECT_EQ(entry.Func(chars, length), expected) << entry.Name << " on " << text;
      }
    }
  }
}

}  // namespace
