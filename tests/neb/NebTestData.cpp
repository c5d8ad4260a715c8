/*
 * Supplies the tables of entries and scanning copies, the texts they are run on, and the means to
 * compare and print what a conversion did. The tables and text sets are static locals: built at
 * the first call, then shared by reference, so callers may keep references to their elements.
 * Hand-written texts cover known borders, while a seeded generator varies blanks, sign, prefix,
 * zeros and digits around the same bounds. OutcomeOf turns a returned value or a raised
 * EConvertError into one comparable record, and Describe makes texts and records readable in
 * failure messages.
 */
#include "tests/neb/NebTestData.h"

#include <cstdio>
#include <random>
#include <string_view>

namespace {

// Passes the length on, so a NUL inside the text does not cut it short.
AnsiString Text(std::string_view chars) {
  return AnsiString(chars.data(), chars.size());
}

// Round brackets matter here: with braces the count would be taken as a character of the string. A
// count of 0 gives an empty string.
std::string Repeat(char c, std::size_t count) {
  return std::string(count, c);
}

}  // namespace

// The order is part of the contract. The placement test compares this table with the registry
// index by index, and FirstCopies relies on groups of four, a to d. Within each group the residues
// 0, 4, 8 and 12 occur once, though not in the same order: IA32_6 has 0, 8, 4, 12.
const std::vector<TNebEntry>& NebEntries() {
  static const std::vector<TNebEntry> entries = {
      {"StrToInt32_NEB_PAS_4_a", StrToInt32_NEB_PAS_4_a, 4},
      {"StrToInt32_NEB_PAS_4_b", StrToInt32_NEB_PAS_4_b, 8},
      {"StrToInt32_NEB_PAS_4_c", StrToInt32_NEB_PAS_4_c, 12},
      {"StrToInt32_NEB_PAS_4_d", StrToInt32_NEB_PAS_4_d, 0},
      {"StrToInt32_NEB_IA32_4_a", StrToInt32_NEB_IA32_4_a, 4},
      {"StrToInt32_NEB_IA32_4_b", StrToInt32_NEB_IA32_4_b, 8},
      {"StrToInt32_NEB_IA32_4_c", StrToInt32_NEB_IA32_4_c, 12},
      {"StrToInt32_NEB_IA32_4_d", StrToInt32_NEB_IA32_4_d, 0},
      {"StrToInt32_NEB_PAS_6_a", StrToInt32_NEB_PAS_6_a, 4},
      {"StrToInt32_NEB_PAS_6_b", StrToInt32_NEB_PAS_6_b, 8},
      {"StrToInt32_NEB_PAS_6_c", StrToInt32_NEB_PAS_6_c, 12},
      {"StrToInt32_NEB_PAS_6_d", StrToInt32_NEB_PAS_6_d, 0},
      {"StrToInt32_NEB_IA32_6_a", StrToInt32_NEB_IA32_6_a, 0},
      {"StrToInt32_NEB_IA32_6_b", StrToInt32_NEB_IA32_6_b, 8},
      {"StrToInt32_NEB_IA32_6_c", StrToInt32_NEB_IA32_6_c, 4},
      {"StrToInt32_NEB_IA32_6_d", StrToInt32_NEB_IA32_6_d, 12},
      {"StrToInt32_NEB_PAS_7_a", StrToInt32_NEB_PAS_7_a, 4},
      {"StrToInt32_NEB_PAS_7_b", StrToInt32_NEB_PAS_7_b, 8},
      {"StrToInt32_NEB_PAS_7_c", StrToInt32_NEB_PAS_7_c, 12},
      {"StrToInt32_NEB_PAS_7_d", StrToInt32_NEB_PAS_7_d, 0},
      {"StrToInt32_NEB_IA32_7_a", StrToInt32_NEB_IA32_7_a, 4},
      {"StrToInt32_NEB_IA32_7_b", StrToInt32_NEB_IA32_7_b, 8},
      {"StrToInt32_NEB_IA32_7_c", StrToInt32_NEB_IA32_7_c, 12},
      {"StrToInt32_NEB_IA32_7_d", StrToInt32_NEB_IA32_7_d, 0},
  };
  return entries;
}

