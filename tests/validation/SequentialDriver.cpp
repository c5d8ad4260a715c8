#include "tests/validation/SequentialDriver.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>

#include "candidates/StrToInt32RTLUnit.h"
#include "candidates/SysUtils.h"
#include "data/BenchmarkData.h"
#include "registry/EngineForm.h"
#include "registry/FunctionRegistry.h"
#include "validation/FailureReport.h"
#include "validation/ValidationSets.h"
#include "validation/ValidationTests.h"

using namespace std::string_view_literals;

namespace sequential {

namespace {

// ---- The three checks ----

enum class TCheckResult { Passed, Mismatch, Raised };

// Value check: the candidate must return `expected`; a different value or any exception is
// reported.
inline TCheckResult CheckValue(int test, const char* chars, std::size_t length, int32_t expected) {
  int32_t result;
  try {
    result = StrToInt32Function(chars, length);
  } catch (...) {
    ReportValidateFailure(test, chars, length);
    return TCheckResult::Raised;
  }
  if (result == expected) return TCheckResult::Passed;
  ReportValidateFailure(test, chars, length);
  return TCheckResult::Mismatch;
}

inline bool ValueCheck(int test, const char* chars, std::size_t length, int32_t expected) {
  return CheckValue(test, chars, length, expected) == TCheckResult::Passed;
}

// True when `message` is InvalidIntegerMessage for the whole text; compared in place, so a long
// text costs one pass and no copy.
bool IsInvalidIntegerMessage(std::string_view message, const char* chars, std::size_t length) {
  constexpr std::size_t kPlaceholder = InvalidIntegerMessage.find("%s");
  constexpr std::string_view head = InvalidIntegerMessage.substr(0, kPlaceholder);
  constexpr std::string_view tail = InvalidIntegerMessage.substr(kPlaceholder + 2);
  return message.size() == head.size() + length + tail.size() && message.starts_with(head) &&
         message.ends_with(tail) &&
         message.substr(head.size(), length) == std::string_view(chars, length);
}

// What a rejection check does with an exception other than EConvertError.
enum class TOtherExceptions {
  Report,                 // report, stop
  LeaveTest,              // not caught
  ReportOnlyIntOverflow,  // EIntOverflow: report, stop; any other class is not caught
};

// Rejection check: the candidate must raise EConvertError with the message for the whole text.
// A wrong message fails without a report.
bool RejectionCheck(int test, const char* chars, std::size_t length,
                    TOtherExceptions others = TOtherExceptions::Report) {
  try {
    static_cast<void>(StrToInt32Function(chars, length));
  } catch (const EConvertError& e) {
    return IsInvalidIntegerMessage(e.Message(), chars, length);
  } catch (const EIntOverflow&) {
    if (others == TOtherExceptions::LeaveTest) throw;
  } catch (...) {
    if (others != TOtherExceptions::Report) throw;
  }
  ReportValidateFailure(test, chars, length);
  return false;
}

// Reference check: a value check against the reference's value, or a rejection check when the
// reference rejects the text. The non-raising entry keeps a rejected text to one exception.
bool ReferenceCheck(int test, const char* chars, std::size_t length) {
  int32_t value;
  if (TryReferenceStrToInt32(chars, length, value)) return ValueCheck(test, chars, length, value);
  return RejectionCheck(test, chars, length);
}

// ---- Texts built in place ----

// A writable text of up to 31 characters, NUL-terminated, built without allocation.
class TShortText {
 public:
  explicit TShortText(std::string_view prefix = {}) { Append(prefix); }

