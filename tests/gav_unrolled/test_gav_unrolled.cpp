// The unrolled GAV IA32 candidates 33 to 39, all 28 placement copies called directly, against the
// reference conversion: texts that end or turn at each step of the unrolled code, pseudo-random
// texts biased to such cases, texts that end at a page guarded against reading, and the entry
// residues.

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "candidates/AnsiString.h"
#include "candidates/StrToInt32GAVUnit.h"
#include "candidates/StrToInt32RTLUnit.h"

using namespace std::string_view_literals;

namespace {

struct TUnrolledEntry {
  const char* Name;
  TStrToInt32Function Func;
  std::uintptr_t Residue;  // entry address modulo 16
};

#define S32_COPY_ROWS(stem, a, b, c, d)                                              \
  {#stem "_a", stem##_a, a}, {#stem "_b", stem##_b, b}, {#stem "_c", stem##_c, c}, { \
#stem "_d", stem##_d, d                                                          \
  }

const TUnrolledEntry UnrolledEntries[] = {
    S32_COPY_ROWS(StrToInt32_GAV_IA32_33, 12, 0, 4, 8),
    S32_COPY_ROWS(StrToInt32_GAV_IA32_34, 12, 8, 4, 0),
    S32_COPY_ROWS(StrToInt32_GAV_IA32_35, 12, 8, 4, 0),
    S32_COPY_ROWS(StrToInt32_GAV_IA32_36, 12, 8, 4, 0),
    S32_COPY_ROWS(StrToInt32_GAV_IA32_37, 12, 0, 4, 8),
    S32_COPY_ROWS(StrToInt32_GAV_IA32_38, 12, 8, 4, 0),
    S32_COPY_ROWS(StrToInt32_GAV_IA32_39, 12, 0, 4, 8),
};

// A value, or EConvertError with its full message; any other exception fails the test.
struct TOutcome {
  bool Accepted;
  int32_t Value;
  std::string Message;
  bool operator==(const TOutcome&) const = default;
};

TOutcome OutcomeOf(TStrToInt32Function func, const char* chars, std::size_t length) {
  try {
    return {true, func(chars, length), {}};
  } catch (const EConvertError& e) {
    return {false, 0, e.Message()};
  }
}

std::string Printable(std::string_view text) {
  std::string printable;
  for (const unsigned char c : text) {
    if (c >= 32 && c < 127) {
      printable += static_cast<char>(c);
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
      printable += escaped;
    }
  }
  return printable;
}

std::string Describe(const TOutcome& outcome) {
  return outcome.Accepted ? std::to_string(outcome.Value)
                          : "EConvertError \"" + Printable(outcome.Message) + "\"";
}

struct TExpectedCase {
  AnsiString Text;
  TOutcome Expected;
};

std::vector<TExpectedCase> WithReferenceOutcomes(std::vector<AnsiString> texts) {
  std::vector<TExpectedCase> cases;
  cases.reserve(texts.size());
  for (AnsiString& text : texts) {
    const TOutcome expected = OutcomeOf(ReferenceStrToInt32, text.data(), text.length());
    cases.push_back({std::move(text), expected});
  }
  return cases;
}

// Counts the disagreements with the reference and reports the first few.
class TDisagreements {
 public:
  void Check(const TUnrolledEntry& entry, const char* chars, std::size_t length,
             const TOutcome& expected) {
    const TOutcome got = OutcomeOf(entry.Func, chars, length);
    if (got == expected || ++count_ > 10) return;
    ADD_FAILURE() << entry.Name << " on \""
                  << (chars ? Printable(std::string_view(chars, length)) : "<null>") << "\": got "
                  << Describe(got) << ", expected " << Describe(expected);
  }
  int Count() const { return count_; }