std::vector<TNebEntry> FirstCopies() {
  std::vector<TNebEntry> first;
  // Steps from one group of four to the next: indices 0, 4, 8, 12, 16 and 20 give six entries. A
  // group of another size would shift all picks after it.
  for (std::size_t i = 0; i < NebEntries().size(); i += 4) first.push_back(NebEntries()[i]);
  return first;
}

// Also in groups of four, which the scanning tests use to pick first copies. The very first
// element has a special role: its stop positions are the measure for all other copies. The four
// copies of IA32_4 share residue 4, while the other groups cover 0, 4, 8 and 12.
const std::vector<TNebScan>& NebScans() {
  static const std::vector<TNebScan> scans = {
      {"ValInt32_NEB_PAS_4_a", ValInt32_NEB_PAS_4_a, 4},
      {"ValInt32_NEB_PAS_4_b", ValInt32_NEB_PAS_4_b, 0},
      {"ValInt32_NEB_PAS_4_c", ValInt32_NEB_PAS_4_c, 12},
      {"ValInt32_NEB_PAS_4_d", ValInt32_NEB_PAS_4_d, 8},
      {"ValInt32_NEB_IA32_4_a", ValInt32_NEB_IA32_4_a, 4},
      {"ValInt32_NEB_IA32_4_b", ValInt32_NEB_IA32_4_b, 4},
      {"ValInt32_NEB_IA32_4_c", ValInt32_NEB_IA32_4_c, 4},
      {"ValInt32_NEB_IA32_4_d", ValInt32_NEB_IA32_4_d, 4},
      {"ValInt32_NEB_PAS_6_a", ValInt32_NEB_PAS_6_a, 4},
      {"ValInt32_NEB_PAS_6_b", ValInt32_NEB_PAS_6_b, 0},
      {"ValInt32_NEB_PAS_6_c", ValInt32_NEB_PAS_6_c, 12},
      {"ValInt32_NEB_PAS_6_d", ValInt32_NEB_PAS_6_d, 8},
      {"ValInt32_NEB_IA32_6_a", ValInt32_NEB_IA32_6_a, 4},
      {"ValInt32_NEB_IA32_6_b", ValInt32_NEB_IA32_6_b, 8},
      {"ValInt32_NEB_IA32_6_c", ValInt32_NEB_IA32_6_c, 12},
      {"ValInt32_NEB_IA32_6_d", ValInt32_NEB_IA32_6_d, 0},
  };
  return scans;
}