  TShortText& Append(std::string_view chars) {
    if (!chars.empty()) std::memcpy(chars_ + length_, chars.data(), chars.size());
    return Terminate(length_ + chars.size());
  }
  TShortText& AppendChar(char c) {
    chars_[length_] = c;
    return Terminate(length_ + 1);
  }
  // "-" for a negative value, no leading zeros.
  TShortText& AppendDecimal(int64_t value) {
    const auto end = std::to_chars(chars_ + length_, chars_ + kCapacity, value).ptr;
    return Terminate(static_cast<std::size_t>(end - chars_));
  }
  // The upper-case digits of the 32-bit pattern, no leading zeros, at least one digit.
  TShortText& AppendHex(uint32_t pattern) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    int shift = 28;
    while (shift > 0 && (pattern >> shift) == 0) shift -= 4;
    for (; shift >= 0; shift -= 4) chars_[length_++] = kDigits[(pattern >> shift) & 15];
    return Terminate(length_);
  }

  char* data() { return chars_; }
  const char* data() const { return chars_; }
  std::size_t length() const { return length_; }

 private:
  static constexpr std::size_t kCapacity = 31;

  TShortText& Terminate(std::size_t length) {
    length_ = length;
    chars_[length_] = '\0';
    return *this;
  }

  char chars_[kCapacity + 1];
  std::size_t length_ = 0;
};

bool ValueCheck(int test, const TShortText& text, int32_t expected) {
  return ValueCheck(test, text.data(), text.length(), expected);
}
bool RejectionCheck(int test, const TShortText& text,
                    TOtherExceptions others = TOtherExceptions::Report) {
  return RejectionCheck(test, text.data(), text.length(), others);
}
bool ReferenceCheck(int test, const TShortText& text) {
  return ReferenceCheck(test, text.data(), text.length());
}

// ---- Fixed lists of texts ----

// A literal text, passed as it is (it may hold NULs), with its value.
struct TValueCase {
  std::string_view text;
  int32_t value;
};

// Value checks in order, stopping at the first failure.
bool ValueChecksUntilFailure(int test, std::span<const TValueCase> cases) {
  for (const TValueCase& c : cases) {
    if (!ValueCheck(test, c.text.data(), c.text.size(), c.value)) return false;
  }
  return true;
}

// Value checks that are all tried: each mismatch is reported and fails the test; an exception
// stops it.
bool ValueChecksAllTried(int test, std::span<const TValueCase> cases) {
  bool passed = true;
  for (const TValueCase& c : cases) {
    switch (CheckValue(test, c.text.data(), c.text.size(), c.value)) {
      case TCheckResult::Passed:
        break;
      case TCheckResult::Mismatch:
        passed = false;
        break;
      case TCheckResult::Raised:
        return false;
    }
  }
  return passed;
}

constexpr TValueCase kGrowingDecimals[] = {
    {"1", 1},         {"10", 10},         {"210", 210},         {"3210", 3210},
    {"43210", 43210}, {"543210", 543210}, {"6543210", 6543210}, {"76543210", 76543210},
};
constexpr TValueCase kLongestDecimals[] = {{"876543210", 876543210}, {"2147483647", 2147483647}};

constexpr TValueCase kNegativeDecimals[] = {
    {"-1", -1},
    {"-10", -10},
    {"-210", -210},
    {"-3210", -3210},
    {"-43210", -43210},
    {"-543210", -543210},
    {"-6543210", -6543210},
    {"-76543210", -76543210},
    {"-876543210", -876543210},
    {"-2147483648", -2147483647 - 1},
};

struct TBlankLedCase {
  std::size_t blanks;
  std::string_view rest;
  int32_t value;
};

constexpr TBlankLedCase kPrefixAndBlankCases[] = {
    {0, "$1E", 30},      {0, "-$1E", -30},      {12, "-10", -10},        {0, "-0x1E", -30},
    {0, "0x1E", 30},     {0, "-x1E", -30},      {0, "x1E", 30},          {1, "3210", 3210},
    {2, "43210", 43210}, {3, "543210", 543210}, {4, "6543210", 6543210}, {55, "76543210", 76543210},
};

constexpr TValueCase kNulEndedDecimals[] = {
    {"0\0"sv, 0},
    {"10\0"sv, 10},
    {"210\0"sv, 210},
    {"3210\0ABFG"sv, 3210},
    {"43210\0"
     "12"sv,
     43210},
    {"-543210\0"sv, -543210},
    {"6543210\0"sv, 6543210},
    {"76543210\0"sv, 76543210},
};
constexpr TValueCase kLongestNulEndedDecimals[] = {
    {"-876543210\0"sv, -876543210},
    {"2147483647\0"sv, 2147483647},
};

// ---- Enumerations ----

// The decimal text of every value from `first` to `last`, in that direction.
bool DecimalRange(int test, int64_t first, int64_t last) {
  const int64_t step = first <= last ? 1 : -1;
  for (int64_t v = first;; v += step) {
    if (!ValueCheck(test, TShortText().AppendDecimal(v), static_cast<int32_t>(v))) return false;
    if (v == last) return true;
  }
}

// The prefix followed by the hexadecimal text of every value from `first` to `last`.
bool HexRange(int test, std::string_view prefix, int32_t first, int32_t last) {
  for (int64_t v = first; v <= last; ++v) {
    const int32_t value = static_cast<int32_t>(v);
    if (!ValueCheck(test, TShortText(prefix).AppendHex(static_cast<uint32_t>(value)), value)) {
      return false;
    }
  }
  return true;
}

// The prefix followed by each character, codes 0 to 255.
bool PrefixedCharacters(int test, std::string_view prefix) {
  for (int c = 0; c <= 255; ++c) {
    if (!ReferenceCheck(test, TShortText(prefix).AppendChar(static_cast<char>(c)))) return false;
  }
  return true;
}

// The decimal text of `from` + k * step for k from 1 to 400000: out of range, to be rejected.
bool OutOfRangeDecimals(int test, int64_t from, int64_t step) {
  for (int64_t k = 1; k <= 400000; ++k) {
    if (!RejectionCheck(test, TShortText().AppendDecimal(from + k * step))) return false;
  }
  return true;
}

// A character of code c followed by r zeros, r from 0 to 11 (outer), c from 0 to 255 (inner);
// `check` sees each text and whether the reference accepts it (with its value).
template <typename TCheck>
bool CharacterThenZeros(TCheck check) {
  for (std::size_t r = 0; r <= 11; ++r) {
    for (int c = 0; c <= 255; ++c) {
      TShortText text;
      text.AppendChar(static_cast<char>(c)).Append(std::string_view("00000000000", r));
      int32_t value;
      const bool valid = TryReferenceStrToInt32(text.data(), text.length(), value);
      if (!check(text, valid, value)) return false;
    }
  }
  return true;
}

// The decimal quad table: "0000" to "9999", indexed by value.
using TDecimalQuadTable = std::array<std::array<char, 4>, 10000>;

const TDecimalQuadTable& DecimalQuadTable() {
  static const TDecimalQuadTable table = [] {
    TDecimalQuadTable quads;
    for (int v = 0; v < 10000; ++v) {
      int rest = v;
      for (int p = 3; p >= 0; --p, rest /= 10) quads[v][p] = static_cast<char>('0' + rest % 10);
    }
    return quads;
  }();
  return table;
}

// Decimal blocks of 10000 values: for each base b = step, 2 * step, ... while |b| is below
// 2147480000, the text of b is made once and its last four characters are patched with the
// decimal quads, giving b + i (b - i for negative bases).
bool DecimalBlocks(int test, int64_t step) {
  constexpr int64_t kBlocksEnd = 2147480000;
  const TDecimalQuadTable& quads = DecimalQuadTable();
  const int32_t direction = step > 0 ? 1 : -1;
  for (int64_t base = step; base * direction < kBlocksEnd; base += step) {
    TShortText text;
    text.AppendDecimal(base);
    char* const lastFour = text.data() + text.length() - 4;
    const int32_t blockBase = static_cast<int32_t>(base);
    for (int32_t i = 0; i < 10000; ++i) {
      std::memcpy(lastFour, quads[static_cast<std::size_t>(i)].data(), 4);
      if (!ValueCheck(test, text, blockBase + direction * i)) return false;
    }
  }
  return true;
}

}  // namespace