 private:
  int count_ = 0;
};

void ExpectAgreesOnAll(const TUnrolledEntry& entry, const std::vector<TExpectedCase>& cases) {
  TDisagreements disagreements;
  for (const TExpectedCase& c : cases) {
    disagreements.Check(entry, c.Text.data(), c.Text.length(), c.Expected);
  }
  EXPECT_EQ(disagreements.Count(), 0) << "of " << cases.size() << " texts";
}

std::string Repeat(char c, std::size_t count) {
  return std::string(count, c);
}

// Texts that end, fail or turn at each step of the unrolled scans ("\000" is a NUL).
std::vector<AnsiString> StructureCases() {
  std::vector<AnsiString> cases = {
      // Empty, blanks only, a tab.
      AnsiString(), AnsiString::EmptyWithStorage(), " ", "   ", "\t1",
      // Nine digits end inside the unrolled steps; a NUL right after the ninth ends the number.
      "123456789", "-999999999", "+100000000", "123456789\0007"sv, "-987654321\0000"sv,
      "999999999\00099"sv,
      // The tenth digit enters the bound-tested loop.
      "1234567890", "-1000000000", "2147483647", "-2147483648", " -2147483648", "+2147483647",
      // Rejected by the decimal end test, not by the loop.
      "2147483648", "2147483649", "-2147483649",
      // Rejected by the bound test.
      "2147483650", "-2147483650", "4294967295", "4294967296", "4294967300", "-4294967297",
      "9999999999", "12147483648", "-12147483648", "10000000000",
      // A single leading "0" goes straight to the bound-tested loop.
      "0", "00", "0\0"sv, "\0000"sv, "-0", "+0", "0123456789", "01234567890", "0999999999\0009"sv,
      Repeat('0', 20) + "2147483647", "-" + Repeat('0', 20) + "2147483648",
      Repeat('0', 20) + "2147483648", "0000000000000000000", "00x1", "0$1", "0 ", "0\000x1"sv,
      // Signs and blanks.
      "-", "+", "-\0"sv, "+\0005"sv, "- 1", "+-1", "-+1", "--1", "++1", "123 ", " 12",
      Repeat(' ', 55) + "76543210", "3210\000ABFG"sv, "43210\00012"sv,
      // Hexadecimal: one to nine significant digits, leading zeros, the sign.
      "$1", "$12", "$123", "$1234", "$12345", "$123456", "$1234567", "$12345678", "$123456789",
      "xFEDCBA98", "XfedcbA987", "0x7FFFFFFF", "0X80000000", "-0x80000001", "-$FFFFFFFF",
      "$ffffffff", "$0", "$7FFFFFFF", "$0000000000007FFFFFFF", "-x00000000000000000001",
      "$00000000100000000", "$1\x07", "$10000000\x07", "$1234567\x07",
      // Lone prefixes, with and without sign.
      "$", "x", "X", "0x", "0X", "-$", "+$", "-x", "+X", "-0x", "+0X", "$\0001"sv, "0x\0001"sv,
      // Characters just outside the hexadecimal digits.
      "$:", "$@", "$G", "$W", "$[", "$`", "$g", "$/", "x12:", "0x1G", "$1234567G", "$12345678g"};
  // A NUL at every position 1 to 9 after each prefix.
  for (const std::string prefix : {"$", "0x", "-X"}) {
    for (std::size_t digits = 0; digits <= 9; ++digits) {
      cases.push_back(prefix + std::string("FEDCBA987", digits) + std::string(1, '\0') + "1");
    }
  }
  // Every byte at the points where the scans turn: first character, first digit, ninth and
  // tenth decimal digit, first, eighth and ninth hexadecimal digit, and after "0".
  for (const std::string before :
       {"", "-", "12345678", "123456789", "$", "x1234567", "$12345678", "0", "+0"}) {
    for (int byte = 0; byte < 256; ++byte) {
      cases.push_back(before + std::string(1, static_cast<char>(byte)));
      cases.push_back(before + std::string(1, static_cast<char>(byte)) + "1");
    }
  }
  return cases;
}

// Pseudo-random texts biased to hard cases: digit runs of every length from 1 to 12 around the
// decimal and hexadecimal limits, with and without blanks, sign and prefix, sometimes with one
// character replaced by any byte or a NUL inserted.
class THardCaseGenerator {
 public:
  explicit THardCaseGenerator(uint32_t seed) : random_(seed) {}

  AnsiString Next() {
    std::string text = Pick({"", "", "", " ", "  "});
    text += Pick({"", "", "-", "+", "-", "--"});
    const std::string prefix = Pick({"", "", "", "$", "x", "X", "0x", "0X", "0", "00"});
    text += prefix;
    const bool hex = prefix.find_first_of("$xX") != std::string::npos;
    text += DigitRun(hex);
    switch (Below(8)) {
      case 0:
        text[Below(text.size())] = static_cast<char>(Below(256));
        break;
      case 1:
        text.insert(Below(text.size() + 1), 1, '\0');
        break;
      case 2:
        text += Pick({" ", "\0001"sv, "G", "/", ":"});
        break;
      default:
        break;
    }
    return AnsiString(text);
  }

  // The digit run with a NUL at each position in turn, and without one.
  std::vector<AnsiString> NulAtEveryPosition() {
    std::string run = Pick({"", "-", "+", " "});
    const std::string prefix = Pick({"", "$", "x", "0X", "0"});
    run += prefix + DigitRun(prefix.find_first_of("$xX") != std::string::npos);
    std::vector<AnsiString> texts = {AnsiString(run)};
    for (std::size_t position = 0; position <= run.size(); ++position) {
      texts.emplace_back(std::string(run).insert(position, 1, '\0'));
    }
    return texts;
  }

 private:
  std::size_t Below(std::size_t bound) { return random_() % bound; }

  std::string Pick(std::initializer_list<std::string_view> choices) {
    return std::string(choices.begin()[Below(choices.size())]);
  }

