// The compact GAV IA32 candidates 4, 5, 40 to 43, all 24 placement copies called directly,
// against the reference conversion.

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "candidates/StrToInt32GAVUnit.h"
#include "candidates/StrToInt32RTLUnit.h"

namespace {

// One member: its four copies and the entry residues they must have.
struct TCompactMember {
  const char* Stem;
  TStrToInt32Function Copies[4];
  std::uintptr_t Residues[4];  // entry address modulo 16 of copies a to d
};

// clang-format off
#define S32_MEMBER(stem, a, b, c, d) \
  TCompactMember{#stem, {stem##_a, stem##_b, stem##_c, stem##_d}, {a, b, c, d}}
// clang-format on

const TCompactMember kCompactMembers[] = {
    S32_MEMBER(StrToInt32_GAV_IA32_4, 12, 0, 4, 8),
    S32_MEMBER(StrToInt32_GAV_IA32_5, 8, 0, 12, 4),
    S32_MEMBER(StrToInt32_GAV_IA32_40, 12, 0, 4, 8),
    S32_MEMBER(StrToInt32_GAV_IA32_41, 12, 8, 4, 0),
    S32_MEMBER(StrToInt32_GAV_IA32_42, 12, 4, 0, 8),
    S32_MEMBER(StrToInt32_GAV_IA32_43, 0, 8, 4, 12),
};

constexpr char kCopyLetters[] = "abcd";

void PrintTo(const TCompactMember& member, std::ostream* out) {
  *out << member.Stem;
}

// What one call did: a value, EConvertError with its full message, or any other exception.
struct TOutcome {
  enum class TKind { Value, ConvertError, OtherException };
  TKind Kind;
  int32_t Value;
  std::string Message;
  bool operator==(const TOutcome&) const = default;
};

TOutcome OutcomeOf(TStrToInt32Function func, const char* chars, std::size_t length) {
  try {
    return {TOutcome::TKind::Value, func(chars, length), {}};
  } catch (const EConvertError& e) {
    return {TOutcome::TKind::ConvertError, 0, e.Message()};
  } catch (...) {
    return {TOutcome::TKind::OtherException, 0, {}};
  }
}

std::string Escaped(std::string_view bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (c >= 32 && c < 127 && c != '\\') {
      out += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  return out;
}

std::string Describe(const TOutcome& outcome) {
  switch (outcome.Kind) {
    case TOutcome::TKind::Value:
      return "value " + std::to_string(outcome.Value);
    case TOutcome::TKind::ConvertError:
      return "EConvertError \"" + Escaped(outcome.Message) + "\"";
    case TOutcome::TKind::OtherException:
      return "another exception";
  }
  return {};
}

testing::AssertionResult Agrees(const TCompactMember& member, int copy, const char* chars,
                                std::size_t length, const TOutcome& expected) {
  const TOutcome actual = OutcomeOf(member.Copies[copy], chars, length);
  if (actual == expected) return testing::AssertionSuccess();
  return testing::AssertionFailure()
         << member.Stem << "_" << kCopyLetters[copy] << " on \""
         << Escaped({chars == nullptr ? "" : chars, length}) << "\" gave " << Describe(actual)
         << ", the reference " << Describe(expected);
}

// Checks the member's four copies on every text; stops after a handful of disagreements.
void ExpectAllCopiesAgree(const TCompactMember& member, const std::vector<AnsiString>& texts) {
  int failures = 0;
  for (const AnsiString& text : texts) {
    const TOutcome expected = OutcomeOf(ReferenceStrToInt32, text.data(), text.length());
    for (int copy = 0; copy < 4; ++copy) {
      const testing::AssertionResult agrees =
          Agrees(member, copy, text.data(), text.length(), expected);
      EXPECT_TRUE(agrees);
      if (!agrees && ++failures == 10) return;
    }
  }
}

class CompactMember : public testing::TestWithParam<TCompactMember> {};

AnsiString Text(std::string_view chars) {
  return AnsiString(chars.data(), chars.size());
}

// The text with every "|" replaced by a NUL.
AnsiString WithNuls(std::string chars) {
  for (char& c : chars) {
    if (c == '|') c = '\0';
  }
  return Text(chars);
}

std::vector<AnsiString> StructureEdgeCases() {
  const std::string zeros20(20, '0');
  return {
      AnsiString(), AnsiString::EmptyWithStorage(), " ", "   ", WithNuls("|"), WithNuls("  | 5"),
      // decimal range: the end test, the bound test, eleven digits, leading zeros
      "2147483647", "-2147483648", "+2147483647", " -2147483648", "2147483648", "2147483649",
      "-2147483649", "-2147483650", "2147483650", "4294967295", "4294967296", "9999999999",
      "3234234234", "214748364", "2147483640", "-2147483640", "12147483648", "-12147483648",
      "10000000000", "99999999999", "00000000000", zeros20 + "2147483647",
      "-" + zeros20 + "2147483648", zeros20 + "2147483648", "0", "00", "00000000000000000", "-0",
      "+0", "-0000000000000001", WithNuls("0|"), WithNuls("|0"), WithNuls("3210|ABFG"),
      WithNuls("43210|12"),
      // hexadecimal: leading zeros, nine significant digits, the negative half, negation
      "$0000000000000000001", "0x00000000FFFFFFFF", "x007FFFFFFF", "$07FFFFFFF", "-0x0007FFFFFFF",
      "$100000000", "$1FFFFFFFF", "$17FFFFFFF", "-0X1FFFFFFFF", "$2000000000000000", "0x123456789",
      "$0FFFFFFF", "$FFFFFFF0", "$80000000", "$80000001", "$ffffffff", "$Afffffff", "0xfF439EB2",
      "-$80000000", "-$80000001", "-$FFFFFFFF", "-xFFFFFFFF", "   -$EefaBCc", "  xE4", "   -xEe",
      "  $EA", "0XFF", "-0XFF", " X07", "-X07", "   +X07",
      // lone prefixes and signs, a sign followed by NUL, a NUL inside the number
      "$", "x", "X", "0x", "0X", "-$", "+$", "-x", "+X", "-0x", "+0X", " $", "  -0x", "-", "+",
      WithNuls("-|1"), WithNuls("+|5"), WithNuls("$|1"), WithNuls("0x|1"), WithNuls("0|x1"),
      WithNuls("12|34"), WithNuls("$1|G"),
      // blanks and signs in the wrong places, wrong digits
      "- 1", "+ 1", "-  $1", "123 ", "$1F ", "0 ", "-0x1 ", "+-1", "-+1", "++1", "--1", "0$1", "0$",
      "00x1", "0xx1", "0X$1", "\t1", "1\t", "$:", "$@", "$G", "$W", "$[", "$`", "$g", "$/",
      "x:", "0x@", "-$G", std::string(55, ' ') + "76543210", std::string(12, ' ') + "-10"};
}

// Every byte value in every position where the scan decides something: first character, after
// a sign, after a leading "0", after a decimal digit, after each prefix, after a hex digit.
std::vector<AnsiString> EveryByteInEveryContext() {
  const std::string_view contexts[] = {"",  "-", "+",  " ",  "0",  "-0", "1",  "21474836", "$",
                                       "x", "X", "0x", "0X", "-$", "$F", "x0", "$8000000"};
  std::vector<AnsiString> texts;
  for (std::string_view context : contexts) {
    for (int byte = 1; byte < 256; ++byte) {
      std::string text(context);
      text += static_cast<char>(byte);
      texts.push_back(text);
      texts.push_back(text + "1");
    }
  }
  return texts;
}

TEST_P(CompactMember, AgreesWithReferenceOnStructureEdgeCases) {
  ExpectAllCopiesAgree(GetParam(), StructureEdgeCases());
}

TEST_P(CompactMember, AgreesWithReferenceOnEveryByteInEveryContext) {
  ExpectAllCopiesAgree(GetParam(), EveryByteInEveryContext());
}

// A deterministic source of texts that are mostly almost valid: blanks, signs and prefixes in
// every combination, digit runs near the decimal and hexadecimal limits, and now and then one
// wrong byte, a trailing blank or a NUL followed by more characters.
class THardTextGenerator {
 public:
  AnsiString Next() {
    std::string text(Pick({0, 0, 0, 1, 2, 5}), ' ');
    text += Pick<std::string_view>({"", "", "", "", "-", "-", "+", "+-"});
    const bool hex = Below(2) == 0;
    text += hex ? Pick<std::string_view>({"$", "x", "X", "0x", "0X", ""})
                : Pick<std::string_view>({"", "", "0", "00"});
    text.append(Pick({0, 0, 0, 1, 3, 12}), '0');
    text += hex ? HexDigits() : DecimalDigits();
    Corrupt(text);
    if (text.empty() && Below(2) == 0) return AnsiString::EmptyWithStorage();
    return Text(text);
  }

 private:
  std::string DecimalDigits() {
    switch (Below(3)) {
      case 0:
        return std::to_string(2147483600u + Below(100));
      case 1:
        return std::to_string(214748300u + Below(100)) + static_cast<char>('0' + Below(10));
      default:
        return RandomRun("0123456789", Below(12));
    }
  }

  std::string HexDigits() {
    static constexpr std::string_view kLimits[] = {"7FFFFF", "800000", "FFFFFF", "0FFFFF",
                                                   "100000"};
    switch (Below(3)) {
      case 0:
        return std::string(Pick<std::string_view>(kLimits)) +
               RandomRun("0123456789abcdefABCDEF", 2 + Below(2));
      case 1:
        return "FFFFFFF" + RandomRun("0123456789abcdefABCDEF", Below(3));
      default:
        return RandomRun("0123456789abcdefABCDEF", Below(11));
    }
  }

  void Corrupt(std::string& text) {
    switch (Below(12)) {
      case 0:
        if (!text.empty())
          text[Below(static_cast<uint32_t>(text.size()))] = static_cast<char>(Below(256));
        break;
      case 1:
        text.insert(Below(static_cast<uint32_t>(text.size()) + 1), 1,
                    static_cast<char>(Below(256)));
        break;
      case 2:
        text += ' ';
        break;
      case 3:
        text.insert(Below(static_cast<uint32_t>(text.size()) + 1), 1, '\0');
        break;
      default:
        break;
    }
  }

  std::string RandomRun(std::string_view alphabet, uint32_t count) {
    std::string run;
    for (uint32_t i = 0; i < count; ++i)
      run += alphabet[Below(static_cast<uint32_t>(alphabet.size()))];
    return run;
  }

  template <typename T, std::size_t N>
  T Pick(const T (&choices)[N]) {
    return choices[Below(N)];
  }

  uint32_t Below(uint32_t n) { return static_cast<uint32_t>(Next64() % n); }

  // splitmix64: the same sequence on every platform and library.
  uint64_t Next64() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15u);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    return z ^ (z >> 31);
  }

  uint64_t state_ = 0x5EED0004;
};

TEST_P(CompactMember, AgreesWithReferenceOnPseudoRandomHardTexts) {
  THardTextGenerator generator;
  std::vector<AnsiString> texts;
  for (int i = 0; i < 200000; ++i) texts.push_back(generator.Next());
  ExpectAllCopiesAgree(GetParam(), texts);
}

TEST_P(CompactMember, CopiesSitAtTheirResidues) {
  const TCompactMember& member = GetParam();
  for (int copy = 0; copy < 4; ++copy) {
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(member.Copies[copy]) % 16, member.Residues[copy])
        << member.Stem << "_" << kCopyLetters[copy];
  }
}