bool ValidateHexPatterns(int testNumber, std::string_view prefix, int firstHigh, int lastHigh) {
  const THexQuadTable& quads = HexQuadTable();
  TShortText text(prefix);
  text.Append("00000000");
  char* const highDigits = text.data() + prefix.size();
  char* const lowDigits = highDigits + 4;
  for (int i = firstHigh; i <= lastHigh; ++i) {
    std::memcpy(highDigits, quads[static_cast<std::size_t>(i)].data(), 4);
    const uint32_t high = static_cast<uint32_t>(i) << 16;
    for (uint32_t j = 0; j < 65536; ++j) {
      std::memcpy(lowDigits, quads[j].data(), 4);
      if (!ValueCheck(testNumber, text, static_cast<int32_t>(high | j))) return false;
    }
  }
  return true;
}

bool ValidateCharacterCombinations(int testNumber, std::size_t length, int lowest, int highest) {
  char text[5] = {};
  for (std::size_t p = 0; p < length; ++p) text[p] = static_cast<char>(lowest);
  for (;;) {
    if (!ReferenceCheck(testNumber, text, length)) return false;
    std::size_t p = 0;
    while (p < length && static_cast<unsigned char>(text[p]) == highest) {
      text[p++] = static_cast<char>(lowest);
    }
    if (p == length) return true;
    ++text[p];
  }
}