  std::string DigitRun(bool hex) {
    const std::size_t length = 1 + Below(12);
    switch (Below(4)) {
      case 0:  // near the limit: the limit's digits with a few changed near the end
      {
        std::string run = hex ? Pick({"7FFFFFFF", "80000000", "FFFFFFFF", "ffffffff", "100000000"})
                              : Pick({"2147483647", "2147483648", "2147483649", "4294967296",
                                      "999999999", "1000000000"});
        if (Below(2)) run.back() = static_cast<char>(run.back() + static_cast<int>(Below(3)) - 1);
        return Below(3) ? run : std::string(Below(4), '0') + run;
      }
      default: {
        const std::string_view digits = hex ? "0123456789abcdefABCDEF"sv : "0123456789"sv;
        std::string run;
        for (std::size_t i = 0; i < length; ++i) run += digits[Below(digits.size())];
        return run;
      }
    }
  }

  std::mt19937 random_;
};

std::vector<AnsiString> HardCases() {
  constexpr int RandomTexts = 200000;
  constexpr int NulRuns = 8000;
  THardCaseGenerator generator(0x5EED33u);
  std::vector<AnsiString> texts;
  for (int i = 0; i < RandomTexts; ++i) texts.push_back(generator.Next());
  for (int i = 0; i < NulRuns; ++i) {
    for (AnsiString& text : generator.NulAtEveryPosition()) texts.push_back(std::move(text));
  }
  return texts;
}

// Two pages, the second unreadable: a text placed so that its terminating NUL is the last
// readable byte faults at once if a candidate reads one byte too many.
class TGuardedPage {
 public:
  TGuardedPage() : pageSize_(static_cast<std::size_t>(sysconf(_SC_PAGESIZE))) {
    void* pages =
        mmap(nullptr, 2 * pageSize_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pages == MAP_FAILED) throw std::runtime_error("mmap failed");
    pages_ = static_cast<char*>(pages);
    if (mprotect(pages_ + pageSize_, pageSize_, PROT_NONE) != 0) {
      munmap(pages_, 2 * pageSize_);
      throw std::runtime_error("mprotect failed");
    }
  }
  ~TGuardedPage() { munmap(pages_, 2 * pageSize_); }
  TGuardedPage(const TGuardedPage&) = delete;
  TGuardedPage& operator=(const TGuardedPage&) = delete;

  const char* Place(std::string_view text) {
    char* chars = pages_ + pageSize_ - text.size() - 1;
    std::memcpy(chars, text.data(), text.size());
    chars[text.size()] = '\0';
    return chars;
  }

 private:
  std::size_t pageSize_;
  char* pages_;
};

class UnrolledEntryTest : public testing::TestWithParam<TUnrolledEntry> {
 protected:
  static void SetUpTestSuite() { BuildUpperCaseTable(); }
};

TEST_P(UnrolledEntryTest, LiesAtItsResidue) {
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(GetParam().Func) % 16, GetParam().Residue);
}

TEST_P(UnrolledEntryTest, AgreesWithReferenceOnStructureCases) {
  ExpectAgreesOnAll(GetParam(), WithReferenceOutcomes(StructureCases()));
}

TEST_P(UnrolledEntryTest, ReadsNothingPastTheTerminatingNul) {
  TGuardedPage page;
  std::vector<AnsiString> texts = StructureCases();
  THardCaseGenerator generator(0x6A4Du);
  for (int i = 0; i < 2000; ++i) texts.push_back(generator.Next());
  TDisagreements disagreements;
  for (const TExpectedCase& c : WithReferenceOutcomes(std::move(texts))) {
    if (!c.Text.hasStorage()) continue;
    disagreements.Check(GetParam(), page.Place(c.Text.view()), c.Text.length(), c.Expected);
  }
  EXPECT_EQ(disagreements.Count(), 0);
}

INSTANTIATE_TEST_SUITE_P(AllCopies, UnrolledEntryTest, testing::ValuesIn(UnrolledEntries),
                         [](const testing::TestParamInfo<TUnrolledEntry>& info) {
                           return std::string(info.param.Name);
                         });

// The four copies of one candidate share the generated texts and their reference outcomes.
class UnrolledCandidateTest : public testing::TestWithParam<int> {
 protected:
  static void SetUpTestSuite() { BuildUpperCaseTable(); }
};

TEST_P(UnrolledCandidateTest, AllCopiesAgreeWithReferenceOnHardCases) {
  static const std::vector<TExpectedCase> cases = WithReferenceOutcomes(HardCases());
  for (int copy = 0; copy < 4; ++copy)
    ExpectAgreesOnAll(UnrolledEntries[GetParam() * 4 + copy], cases);
}

INSTANTIATE_TEST_SUITE_P(AllCandidates, UnrolledCandidateTest,
                         testing::Range(0, static_cast<int>(std::size(UnrolledEntries)) / 4),
                         [](const testing::TestParamInfo<int>& info) {
                           const std::string name = UnrolledEntries[info.param * 4].Name;
                           return name.substr(0, name.size() - 2);
                         });

}  // namespace
