/*
 * Builds tables of magnitudes and sample texts at the edges of the number grammar, and draws
 * random texts from them. The tables are function-local statics, built on first use and then
 * unchanged, so the references and views handed out stay valid. Random texts are put together from
 * left to right, as blanks, sign, prefix, zeros and digits, then sometimes damaged. Each choice
 * takes its draws from one TTextDraws, so adding, dropping or reordering a draw changes what
 * follows in the text.
 */
#include "validation/ExtendedGrammar.h"

#include <algorithm>
#include <iterator>
#include <set>

using namespace std::string_view_literals;

namespace {

constexpr TMagnitude kTwoTo32 = TMagnitude{1} << 32;
constexpr TMagnitude kTwoTo63 = TMagnitude{1} << 63;
constexpr TMagnitude kTwoTo64 = TMagnitude{1} << 64;

// Appends each value once, in the order first met.
template <typename T>
class TUniqueList {
 public:
  void Add(T value) {
    // The insertion copies the value, which leaves it whole for the move into the list.
    if (seen_.insert(value).second) values_.push_back(std::move(value));
  }
  // Empties the list but not the set of values seen, so it must be the last call.
  std::vector<T> Take() { return std::move(values_); }

 private:
  std::set<T> seen_;
  std::vector<T> values_;
};

TMagnitude Power(TMagnitude base, int exponent) {
  TMagnitude result = 1;
  while (exponent-- > 0) result *= base;
  return result;
}

// c + delta for delta from -reach to reach, leaving out what would fall below zero.
template <typename TAdd>
void AddNeighbours(TMagnitude centre, int reach, TAdd add) {
  for (int delta = -reach; delta <= reach; ++delta) {
    // Magnitudes are unsigned: going below zero would wrap to a value near 2^128.
    if (delta < 0 && centre < static_cast<TMagnitude>(-delta)) continue;
    add(delta < 0 ? centre - static_cast<TMagnitude>(-delta)
                  : centre + static_cast<TMagnitude>(delta));
  }
}

// j * modulus + residue and j * modulus - residue for each multiple j: values that an accumulator
// wrapping at `modulus` takes for the residue, or for its negation.
template <typename TAdd>
void AddCongruent(TMagnitude modulus, std::span<const TMagnitude> multiples,
                  std::span<const TMagnitude> residues, TAdd add) {
  for (const TMagnitude multiple : multiples) {
    for (const TMagnitude residue : residues) {
      add(multiple * modulus + residue);
      // The strict comparison keeps out zero and wrapped differences. For modulus 2^32, multiple 1
      // and residue 7 the two values are 4294967303 and 4294967289.
      if (multiple * modulus > residue) add(multiple * modulus - residue);
    }
  }
}

// The largest multiple times 2^64 stays below 2^96, well within 128 bits.
constexpr TMagnitude kWrapMultiples[] = {1,  2,   3,   5,     10,    15,
                                         16, 255, 256, 65535, 65536, kTwoTo32 - 1};

constexpr std::string_view kTemplateTexts[] = {
    "  +0002147483647",
    " -02147483648",
    "-$0080000000",
    " +0x0FfFfFfFf",
    "X7FFFFFFF",
    "-0X80000001",
    "x0aBcDeF98",
    "   999999999",
    // -12, then ten nines after a NUL that must not be read.
    "-12\0"
    "9999999999"sv,
    "0x1",
    "-$10",
    "10",
    "0",
};

}  // namespace

std::string DecimalDigits(TMagnitude value) {
  // A 128-bit value has at most 39 decimal digits. They are written from the end backwards, and
  // the loop runs at least once so that zero gives "0".
  char digits[40];
  char* first = std::end(digits);
  do {
    *--first = static_cast<char>('0' + static_cast<int>(value % 10));
    value /= 10;
  } while (value != 0);
  return std::string(first, std::end(digits));
}