const std::vector<AnsiString>& EdgeCaseTexts() {
  static const std::vector<AnsiString> texts = [] {
    // Two kinds of empty text: the first has a null pointer for data, the second has storage.
    // Candidates must cope with both.
    std::vector<AnsiString> t = {AnsiString(), AnsiString::EmptyWithStorage()};
    for (std::string_view chars :
         {// blanks, signs, prefixes with nothing after them
          " ", "   ", "-", "+", "$", "x", "X", "0x", "0X", "-$", "+$", "-x", "+X", "-0x", " x",
          // blanks and control characters in the wrong place
          "- 1", "+ 1", "1 ", "12 ", "123 ", " 1", " 12", "\t1", "1\t", "$ 1", "$1 ", "0x 1",
          // second signs and prefixes
          "+-1", "-+1", "++1", "--1", "$-1", "x+1", "0x-1", "$$1", "$x1", "x$1", "xx1", "0xx1",
          "0x$1", "0$1", "00x1", "000x1", "-0$1", "-00x1",
          // zeros and small values
          "0", "00", "00000000000000000", "-0", "+0", "+7", "-00", "0x0", "x0", "$0", "$00", " x00",
          "+0x0", "-$0",
          // decimal bounds
          "2147483647", "-2147483648", " -2147483648", "+2147483647", "2147483648", "-2147483649",
          "3234234234", "4294967295", "4294967296", "9999999999", "12147483648", "-12147483648",
          "21474836470", "-21474836480", "214748364", "214748365", "2147483640", "2147483649",
          "-2147483650", "0000000000000001", "-0000000000000001", "00000000002147483647",
          "-00000000002147483648", "00000000002147483648", "0002147483648",
          // exactly nine, ten and eleven decimal digits, and stops inside the unrolled digits
          "123456789", "-123456789", "999999999", "+999999999", "1234567890", "0123456789",
          "12345678901", "12345678", "1234567", "12345678a", "123456789a", "1234567890a", "1a",
          "12a", "1234a", "-0123456789",
          // hexadecimal values and bounds
          "$7FFFFFFF", "$07FFFFFFF", "x007FFFFFFF", "-$07FFFFFFF", "-x007FFFFFFF", "-0x0007FFFFFFF",
          "$80000001", "$ffffffff", "$FFFFFFFF", "$Afffffff", "-$FFFFFFFF", "-$80000001",
          "-$80000000", "$80000000", "0xfF439EB2", "   -$EefaBCc", "  xE4", "   -xEe", "  $EA",
          "0XFF", "-0XFF", " X07", "-X07", "   +X07", "$0FFFFFFFF", "$000000000FFFFFFFF",
          "$00000000ffffffff", "$1FFFFFFFF", "$17FFFFFFF", "-0X1FFFFFFFF", "$2000000000000000",
          "$100000000", "$123456789", "$0123456789", "$12345678", "$1234567", "$1234567g",
          "$1234567:", "$12345678g", "$123456789g", "0x0FFFFFFF", "0x10000000", "$fFfFfFfF",
          // neighbours of the hexadecimal digits, after the prefix and after a digit
          "$/", "$:", "$@", "$G", "$W", "$[", "$`", "$g", "$z", "${", "$~", "$F/", "$F:", "$F@",
          "$FG", "$FW", "$F[", "$F`", "$Fg", "$Fz", "0xh", "xi", "xg", "XG", "$0G",
          // decimal digit neighbours
          "/", ":", "1/", "1:", "0:", "-:", "-/",
          // byte 7 lands on the NUL's value after subtracting 7
          "$1\x07", "$7FFFFFFF\x07", "1\x07", "0\x07", "\x07", "x\x07", "$\x07",
          // bytes from 128 up
          "\x80", "\xff", "\xb0", "\xf8", "\xd8", "1\x80", "$\x80", "$1\xff",
          "\xf0"
          "1",
          "-\xb0",
          "\xad"
          "1",
          "\xab"
          "1",
          "\xa4"
          "1",
          "0\xf8"
          "1",
          "0\xd8"
          "1"}) {
      // These views were made from plain literals, which end at their first NUL, so texts with a
      // NUL inside need the explicit lengths below. Some literals are split after a hexadecimal
      // escape because the escape would otherwise swallow the digit that follows.
      t.push_back(Text(chars));
    }
    // NULs inside the text: the first one ends it
    for (std::string_view chars : {std::string_view("0\0", 2),
                                   std::string_view("\0"
                                                    "0",
                                                    2),
                                   std::string_view("\0", 1), std::string_view("3210\0ABFG", 9),
                                   std::string_view("43210\0"
                                                    "12",
                                                    8),
                                   std::string_view("12\0"
                                                    "34",
                                                    5),
                                   std::string_view("123456789\0"
                                                    "5",
                                                    11),
                                   std::string_view("12345678\0"
                                                    "9",
                                                    10),
                                   std::string_view("1234\0"
                                                    "5678",
                                                    9),
                                   std::string_view("$1234567\0"
                                                    "8",
                                                    10),
                                   std::string_view("$\0"
                                                    "1",
                                                    3),
                                   std::string_view("-\0"
                                                    "1",
                                                    3),
                                   std::string_view(" \0"
                                                    "1",
                                                    3),
                                   std::string_view("2147483648\0", 11),
                                   std::string_view("214748364\0"
                                                    "8",
                                                    11)}) {
      // The literals are split after \0 where a digit follows, since "\034" would be a single
      // octal escape. A scan that ran on past the NUL would show: "214748364", NUL, "8" is the
      // valid 214748364, but with the 8 joined on it would be 2147483648, beyond the bound.
      t.push_back(Text(chars));
    }
    // Long runs of blanks and zeros make the text much longer than its number. Forty zeros before
    // 2147483647 give 50 characters but still a valid value, so leading zeros must not count
    // towards a digit limit.
    t.push_back(Text(Repeat(' ', 12) + "-10"));
    t.push_back(Text(Repeat(' ', 55) + "76543210"));
    t.push_back(Text(Repeat(' ', 55) + "$"));
    t.push_back(Text(Repeat('0', 40) + "2147483647"));
    // The magnitude 80000000 with a minus sign is the lowest 32-bit value, again behind forty
    // zeros.
    t.push_back(Text("-$" + Repeat('0', 40) + "80000000"));
    return t;
  }();
  return texts;
}