// A page whose successor is inaccessible: a text placed with its NUL in the last byte faults as
// soon as a candidate reads one byte too far.
class GuardedText : public testing::TestWithParam<TCompactMember> {
 protected:
  void SetUp() override {
    page_ = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    void* pages =
        mmap(nullptr, 2 * page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(pages, MAP_FAILED);
    base_ = static_cast<char*>(pages);
    ASSERT_EQ(mprotect(base_ + page_, page_, PROT_NONE), 0);
  }
  void TearDown() override {
    if (base_ != nullptr) munmap(base_, 2 * page_);
  }

  // The text's characters, copied so that its terminating NUL is the page's last byte.
  const char* PlaceAtEnd(std::string_view text) {
    char* chars = base_ + page_ - 1 - text.size();
    std::memcpy(chars, text.data(), text.size());
    chars[text.size()] = '\0';
    return chars;
  }

  std::size_t page_ = 0;
  char* base_ = nullptr;
};

TEST_P(GuardedText, NoCopyReadsPastTheNul) {
  const std::string_view texts[] = {"",           " ",        "-",     "$",          "0x",
                                    "0",          "-0",       "7",     "2147483647", "-2147483648",
                                    "2147483648", "12a",      "00012", "$FFFFFFFF",  "-x80000001",
                                    "$1FFFFFFFF", "0XaBcDeF", "$g",    "1 "};
  for (std::string_view text : texts) {
    const char* chars = PlaceAtEnd(text);
    const TOutcome expected = OutcomeOf(ReferenceStrToInt32, chars, text.size());
    for (int copy = 0; copy < 4; ++copy) {
      EXPECT_TRUE(Agrees(GetParam(), copy, chars, text.size(), expected));
    }
  }
}

std::string MemberName(const testing::TestParamInfo<TCompactMember>& info) {
  return info.param.Stem;
}

INSTANTIATE_TEST_SUITE_P(GAV, CompactMember, testing::ValuesIn(kCompactMembers), MemberName);
INSTANTIATE_TEST_SUITE_P(GAV, GuardedText, testing::ValuesIn(kCompactMembers), MemberName);

}  // namespace