std::string HexDigits(TMagnitude value, TLetterCase letterCase) {
  static constexpr std::string_view kUpper = "0123456789ABCDEF";
  static constexpr std::string_view kLower = "0123456789abcdef";
  // 128 bits make at most 32 hexadecimal digits, so the largest value fills the buffer exactly.
  char digits[32];
  char* first = std::end(digits);
  do {
    *--first = kUpper[static_cast<std::size_t>(value & 15)];
    value >>= 4;
  } while (value != 0);
  bool lower = letterCase != TLetterCase::Upper;
  for (char* p = first; p != std::end(digits); ++p) {
    // Decimal digits are passed over without switching the case, so alternation counts letters
    // alone: 1A2BC becomes "1a2Bc".
    if (*p < 'A') continue;
    if (lower) *p = kLower[static_cast<std::size_t>(*p - 'A' + 10)];
    if (letterCase == TLetterCase::Alternating) lower = !lower;
  }
  return std::string(first, std::end(digits));
}

const std::vector<std::string>& DecimalMagnitudes() {
  static const std::vector<std::string> magnitudes = [] {
    TUniqueList<std::string> list;
    const auto add = [&list](TMagnitude value) { list.Add(DecimalDigits(value)); };
    for (std::size_t count = 1; count <= 40; ++count) {
      for (char lead = '1'; lead <= '9'; ++lead) {
        // Three digits led by 4 give 400 and 499. These are built as text because 40 digits can
        // exceed 128 bits; for one digit both are the same and the list keeps one.
        list.Add(lead + std::string(count - 1, '0'));
        list.Add(lead + std::string(count - 1, '9'));
      }
    }
    // 214748364 is the largest accumulator that takes one more digit within the positive range.
    for (const TMagnitude centre : {TMagnitude{214748364}, TMagnitude{2147483647},
                                    TMagnitude{2147483648}, kTwoTo32, kTwoTo63, kTwoTo64}) {
      // A reach of 12 gives 25 consecutive values, so every last digit occurs around each centre,
      // with a carry into the tens on the way.
      AddNeighbours(centre, 12, add);
    }
    constexpr TMagnitude kResidues[] = {0, 1, 2, 7, 10, 2147483647, 2147483648};
    AddCongruent(kTwoTo32, kWrapMultiples, kResidues, add);
    AddCongruent(kTwoTo64, kWrapMultiples, kResidues, add);
    return list.Take();
  }();
  return magnitudes;
}

const std::vector<TMagnitude>& HexMagnitudes() {
  static const std::vector<TMagnitude> magnitudes = [] {
    TUniqueList<TMagnitude> list;
    const auto add = [&list](TMagnitude value) { list.Add(value); };
    for (int count = 1; count <= 20; ++count) {
      const TMagnitude unit = Power(16, count - 1);
      for (TMagnitude lead = 1; lead <= 15; ++lead) {
        add(lead * unit);
        // For count 3 and lead 4 the pair is 400 and 4FF. The largest, for count 20 and lead 15,
        // is 2^80 - 1.
        add((lead + 1) * unit - 1);
      }
    }
    // Eight digits, by leading digit: from 8 up the pattern is negative before any sign.
    for (TMagnitude lead = 0; lead <= 15; ++lead) {
      // Lead 7 with the last pattern gives 7FFFFFFF, and lead 8 with the first gives 80000000.
      // Lead 0 gives shorter numbers, among them the table's only zero.
      for (const TMagnitude low : {0x0u, 0x1u, 0x7FFFFFFu, 0x8000000u, 0xFFFFFFEu, 0xFFFFFFFu}) {
        add((lead << 28) | low);
      }
    }
    // 0FFFFFFF is the largest value that takes one more hexadecimal digit within 32 bits:
    // appending F gives FFFFFFFF.
    for (const TMagnitude centre :
         {TMagnitude{0x0FFFFFFF}, TMagnitude{0x10000000}, TMagnitude{0x7FFFFFFF},
          TMagnitude{0x80000000}, TMagnitude{0xFFFFFFFF}, kTwoTo32, kTwoTo63, kTwoTo64}) {
      AddNeighbours(centre, 3, add);
    }
    constexpr TMagnitude kResidues[] = {0, 1, 0xF, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF};
    AddCongruent(kTwoTo32, kWrapMultiples, kResidues, add);
    AddCongruent(kTwoTo64, kWrapMultiples, kResidues, add);
    return list.Take();
  }();
  return magnitudes;
}