namespace {

// Draws from std::mt19937, whose sequence is fixed by the standard, so the set is the same on
// every build.
class TTextGenerator {
 public:
  // Builds a text from left to right in the order a number is written, then damages a third of
  // them. One text in ten is pure noise instead. Each part consumes draws, so adding, removing or
  // reordering one changes the texts that follow.
  AnsiString Next() {
    if (Below(10) == 0) return Noise();
    // Blanks come with a chance of one in four, and then 0 to 3 of them, so 3 texts in 16 of this
    // kind really start with one.
    std::string text = Repeat(' ', Below(4) == 0 ? Below(4) : 0);
    // Repeated choices act as weights: no sign in three of five cases, minus and plus in one each.
    text += Pick({"", "", "", "-", "+"});
    const bool hex = Below(5) < 2;
    if (hex) text += Pick({"$", "$", "x", "X", "0x", "0X"});
    text += Repeat('0', Below(4) == 0 ? Below(12) : 0);
    text += hex ? HexDigits() : DecimalDigits();
    if (Below(3) == 0) Mutate(text);
    return Text(text);
  }

 private:
  // Gives 0 to n - 1; n must not be 0. Plain modulo is used because the standard leaves the
  // algorithm of uniform_int_distribution to the library.
  uint32_t Below(uint32_t n) { return static_cast<uint32_t>(random_() % n); }

  std::string Pick(std::initializer_list<const char*> choices) {
    return *(choices.begin() + Below(static_cast<uint32_t>(choices.size())));
  }

  // A special byte: the characters that border digits, prefixes, signs and the NUL.
  char Special() {
    // The count must be given because the first byte is a NUL, and it has to grow with the list,
    // or added bytes would not be drawn.
    static constexpr std::string_view kBytes("\0 \t\x07+-$xX0/9:@AFGWZ[`afgz{\x80\xb0\xd0\xff", 30);
    return kBytes[Below(static_cast<uint32_t>(kBytes.size()))];
  }

  AnsiString Noise() {
    std::string text;
    // The length is drawn once, 0 to 6, so the empty text occurs too.
    for (uint32_t n = Below(7); n > 0; --n) text += Special();
    return Text(text);
  }

  // A magnitude near a bound or a tenth (sixteenth) of it, a power of the radix or one less,
  // or any 32-bit value.
  uint64_t Magnitude(uint64_t bound, uint64_t radix) {
    switch (Below(4)) {
      case 0:
        // Three below to three above: for the bound 2147483647 this gives 2147483644 to
        // 2147483650, on both sides of the limit.
        return bound - 3 + Below(7);
      case 1:
        // Here the next digit decides: 2147483647 / 10 = 214748364, so 214748361 to 214748367 come
        // out.
        return bound / radix - 3 + Below(7);
      case 2: {
        uint64_t value = 1;
        // At most 11 factors of 10 or 9 of 16, which stays far within 64 bits.
        for (uint32_t digits = Below(radix == 10 ? 12 : 10); digits > 0; --digits) value *= radix;
        // The value is at least 1, so taking one away cannot wrap. Three factors of 10 give 1000
        // or 999.
        return value - Below(2);
      }
      default:
        return random_();
    }
  }