bool ValidationTest1() {
  return ValueCheck(1, "92", 2, 92);
}

bool ValidationTest2() {
  return RejectionCheck(2, nullptr, 0, TOtherExceptions::LeaveTest);
}

bool ValidationTest3() {
  return ValueChecksUntilFailure(3, kGrowingDecimals) && ValueChecksAllTried(3, kLongestDecimals);
}

bool ValidationTest4() {
  return ValueChecksUntilFailure(4, kNegativeDecimals);
}

bool ValidationTest5() {
  for (const TBlankLedCase& c : kPrefixAndBlankCases) {
    const std::string text = std::string(c.blanks, ' ').append(c.rest);
    if (!ValueCheck(5, text.data(), text.size(), c.value)) return false;
  }
  return true;
}

bool ValidationTest6() {
  for (const TTestSet& row : ValidTestSets) {
    if (!ValueCheck(6, row.TestString.data(), row.TestString.length(), row.ExpectedValue)) {
      return false;
    }
  }
  return true;
}

bool ValidationTest7() {
  for (const TTestSet& row : InvalidTestSets) {
    if (!RejectionCheck(7, row.TestString.data(), row.TestString.length())) return false;
  }
  return true;
}

bool ValidationTest8() {
  return DecimalRange(8, -80000, 800000);
}

bool ValidationTest9() {
  for (int n = 0; n < 200000; ++n) {
    const int32_t v = RandomInt(2147483647);
    if (!ValueCheck(9, TShortText().AppendDecimal(v), v)) return false;
  }
  return true;
}

bool ValidationTest10() {
  for (int n = 0; n < 200000; ++n) {
    const int32_t v = -RandomInt(2147483647);
    if (!ValueCheck(10, TShortText().AppendDecimal(v), v)) return false;
  }
  return true;
}

bool ValidationTest11() {
  return CharacterThenZeros([](const TShortText& text, bool valid, int32_t) {
    return valid || RejectionCheck(11, text, TOtherExceptions::ReportOnlyIntOverflow);
  });
}

bool ValidationTest12() {
  bool passed = true;
  const bool completed =
      CharacterThenZeros([&passed](const TShortText& text, bool valid, int32_t value) {
        if (!valid) return true;
        const TCheckResult result = CheckValue(12, text.data(), text.length(), value);
        if (result == TCheckResult::Raised) passed = false;
        return result != TCheckResult::Mismatch;
      });
  return completed && passed;
}