std::string_view LargestMagnitude(std::string_view sign, std::string_view prefix) {
  // Hexadecimal digits may fill all 32 bits whatever the sign; in decimal the negative range
  // reaches one further than the positive.
  if (!prefix.empty()) return "FFFFFFFF";
  return sign == "-" ? "2147483648" : "2147483647";
}

std::string_view SmallestTooLarge(std::string_view sign, std::string_view prefix) {
  // Must stay one above LargestMagnitude for the same arguments: 100000000 is FFFFFFFF plus one,
  // already a ninth digit.
  if (!prefix.empty()) return "100000000";
  return sign == "-" ? "2147483649" : "2147483648";
}

std::span<const std::string_view> TemplateTexts() {
  return kTemplateTexts;
}

namespace {

// Two leads, three signs and six prefixes make 36. This must match the nested loops in
// SkeletonTexts, which push these texts before the others.
constexpr std::size_t kStateSkeletons = 2 * std::size(kSigns) * std::size(kPrefixes);

}  // namespace

std::span<const std::string_view> StateSkeletons() {
  return SkeletonTexts().first(kStateSkeletons);
}

std::span<const std::string_view> SkeletonTexts() {
  static const std::vector<std::string> texts = [] {
    std::vector<std::string> skeletons;
    for (const std::string_view lead : {""sv, " "sv}) {
      for (const std::string_view sign : kSigns) {
        for (const std::string_view prefix : kPrefixes) {
          skeletons.push_back(std::string(lead).append(sign).append(prefix).append("7"));
        }
      }
    }
    const auto run = [](std::size_t length, char c) { return std::string(length, c); };
    // Runs of 8, 16 and 24 are whole 8-byte words, while 9 and 17 go one byte past, so what
    // follows a run starts at differing offsets within a word.
    skeletons.push_back(run(17, ' ') + "-0x" + run(17, '0') + "7fFfFfFf");
    skeletons.push_back(run(17, ' ') + "+" + run(17, '0') + "2147483647");
    skeletons.push_back(run(9, ' ') + "-" + run(9, '0') + "2147483648");
    skeletons.push_back(run(8, ' ') + "$" + run(8, '0') + "80000000");
    skeletons.push_back("X" + run(24, '0') + "FFFFFFFF");
    skeletons.push_back(run(24, '0') + "1234567890");
    skeletons.push_back(run(16, ' ') + "12");
    return skeletons;
  }();
  // The views point into the strings of the static above, so that vector must be complete first
  // and must never change.
  static const std::vector<std::string_view> views(texts.begin(), texts.end());
  return views;
}

namespace {

// SplitMix64's output function.
uint64_t Mix(uint64_t z) {
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
  return z ^ (z >> 31);
}

// Being odd, this step takes the 64-bit state through all its values before one repeats.
constexpr uint64_t kGoldenGamma = 0x9E3779B97F4A7C15u;

}  // namespace

// The index is mixed before it meets the seed, so neighbouring indices start from unrelated states
// rather than adjacent ones. For one seed, no two indices share a starting state.
TTextDraws::TTextDraws(uint64_t seed, uint64_t index)
    : state_(Mix(seed ^ Mix(index + kGoldenGamma))) {}

uint64_t TTextDraws::Next() {
  state_ += kGoldenGamma;
  return Mix(state_);
}

uint64_t TTextDraws::Below(uint64_t bound) {
  // Takes exactly one draw whatever the bound; a bound of zero would divide by zero.
  return Next() % bound;
}