  std::string DecimalDigits() {
    if (Below(8) == 0) return RandomDigits("0123456789", 1 + Below(13));
    // The limits of the negative and the positive side. The sign was drawn separately, so each
    // limit meets both signs.
    return std::to_string(Magnitude(Below(2) == 0 ? 2147483648u : 2147483647u, 10));
  }

  std::string HexDigits() {
    if (Below(8) == 0) return RandomDigits("0123456789abcdefABCDEF", 1 + Below(11));
    // The first value that needs more than 32 bits, and the first beyond the positive signed
    // range.
    const uint64_t bound = Below(2) == 0 ? 0x100000000u : 0x80000000u;
    // A 64-bit value has at most 16 hexadecimal digits, so they fit with their NUL.
    char digits[24];
    std::snprintf(digits, sizeof digits, Below(2) == 0 ? "%llx" : "%llX",
                  static_cast<unsigned long long>(Magnitude(bound, 16)));
    return digits;
  }

  std::string RandomDigits(std::string_view alphabet, uint32_t count) {
    std::string digits;
    for (; count > 0; --count) digits += alphabet[Below(static_cast<uint32_t>(alphabet.size()))];
    return digits;
  }

  // Replaces, inserts or appends one special byte, or cuts the text short.
  void Mutate(std::string& text) {
    // The + 1 lets the position be the end of the text as well. There an insertion appends, a cut
    // changes nothing, and a replacement has no byte to replace, hence the check in the first
    // case.
    const std::size_t at = Below(static_cast<uint32_t>(text.size() + 1));
    switch (Below(4)) {
      case 0:
        if (at < text.size()) text[at] = Special();
        break;
      case 1:
        text.insert(at, 1, Special());
        break;
      case 2:
        text += Special();
        break;
      default:
        text.resize(at);
        break;
    }
  }

  // A new seed replaces the whole random set.
  std::mt19937 random_{20240917u};
};

}  // namespace

const std::vector<AnsiString>& RandomTexts() {
  static const std::vector<AnsiString> texts = [] {
    // With six first copies this means 1.5 million comparisons with the reference.
    constexpr int kCount = 250000;
    TTextGenerator generator;
    std::vector<AnsiString> t;
    t.reserve(kCount);
    for (int i = 0; i < kCount; ++i) t.push_back(generator.Next());
    return t;
  }();
  return texts;
}

// Only EConvertError counts as an outcome; any other exception goes on to the test and fails it. A
// raised outcome always has the value 0, so two of them are equal when their messages are.
TOutcome OutcomeOf(TStrToInt32Function func, const char* chars, std::size_t length) {
  try {
    return TOutcome{false, func(chars, length), {}};
  } catch (const EConvertError& e) {
    return TOutcome{true, 0, e.Message()};
  }
}

TOutcome OutcomeOf(TStrToInt32Function func, const AnsiString& text) {
  return OutcomeOf(func, text.data(), text.length());
}

std::string Describe(const AnsiString& text) {
  // Keeps the null text apart from an empty one with storage, which is shown as "".
  if (text.data() == nullptr) return "(no storage)";
  std::string shown = "\"";
  for (unsigned char c : text.view()) {
    // The loop variable is unsigned, so bytes from 128 up do not turn negative and fall to the
    // escape branch. A backslash is escaped as well, as \x5C, so that it cannot be read as the
    // start of an escape.
    if (c >= 32 && c < 127 && c != '\\') {
      shown += static_cast<char>(c);
    } else {
      // An escape takes four characters and a NUL.
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
      shown += escaped;
    }
  }
  return shown + "\"";
}

std::string Describe(const TOutcome& outcome) {
  if (!outcome.Raised) return "value " + std::to_string(outcome.Value);
  // The message quotes the text, so it may hold unprintable bytes itself and goes through the same
  // escaping.
  return "EConvertError " + Describe(AnsiString(outcome.Message));
}