bool ValidationTest13() {
  return HexRange(13, "$", -1234678, 123457);
}
bool ValidationTest14() {
  return HexRange(14, "0x", -1234567, 1234568);
}
bool ValidationTest15() {
  return HexRange(15, "x", -2235678, 234578);
}
bool ValidationTest16() {
  return HexRange(16, "X", -1123478, 45678);
}

bool ValidationTest17() {
  return PrefixedCharacters(17, "");
}
bool ValidationTest18() {
  return PrefixedCharacters(18, "-");
}
bool ValidationTest19() {
  return PrefixedCharacters(19, "$");
}
bool ValidationTest20() {
  return PrefixedCharacters(20, "-$");
}
bool ValidationTest21() {
  return PrefixedCharacters(21, "0x");
}
bool ValidationTest22() {
  return PrefixedCharacters(22, "-0x");
}
bool ValidationTest23() {
  return PrefixedCharacters(23, "x");
}
bool ValidationTest24() {
  return PrefixedCharacters(24, "-x");
}
bool ValidationTest25() {
  return PrefixedCharacters(25, "X");
}
bool ValidationTest26() {
  return PrefixedCharacters(26, "-X");
}

bool ValidationTest27() {
  constexpr std::size_t kVarying = 6;
  constexpr std::size_t kChoices = HexDigitCharacters.size();
  char text[] = "$000000FF";
  constexpr std::size_t kLength = sizeof text - 1;
  std::size_t choice[kVarying] = {};
  for (;;) {
    int32_t expected;
    try {
      expected = ReferenceStrToInt32(text, kLength);
    } catch (...) {
      ReportValidateFailure(27, text, kLength);
      return false;
    }
    if (!ValueCheck(27, text, kLength, expected)) return false;
    // The last of the six characters varies fastest.
    std::size_t p = kVarying;
    while (p > 0 && choice[p - 1] == kChoices - 1) {
      choice[--p] = 0;
      text[1 + p] = HexDigitCharacters[0];
    }
    if (p == 0) return true;
    text[p] = HexDigitCharacters[++choice[p - 1]];
  }
}

bool ValidationTest28() {
  static const char kEmptyWithStorage[] = "";
  return RejectionCheck(28, kEmptyWithStorage, 0);
}

bool ValidationTest29() {
  return OutOfRangeDecimals(29, 2147483647, 1);
}
bool ValidationTest30() {
  return OutOfRangeDecimals(30, -2147483648LL, -1);
}

bool ValidationTest31() {
  return ValidateHexPatterns(31, "$", 0, 65535);
}

bool ValidationTest32() {
  return DecimalRange(32, -10000, 10000) && DecimalRange(32, 2147483647, 2147480000) &&
         DecimalRange(32, -2147483648LL, -2147480000) && DecimalBlocks(32, 10000) &&
         DecimalBlocks(32, -10000);
}

bool ValidationTest33() {
  return ValidateHexPatterns(33, "0x", 0, 65535);
}
bool ValidationTest34() {
  return ValidateHexPatterns(34, "x", 0, 65535);
}
bool ValidationTest35() {
  return ValidateHexPatterns(35, "0X", 0, 65535);
}
bool ValidationTest36() {
  return ValidateHexPatterns(36, "X", 0, 65535);
}

bool ValidationTest37() {
  return ValidateCharacterCombinations(37, 2, 1, 255);
}
bool ValidationTest38() {
  return ValidateCharacterCombinations(38, 3, 1, 255);
}

bool ValidationTest39() {
  // The text grows at its front: it is the tail of this buffer, so no character ever moves.
  constexpr std::size_t kLongest = 1234;
  char buffer[kLongest + 1] = {};
  std::size_t first = kLongest;
  for (int k = 0; k <= 40000; ++k) {
    if (k % kLongest == 0) first = kLongest;
    buffer[--first] = static_cast<char>(RandomInt(254) + 1);
    if (!ReferenceCheck(39, buffer + first, kLongest - first)) return false;
  }
  return true;
}