namespace {

// No class may be empty, since its size becomes a bound for Below. The NUL needs the sv suffix: as
// a plain literal it would make an empty view.
constexpr std::string_view kByteClasses[] = {
    "\0"sv,
    " ",
    "\t\n\v\f\r\x01\x1f",
    "+-",
    "$xX",
    "0123456789",
    "abcdefABCDEF",
    "gGhHoObBzZ",
    "!\"#%&'()*,./:;<=>?@[\\]^_`{|}~",
    "\x7f",
    // Bytes from 128 up, among them the blank, signs, "$", "x", "X", digits and letters with bit 7
    // set, which a 7-bit mask or a signed comparison would take for their plain forms.
    "\x80\xa0\xab\xad\xa4\xf8\xd8\xb0\xb1\xb9\xc1\xe6\xff",
};

// The run lengths up to 4097; each longer one costs as much to check as a thousand short texts.
constexpr std::size_t kShortRunClasses = static_cast<std::size_t>(
    std::ranges::count_if(kRunLengths, [](std::size_t length) { return length <= 4097; }));

std::size_t DrawRunLength(TTextDraws& draws) {
  // Seven draws in eight give a length from 0 to 11.
  if (!draws.OneIn(8)) return draws.Below(12);
  // The short classes are a count used as an index limit, which works because kRunLengths is in
  // ascending order. Lengths above 4097 come up about once in 1700 calls.
  const std::size_t classes = draws.OneIn(32) ? std::size(kRunLengths) : kShortRunClasses;
  return kRunLengths[draws.Below(classes)];
}

// A magnitude from the table, or one of its neighbours at a random distance.
TMagnitude NearHexMagnitude(TTextDraws& draws) {
  const std::vector<TMagnitude>& table = HexMagnitudes();
  TMagnitude value = table[draws.Below(table.size())];
  if (draws.OneIn(2)) {
    // The width in bits is drawn first, from 0 to 32, then a distance below that power of two, so
    // small distances come up as often as large ones.
    const TMagnitude offset = draws.Below(uint64_t{1} << draws.Below(33));
    // A subtraction that would fall below zero becomes an addition.
    value = draws.OneIn(2) && value >= offset ? value - offset : value + offset;
  }
  return value;
}

TMagnitude WrappedValue(TTextDraws& draws) {
  const TMagnitude modulus = draws.OneIn(2) ? kTwoTo32 : kTwoTo64;
  const TMagnitude residue = draws.OneIn(2) ? draws.Below(16) : draws.Next() & 0xFFFFFFFFu;
  // The factor is at least 1, so the value is never below 2^32 and is out of range in either
  // radix. Factor 3, modulus 2^32 and residue 7 give 12884901895, which a 32-bit accumulator sees
  // as 7.
  return (1 + TMagnitude{draws.Below(1u << 16)}) * modulus + residue;
}

// Each letter of the digits in a random case.
void ScrambleCase(TTextDraws& draws, std::string& digits) {
  for (char& c : digits) {
    // The digits must come in upper case: a lower-case letter would pass the test too and be
    // shifted out of the alphabet.
    if (c >= 'A' && draws.OneIn(2)) c = static_cast<char>(c + ('a' - 'A'));
  }
}

// n random digits of the radix, the first not zero.
std::string RandomDigits(TTextDraws& draws, std::size_t count, bool hex) {
  static constexpr std::string_view kDigits = "0123456789ABCDEF";
  const uint64_t radix = hex ? 16 : 10;
  std::string digits;
  // A nonzero first digit makes count the true number of significant digits.
  for (std::size_t i = 0; i < count; ++i)
    digits += kDigits[i == 0 ? 1 + draws.Below(radix - 1) : draws.Below(radix)];
  return digits;
}

std::string DrawHexDigits(TTextDraws& draws) {
  std::string digits;
  switch (draws.Below(4)) {
    case 0:
      digits = HexDigits(NearHexMagnitude(draws), TLetterCase::Upper);
      break;
    case 1:
      // Half of these have 7 to 10 digits, around the limit of eight; the others have 1 to 20.
      digits = RandomDigits(draws, draws.OneIn(2) ? 7 + draws.Below(4) : 1 + draws.Below(20), true);
      break;
    case 2:
      digits = HexDigits(WrappedValue(draws), TLetterCase::Upper);
      break;
    default:
      digits = HexDigits(draws.Next() & 0xFFFFFFFFu, TLetterCase::Upper);
      break;
  }
  ScrambleCase(draws, digits);
  return digits;
}

std::string DrawDecimalDigits(TTextDraws& draws) {
  switch (draws.Below(4)) {
    case 0: {
      const std::vector<std::string>& table = DecimalMagnitudes();
      return table[draws.Below(table.size())];
    }
    case 1: {
      // Around the bounds: 2^31 plus or minus a random distance.
      const TMagnitude offset = draws.Below(uint64_t{1} << draws.Below(32));
      const TMagnitude centre = draws.OneIn(2) ? 2147483648u : kTwoTo32;
      return DecimalDigits(draws.OneIn(2) ? centre - offset : centre + offset);
    }
    case 2:
      // Half of these have 9 to 11 digits, around the ten of the decimal bounds.
      return RandomDigits(draws, draws.OneIn(2) ? 9 + draws.Below(3) : 1 + draws.Below(25), false);
    default:
      return DecimalDigits(WrappedValue(draws));
  }
}

// One byte inserted, replaced or removed at a random position.
void Mutate(TTextDraws& draws, std::string& text) {
  const std::size_t position = draws.Below(text.size() + 1);
  // At the end of the text there is no byte to replace or remove, so insertion is the one choice.
  // This also covers an empty text.
  const uint64_t operation = position == text.size() ? 0 : draws.Below(3);
  if (operation == 0) {
    text.insert(text.begin() + static_cast<std::ptrdiff_t>(position), DrawClassedByte(draws));
  } else if (operation == 1) {
    text[position] = DrawClassedByte(draws);
  } else {
    text.erase(position, 1);
  }
}

}  // namespace

