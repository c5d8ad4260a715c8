#include "tests/candidates/CandidateHarness.h"

#include <cstdio>

#include "startup/ProgramStartup.h"

using namespace std::string_literals;

// TOutcome's == compares Kind, Value and Message, so a field that a kind does not use must stay at
// its default: no message here, and the value 0 for a rejection, as OutcomeOf also leaves it.
TOutcome ValueOutcome(int32_t value) {
  return TOutcome{TOutcome::TKind::Value, value, {}};
}

TOutcome RejectedOutcome(const char* chars, std::size_t length) {
  return TOutcome{TOutcome::TKind::ConvertError, 0, FormatInvalidIntegerMessage(chars, length)};
}

TOutcome RejectedOutcome(const AnsiString& text) {
  return RejectedOutcome(text.data(), text.length());
}

TOutcome MemoryFaultOutcome() {
  return TOutcome{TOutcome::TKind::MemoryFault, 0, {}};
}

TOutcome CallForOutcome(TStrToInt32Function func, const char* chars, std::size_t length) {
  return OutcomeOf([&] { return func(chars, length); });
}

TOutcome CallForOutcome(TStrToInt32Function func, const AnsiString& text) {
  return CallForOutcome(func, text.data(), text.length());
}

TOutcome ReferenceOutcome(const AnsiString& text) {
  int32_t value;
  return TryReferenceStrToInt32(text, value) ? ValueOutcome(value) : RejectedOutcome(text);
}

std::string DescribeText(std::string_view text) {
  constexpr std::size_t kShownCharacters = 48;
  std::string described = "\"";
  for (const char c : text.substr(0, kShownCharacters)) {
    // Where char is signed, byte 0x80 would be -128 and print as FFFFFF80; the cast keeps it to
    // two digits.
    const auto byte = static_cast<unsigned char>(c);
    // Quote and backslash are escaped as well, as \x22 and \x5C, so the shown text cannot be
    // mistaken for its own delimiters or escapes.
    if (byte >= 32 && byte < 127 && c != '\\' && c != '"') {
      described += c;
    } else {
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
      described += escaped;
    }
  }
  described += '"';
  // A text of 48 characters is shown whole; with 49, the last is dropped and the length 49
  // appended. Bytes of the text count, not the longer escapes.
  if (text.size() > kShownCharacters) {
    described += "... (" + std::to_string(text.size()) + " characters)";
  }
  return described;
}

std::string DescribeOutcome(const TOutcome& outcome) {
  switch (outcome.Kind) {
    case TOutcome::TKind::Value:
      return "value " + std::to_string(outcome.Value);
    case TOutcome::TKind::ConvertError:
      return "EConvertError " + DescribeText(outcome.Message);
    case TOutcome::TKind::OtherException:
      return "other exception (" + outcome.Message + ")";
    case TOutcome::TKind::MemoryFault:
      return "memory fault";
  }
  return "unknown outcome";
}

std::string DescribeDisagreement(std::string_view entryName, const AnsiString& text,
                                 const TOutcome& got, const TOutcome& expected) {
  // An empty text looks the same with and without storage, so the difference is put in words: on
  // the text without storage "": got value 0, expected EConvertError "'' is not a valid integer
  // value".
  return std::string(entryName) + " on " + (text.hasStorage() ? "" : "the text without storage ") +
         DescribeText(text.view()) + ": got " + DescribeOutcome(got) + ", expected " +
         DescribeOutcome(expected);
}

const std::vector<TFunctionEntry>& RegisteredEntries() {
  // The initialiser runs once even when threads arrive together, and runs again on the next call
  // if the start-up throws. Reading RegisteredFunctions without coming through here could find it
  // not yet filled.
  static const bool initialised = [] {
    InitialiseModules();
    return true;
  }();
  (void)initialised;
  return RegisteredFunctions;
}