bool ValidationTest40() {
  for (int n = 0; n < 100000; ++n) {
    const int64_t a = RandomInt(2147483647);
    const int64_t b = RandomInt(2147483647);
    const int64_t product = a * b;
    if (product > 2147483647 && !RejectionCheck(40, TShortText().AppendDecimal(product))) {
      return false;
    }
  }
  return true;
}

bool ValidationTest41() {
  return ValidateCharacterCombinations(41, 4, 0, 10);
}

bool ValidationTest42() {
  return ValueChecksUntilFailure(42, kNulEndedDecimals) &&
         ValueChecksAllTried(42, kLongestNulEndedDecimals);
}

bool ValidationTest43() {
  // The texts are the ever longer tails of one buffer of 70001 "1"s and "2147483647".
  constexpr std::size_t kOnes = 70000 + 1;
  const std::string buffer = std::string(kOnes, '1').append("2147483647");
  for (std::size_t ones = 1; ones <= kOnes; ++ones) {
    const std::size_t first = kOnes - ones;
    if (!RejectionCheck(43, buffer.data() + first, buffer.size() - first)) return false;
  }
  return true;
}

namespace {

struct TValidationTest {
  int number;
  bool (*run)();
};

// Everything but the 2^32 enumerations, in the driver's order.
constexpr TValidationTest kChainTests[] = {
    {1, ValidationTest1},   {2, ValidationTest2},   {3, ValidationTest3},   {4, ValidationTest4},
    {5, ValidationTest5},   {6, ValidationTest6},   {7, ValidationTest7},   {8, ValidationTest8},
    {9, ValidationTest9},   {10, ValidationTest10}, {11, ValidationTest11}, {12, ValidationTest12},
    {13, ValidationTest13}, {14, ValidationTest14}, {15, ValidationTest15}, {16, ValidationTest16},
    {17, ValidationTest17}, {18, ValidationTest18}, {19, ValidationTest19}, {20, ValidationTest20},
    {21, ValidationTest21}, {22, ValidationTest22}, {23, ValidationTest23}, {24, ValidationTest24},
    {25, ValidationTest25}, {26, ValidationTest26}, {27, ValidationTest27}, {28, ValidationTest28},
    {29, ValidationTest29}, {30, ValidationTest30}, {37, ValidationTest37}, {38, ValidationTest38},
    {39, ValidationTest39}, {40, ValidationTest40}, {41, ValidationTest41}, {42, ValidationTest42},
    {43, ValidationTest43},
};

// The six enumerations of 2^32 texts each that Faster Validation leaves out.
constexpr TValidationTest kExhaustiveTests[] = {
    {31, ValidationTest31}, {32, ValidationTest32}, {33, ValidationTest33},
    {34, ValidationTest34}, {35, ValidationTest35}, {36, ValidationTest36},
};

bool RunWhilePassing(std::span<const TValidationTest> tests,
                     const TValidationObserver& onTestStart) {
  for (const TValidationTest& test : tests) {
    if (onTestStart) onTestStart(test.number);
    if (!test.run()) return false;
  }
  return true;
}

}  // namespace

bool ValidateSelectedFunction(const TValidationObserver& onTestStart) {
  if (!RunWhilePassing(kChainTests, onTestStart)) return false;
  if (EngineForm->FasterValidationChecked()) return true;
  return RunWhilePassing(kExhaustiveTests, onTestStart);
}

bool RunTest(int number) {
  for (const auto& tests : {std::span<const TValidationTest>(kChainTests),
                            std::span<const TValidationTest>(kExhaustiveTests)}) {
    for (const TValidationTest& test : tests) {
      if (test.number == number) return test.run();
    }
  }
  return false;
}

}  // namespace sequential
