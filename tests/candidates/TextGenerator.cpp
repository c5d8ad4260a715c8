/*
 * Produces an endless stream of test strings from one 64-bit state, mostly shaped like numbers:
 * blanks, sign, prefix, zeros, digits and a tail. Next picks the kind of text and a helper builds
 * it. Every random choice comes from Draw, which advances state_, so adding or removing a choice
 * anywhere shifts the texts that follow for the same seed.
 */
#include "tests/candidates/TextGenerator.h"

#include "tests/candidates/CandidateHarness.h"

using namespace std::string_view_literals;

namespace {

// The characters that matter to a conversion; a soup of them finds odd combinations.
constexpr std::string_view kSignificantCharacters = " +-$xX0123456789aAfFgG\0\t"sv;

// Magnitudes next to the limits of both radices and of the candidates' size tests.
constexpr uint64_t kLimits[] = {
    0x80000000,   // 2^31
    0x100000000,  // 2^32
    214748364,    // the largest decimal accumulator that takes another digit
    0x0FFFFFFF,   // the largest hexadecimal accumulator that takes another digit
    0x10000000,  1000000000, 10000000000,
};

}  // namespace

// The state steps by an odd constant, so it passes through all 2^64 values before repeating, and a
// zero seed works like any other. The shifts and multiplications scatter neighbouring states and
// rely on unsigned wrap-around.
uint64_t TTextGenerator::Draw() {
  // splitmix64
  uint64_t z = (state_ += 0x9E3779B97F4A7C15);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EB;
  return z ^ (z >> 31);
}

// The bound must not be zero, as it is the divisor.
uint64_t TTextGenerator::Below(uint64_t bound) {
  return Draw() % bound;
}

AnsiString TTextGenerator::Next() {
  if (OneIn(kLongTextPeriod)) return AnsiString(LongText());
  // Of the 16 slots, one gives an empty text, two a soup, two an altered table case and the other
  // eleven a number.
  switch (Below(16)) {
    case 0:
      return OneIn(2) ? AnsiString() : AnsiString::EmptyWithStorage();
    case 1:
    case 2:
      return AnsiString(SymbolSoup());
    case 3:
    case 4: {
      const std::vector<TCandidateCase>& cases = CandidateCases();
      std::string text = cases[Below(cases.size())].Text;
      Mutate(text);
      return AnsiString(text);
    }
    default: {
      std::string text = NumberText();
      if (OneIn(8)) Mutate(text);
      return AnsiString(text);
    }
  }
}

// Prefix must run before Digits, because it sets the radix that Digits writes in. The parts "  ",
// "-", "0x", "00", "7F" and an empty tail give "  -0x007F".
std::string TTextGenerator::NumberText() {
  bool hex = false;
  std::string text = Blanks();
  text += Sign();
  text += Prefix(hex);
  text += LeadingZeros();
  text += Digits(hex);
  text += Tail();
  return text;
}

std::string TTextGenerator::Blanks() {
  switch (Below(20)) {
    case 0:
    case 1:
    case 2:
    case 3:
      return std::string(1 + Below(3), ' ');
    case 4:
      return std::string(4 + Below(57), ' ');
    case 5: {
      std::string blanks(Below(3), ' ');
      blanks += static_cast<char>(Below(32));  // a control character, NUL included
      return blanks + std::string(Below(2), ' ');
    }
    default:
      return {};
  }
}

std::string TTextGenerator::Sign() {
  // The sv suffix keeps the NUL in the last entry; a plain C string would end before it.
  static constexpr std::string_view kOddSigns[] = {"--"sv, "+-"sv, "-+"sv, "++"sv,
                                                   "- "sv, "+ "sv, "-\0"sv};
  switch (Below(20)) {
    case 0:
    case 1:
    case 2:
    case 3:
      return "-";
    case 4:
    case 5:
      return "+";
    case 6:
    case 7:
      return std::string(kOddSigns[Below(std::size(kOddSigns))]);
    default:
      return {};
  }
}

std::string TTextGenerator::Prefix(bool& hex) {
  static constexpr std::string_view kPrefixes[] = {"$", "x", "X", "0x", "0X"};
  static constexpr std::string_view kOddPrefixes[] = {"0$"sv,   "00x"sv, "$$"sv,   "x$"sv, "$x"sv,
                                                      "0x0x"sv, "$ "sv,  "0x\0"sv, "-"sv};
  // Two of five numbers are hexadecimal. The flag stays set for an odd prefix too, so hexadecimal
  // digits may follow even a mere "-".
  hex = Below(5) < 2;
  if (!hex) return {};
  if (OneIn(10)) return std::string(kOddPrefixes[Below(std::size(kOddPrefixes))]);
  return std::string(kPrefixes[Below(std::size(kPrefixes))]);
}