namespace {

constexpr std::nullopt_t kRejected = std::nullopt;

// Texts named by the contract and by the candidates' designs, in groups.
std::vector<TCandidateCase> NamedCases() {
  // The s suffix keeps the characters after a NUL, which a plain literal would lose on conversion
  // to std::string. Literals are split where a digit follows an escape, since \034 would be one
  // octal escape and \x801 one hexadecimal escape. Hexadecimal values are 32-bit patterns:
  // $80000001 is -2147483647 and its negation 2147483647, while -$80000000 stays at the lowest
  // value. That value is written -2147483647 - 1 because 2147483648 does not fit an int.
  return {
      // Zeros, blanks, and the NUL that ends the considered text.
      {"0", 0},
      {"00", 0},
      {"00000000000000000", 0},
      {"0\0"s, 0},
      {"\0"
       "0"s,
       kRejected},
      {"3210\0ABFG"s, 3210},
      {"43210\0"
       "12"s,
       43210},
      {"12\0"
       "34"s,
       12},
      {"123456789\0"
       "5"s,
       123456789},
      {"0\0x1"s, 0},
      {"0\0X"s, 0},
      {"-0\0x"s, 0},
      {"$1\0"
       "2"s,
       1},
      {"0x\0"
       "1"s,
       kRejected},
      {"+\0"
       "1"s,
       kRejected},
      {"-\0"
       "1"s,
       kRejected},
      {"+\0"s, kRejected},
      {"-\0"s, kRejected},
      {" \0"
       "1"s,
       kRejected},
      {"\0"s, kRejected},
      {"12", 12},
      {" 12", 12},
      {std::string(12, ' ') + "-10", -10},
      {std::string(55, ' ') + "76543210", 76543210},
      {"", kRejected},
      {" ", kRejected},
      {"   ", kRejected},
      {" +1", 1},

      // Signs: at most one, directly before the digits or the prefix.
      {"-0", 0},
      {"+0", 0},
      {"+7", 7},
      {"-", kRejected},
      {"+", kRejected},
      {"- 1", kRejected},
      {"+ 1", kRejected},
      {" - 1", kRejected},
      {"- 0", kRejected},
      {"+-1", kRejected},
      {"-+1", kRejected},
      {"++1", kRejected},
      {"--1", kRejected},
      {"-0000000000000001", -1},
      {"0000000000000001", 1},

      // Characters inside or after the digits, control characters before them.
      {"\t1", kRejected},
      {" \t1", kRejected},
      {"1 ", kRejected},
      {"123 ", kRejected},
      {"12 3", kRejected},
      {"0$1", kRejected},
      {"00x1", kRejected},
      {"1x", kRejected},
      {"\x80"
       "1",
       kRejected},
      {"1\xFF", kRejected},

      // Decimal limits; nine, ten and eleven digits.
      {"2147483647", 2147483647},
      {"+2147483647", 2147483647},
      {"-2147483648", -2147483647 - 1},
      {" -2147483648", -2147483647 - 1},
      {"2147483648", kRejected},
      {"+2147483648", kRejected},
      {"2147483649", kRejected},
      {"-2147483649", kRejected},
      {"2147483650", kRejected},
      {"-2147483650", kRejected},
      {"3234234234", kRejected},
      {"4294967295", kRejected},
      {"4294967296", kRejected},
      {"-4294967296", kRejected},
      {"9999999999", kRejected},
      {"12147483648", kRejected},
      {"-12147483648", kRejected},
      {"21474836470", kRejected},
      {"-21474836480", kRejected},
      {"10000000000", kRejected},
      {"-10000000000", kRejected},
      {"99999999999", kRejected},
      {"214748364", 214748364},
      {"-214748364", -214748364},
      {"123456789", 123456789},
      {"999999999", 999999999},
      {"0999999999", 999999999},
      {"1000000000", 1000000000},
      {"1234567890", 1234567890},
      {"-1234567890", -1234567890},
      {std::string(20, '0') + "2147483647", 2147483647},
      {"-" + std::string(20, '0') + "2147483648", -2147483647 - 1},
      {std::string(20, '0') + "2147483648", kRejected},

      // Hexadecimal: prefixes, letter case, leading zeros, eight significant digits.
      {"$0", 0},
      {"x0", 0},
      {"X0", 0},
      {"0x0", 0},
      {"0X0", 0},
      {"-$0", 0},
      {"$00000000000000000000", 0},
      {"$00000000000000000001", 1},
      {"x10", 16},
      {"X10", 16},
      {"0x10", 16},
      {"-x10", -16},
      {"-$1E", -30},
      {"  +x01", 1},
      {"$7FFFFFFF", 2147483647},
      {"$07FFFFFFF", 2147483647},
      {"x007FFFFFFF", 2147483647},
      {"0x0007FFFFFFF", 2147483647},
      {"-$07FFFFFFF", -2147483647},
      {"-x007FFFFFFF", -2147483647},
      {"-0x0007FFFFFFF", -2147483647},
      {"$80000000", -2147483647 - 1},
      {"-$80000000", -2147483647 - 1},
      {"$80000001", -2147483647},
      {"-$80000001", 2147483647},
      {"$ffffffff", -1},
      {"$FFFFFFFF", -1},
      {"-$FFFFFFFF", 1},
      {"$0FFFFFFFF", -1},
      {"$0000000000FFFFFFFF", -1},
      {"$Afffffff", -1342177281},
      {"0xfF439EB2", -12345678},
      {"   -$EefaBCc", -250588108},
      {"  xE4", 228},
      {"   -xEe", -238},
      {"  $EA", 234},
      {"0XFF", 255},
      {"-0XFF", -255},
      {" X07", 7},
      {"-X07", -7},
      {"   +X07", 7},
      {"$0FFFFFFF", 268435455},
      {"$10000000", 268435456},
      {"$100000000", kRejected},
      {"$123456789", kRejected},
      {"$800000000", kRejected},
      {"$FFFFFFFFF", kRejected},
      {"$1FFFFFFFF", kRejected},
      {"$17FFFFFFF", kRejected},
      {"-0X1FFFFFFFF", kRejected},
      {"$2000000000000000", kRejected},
      {"$1\x07", kRejected},
      {"$g", kRejected},
      {"0xh", kRejected},
      {"xi", kRejected},

      // Lone prefixes, with and without sign, and prefixes in the wrong place.
      {"$", kRejected},
      {"x", kRejected},
      {"X", kRejected},
      {"0x", kRejected},
      {"0X", kRejected},
      {"-$", kRejected},
      {"+$", kRejected},
      {"+x", kRejected},
      {"-X", kRejected},
      {"+0x", kRejected},
      {"-0X", kRejected},
      {" $", kRejected},
      {"$ 1", kRejected},
      {"$-1", kRejected},
      {"$+1", kRejected},
      {"$$1", kRejected},
      {"$x1", kRejected},
      {"x$1", kRejected},
      {"0x0x1", kRejected},
      {"0xx1", kRejected},
      {"-$-1", kRejected},

      // A "0" followed by the characters that pass a cheap filter for "x" and "X".
      {"08", 8},
      {"-08", -8},
      {"0(", kRejected},
      {"0@", kRejected},
      {"0H", kRejected},
      {"0h", kRejected},
      {"0P", kRejected},
      {"0p", kRejected},
      {"0`", kRejected},
      {"-0h", kRejected},
      {"+P1", kRejected},
  };
}

// The value of `c` as a digit of the given radix, or nothing.
std::optional<int32_t> DigitValue(unsigned char c, bool hex) {
  constexpr std::string_view kDigits = "0123456789abcdef";
  const unsigned char lower = c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c;
  // The position in kDigits is the digit's value. Cutting the list to ten makes a to f unknown in
  // decimal: b gives 11 with hex and nothing without.
  const std::size_t found = kDigits.substr(0, hex ? 16 : 10).find(static_cast<char>(lower));
  if (found == std::string_view::npos) return std::nullopt;
  return static_cast<int32_t>(found);
}

// Every byte but NUL after each of these beginnings; `factor` and `offset` turn the digit's value
// into the expected result.
struct TByteFamily {
  std::string_view Start;
  bool Hex;
  int32_t Factor;
  int32_t Offset;
};

// The rule holds because after any of these starts one more byte makes a valid text exactly when
// it is a digit of the radix. With 7 after 1 it gives 1 * 7 + 10 = 17, with B after -$ it gives -1
// * 11 + 0 = -11, and x after 0 is rejected as a lone prefix.
constexpr TByteFamily kByteFamilies[] = {
    {"", false, 1, 0},   {"-", false, -1, 0}, {"0", false, 1, 0},
    {"1", false, 1, 10}, {"$", true, 1, 0},   {"x", true, 1, 0},
    {"0X", true, 1, 0},  {"-$", true, -1, 0}, {"+0x", true, 1, 0},
};

void AppendByteFamilies(std::vector<TCandidateCase>& cases) {
  for (const TByteFamily& family : kByteFamilies) {
    // Begins at 1 because a NUL ends the considered text: 1 followed by NUL is accepted as 1,
    // which the rule would call rejected. The counter is an int, as an unsigned char could never
    // reach 256. Nine families of 255 bytes add 2295 cases.
    for (int byte = 1; byte < 256; ++byte) {
      const std::optional<int32_t> digit = DigitValue(static_cast<unsigned char>(byte), family.Hex);
      cases.push_back(TCandidateCase{
          std::string(family.Start) + static_cast<char>(byte),
          digit ? std::optional<int32_t>(family.Factor * *digit + family.Offset) : kRejected});
    }
  }
}

}  // namespace

const std::vector<TCandidateCase>& CandidateCases() {
  // Built on the first call and not changed afterwards, so references to its rows stay valid. Some
  // texts occur twice, 00 for one, as a named case and in a family.
  static const std::vector<TCandidateCase> cases = [] {
    std::vector<TCandidateCase> all = NamedCases();
    AppendByteFamilies(all);
    return all;
  }();
  return cases;
}

AnsiString CaseText(const TCandidateCase& testCase) {
  return AnsiString(testCase.Text.data(), testCase.Text.size());
}

TOutcome ExpectedOutcome(const TCandidateCase& testCase) {
  // Tests whether a value is present, not whether it is zero, so the text 0 expects the value 0
  // and not a rejection.
  return testCase.Value ? ValueOutcome(*testCase.Value) : RejectedOutcome(CaseText(testCase));
}