char DrawClassedByte(TTextDraws& draws) {
  if (draws.OneIn(12)) return static_cast<char>(draws.Below(256));
  // Drawing the class before the byte makes a lone NUL or blank as likely as the whole punctuation
  // class.
  const std::string_view byteClass = kByteClasses[draws.Below(std::size(kByteClasses))];
  return byteClass[draws.Below(byteClass.size())];
}

void DrawBoundaryText(TTextDraws& draws, std::string& text) {
  text.clear();
  if (draws.OneIn(3)) text.append(DrawRunLength(draws), ' ');
  text += kSigns[draws.Below(std::size(kSigns))];
  const bool hex = draws.OneIn(2);
  if (hex) text += kHexPrefixes[draws.Below(std::size(kHexPrefixes))];
  // These zeros come after the prefix and add length without changing the value, so a long text
  // can still be in range.
  if (draws.OneIn(3)) text.append(DrawRunLength(draws), '0');
  text += hex ? DrawHexDigits(draws) : DrawDecimalDigits(draws);
  if (draws.OneIn(4)) {
    // Each mutation works on the result of the one before, so a later one may undo an earlier one,
    // and the text may end up valid or not.
    for (uint64_t n = 1 + draws.Below(3); n > 0; --n) Mutate(draws, text);
  }
  if (draws.OneIn(10)) {
    // From here the text can hold bytes after a NUL, so its length must be taken from the string
    // and not by searching for a terminator.
    text += '\0';
    for (uint64_t n = draws.Below(4); n > 0; --n) text += DrawClassedByte(draws);
  } else if (draws.OneIn(12)) {
    text += DrawClassedByte(draws);
  }
}