std::string TTextGenerator::LeadingZeros() {
  // One text in 40 gets 26 to 200 zeros and four in 40 get 4 to 25; of the rest, a third get one
  // to three.
  switch (Below(40)) {
    case 0:
      return std::string(26 + Below(175), '0');
    case 1:
    case 2:
    case 3:
    case 4:
      return std::string(4 + Below(22), '0');
    default:
      return Below(3) == 0 ? std::string(1 + Below(3), '0') : std::string();
  }
}

std::string TTextGenerator::Digits(bool hex) {
  uint64_t magnitude = 0;
  switch (Below(8)) {
    case 0:
      magnitude = Below(21);
      break;
    case 1:
    case 2: {
      const uint64_t limit = kLimits[Below(std::size(kLimits))];
      // Lands within 12 of the limit on either side: 0x80000000 gives 2147483636 to 2147483660.
      // The smallest limit is far above 12, so the subtraction cannot wrap.
      magnitude = limit + Below(25) - 12;
      break;
    }
    case 3:
      magnitude = Draw() & 0xFFFFFFFF;
      break;
    case 4:
      // Shifting by 24 to 52 leaves at most 40 down to 12 bits, which varies the number of digits.
      magnitude = Draw() >> (24 + Below(29));
      break;
    case 5: {
      // A run of arbitrary digits of the radix, longer than any limit at times.
      std::string digits;
      const uint64_t count = 1 + Below(13);
      for (uint64_t i = 0; i < count; ++i) {
        digits += hex ? "0123456789abcdefABCDEF"[Below(22)] : static_cast<char>('0' + Below(10));
      }
      return digits;
    }
    case 6:
      return {};  // nothing after blanks, sign and prefix
    default:
      magnitude = Draw() >> (32 + Below(32));
      break;
  }
  if (!hex) return std::to_string(magnitude);
  std::string digits;
  // Testing at the end makes zero come out as "0". Digits emerge lowest first and go in at the
  // front, each with its own choice of letter case: 0x1F places F, then 1 before it.
  do {
    const int digit = static_cast<int>(magnitude & 15);
    digits.insert(digits.begin(), (OneIn(2) ? "0123456789ABCDEF" : "0123456789abcdef")[digit]);
    magnitude >>= 4;
  } while (magnitude != 0);
  return digits;
}

std::string TTextGenerator::Tail() {
  switch (Below(24)) {
    case 0:
    case 1: {
      // A NUL ends the number; what follows must not matter.
      std::string tail(1, '\0');
      const uint64_t count = Below(4);
      for (uint64_t i = 0; i < count; ++i) tail += OneIn(2) ? AnyByte() : '7';
      return tail;
    }
    case 2:
      return " ";
    case 3:
      return std::string(1, AnyByte());
    default:
      return {};
  }
}

std::string TTextGenerator::SymbolSoup() {
  std::string soup;
  const uint64_t length = 1 + Below(12);
  for (uint64_t i = 0; i < length; ++i) {
    soup += OneIn(5) ? AnyByte() : kSignificantCharacters[Below(kSignificantCharacters.size())];
  }
  return soup;
}

// The position may equal the length: an insertion then appends, while a replacement or removal
// does nothing. An empty text can therefore only grow or stay empty.
void TTextGenerator::Mutate(std::string& text) {
  const uint64_t operations = 1 + Below(2);
  for (uint64_t i = 0; i < operations; ++i) {
    const std::size_t at = Below(text.size() + 1);
    const char c =
        OneIn(2) ? AnyByte() : kSignificantCharacters[Below(kSignificantCharacters.size())];
    switch (Below(3)) {
      case 0:
        text.insert(at, 1, c);
        break;
      case 1:
        if (at < text.size()) text[at] = c;
        break;
      default:
        if (at < text.size()) text.erase(at, 1);
        break;
    }
  }
}

std::string TTextGenerator::LongText() {
  // Gives 70000 to 70099 characters, so the promised minimum length holds whatever is added around
  // the run.
  const std::size_t run = kLongTextLength + Below(100);
  switch (Below(5)) {
    case 0:
      return std::string(run, ' ') + NumberText();
    case 1:
      return Sign() + std::string(run, '0') + Digits(false);
    case 2:
      return Sign() + (OneIn(2) ? "$" : "0x") + std::string(run, '0') + Digits(true);
    case 3:
      return std::string(run, static_cast<char>('1' + Below(9)));  // far too many digits
    default:
      // A short number, then a NUL and a long stretch that must never be read.
      return NumberText() + '\0' + std::string(run, OneIn(2) ? '9' : AnyByte());
  }
}

uint64_t SeedFromName(std::string_view name) {
  uint64_t hash = 0xCBF29CE484222325;  // FNV-1a
  for (const char c : name) {
    // The cast makes bytes above 127 hash alike whether char is signed or not.
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001B3;
  }
  return hash;
}
