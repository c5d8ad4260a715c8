#include "validation/ExtendedTests.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <vector>

#include "validation/ExtendedGrammar.h"

namespace {

// The digits of an index in a mixed radix; the first digit taken varies fastest.
class TIndexDigits {
 public:
  explicit TIndexDigits(uint64_t index) : rest_(index) {}
  std::size_t Take(std::size_t radix) {
    const uint64_t digit = rest_ % radix;
    rest_ /= radix;
    return static_cast<std::size_t>(digit);
  }

 private:
  uint64_t rest_;
};

class TNumberedTest : public TExtendedTest {
 public:
  TNumberedTest(int number, uint64_t count) : number_(number), count_(count) {}
  int Number() const final { return number_; }
  uint64_t Count() const final { return count_; }

 private:
  int number_;
  uint64_t count_;
};

constexpr std::size_t kRunCount = std::size(kRunLengths);
constexpr std::size_t kSignCount = std::size(kSigns);
constexpr std::size_t kPrefixCount = std::size(kPrefixes);

// A run of blanks of every length class at each of the four places where the grammar could be
// thought to allow one (before the sign, after it, after the prefix, after the digits), with each
// sign and prefix, before the digits "12" or none. The run length varies slowest.
class TBlankRuns final : public TNumberedTest {
 public:
  explicit TBlankRuns(int number)
      : TNumberedTest(number,
                      kPlaces * kSignCount * kPrefixCount * std::size(kDigits) * kRunCount) {}

  void Text(uint64_t index, std::string& text) const override {
    TIndexDigits digits(index);
    const std::size_t place = digits.Take(kPlaces);
    const std::string_view sign = kSigns[digits.Take(kSignCount)];
    const std::string_view prefix = kPrefixes[digits.Take(kPrefixCount)];
    const std::string_view number = kDigits[digits.Take(std::size(kDigits))];
    const std::size_t run = kRunLengths[digits.Take(kRunCount)];
    text.clear();
    const auto blanksAt = [&](std::size_t here) {
      if (here == place) text.append(run, ' ');
    };
    blanksAt(0);
    text += sign;
    blanksAt(1);
    text += prefix;
    blanksAt(2);
    text += number;
    blanksAt(3);
  }

 private:
  static constexpr std::size_t kPlaces = 4;
  static constexpr std::string_view kDigits[] = {"12", ""};
};

// Every text of up to five characters made of the characters the grammar gives a meaning to:
// blank, both signs, the prefix characters in both cases, zero, a digit of both radices and a
// hexadecimal letter in both cases. Signs, prefixes and zeros meet here in every order.
class TShortTexts final : public TNumberedTest {
 public:
  explicit TShortTexts(int number) : TNumberedTest(number, TotalCount()) {}

  void Text(uint64_t index, std::string& text) const override {
    std::size_t length = 0;
    uint64_t ofLength = 1;
    while (index >= ofLength) {
      index -= ofLength;
      ofLength *= kAlphabet.size();
      ++length;
    }
    text.assign(length, ' ');
    TIndexDigits digits(index);
    for (char& c : text) c = kAlphabet[digits.Take(kAlphabet.size())];
  }

 private:
  static constexpr std::string_view kAlphabet = " +-$xX01fF";
  static constexpr std::size_t kLongest = 5;

  static uint64_t TotalCount() {
    uint64_t total = 0, ofLength = 1;
    for (std::size_t length = 0; length <= kLongest; ++length, ofLength *= kAlphabet.size()) {
      total += ofLength;
    }
    return total;
  }
};

// Runs of zeros of every length class, with each sign and prefix: before significant digits that
// stand at, inside and outside the bounds (and at the hexadecimal wrap, in both cases), after a
// "1", and runs of the radix's largest digit.
class TZeroRuns final : public TNumberedTest {
 public:
  explicit TZeroRuns(int number)
      : TNumberedTest(number, kSignCount * kPrefixCount * kShapes * kRunCount) {}

  void Text(uint64_t index, std::string& text) const override {
    TIndexDigits digits(index);
    const std::string_view sign = kSigns[digits.Take(kSignCount)];
    const std::string_view prefix = kPrefixes[digits.Take(kPrefixCount)];
    const std::size_t shape = digits.Take(kShapes);
    const std::size_t run = kRunLengths[digits.Take(kRunCount)];
    const bool hex = !prefix.empty();
    text.assign(sign).append(prefix);
    if (shape < kAfterZeros) {
      text.append(run, '0').append(hex ? kHexAfterZeros[shape] : kDecimalAfterZeros[shape]);
    } else if (shape == kAfterZeros) {
      text.append("1").append(run, '0');
    } else {
      text.append(run, hex ? 'F' : '9');
    }
  }

 private:
  static constexpr std::string_view kDecimalAfterZeros[] = {
      "", "1", "2147483647", "2147483648", "2147483649", "4294967297"};
  static constexpr std::string_view kHexAfterZeros[] = {"",         "1",        "80000000",
                                                        "ffffffff", "FFFFFFFF", "100000000"};
  static constexpr std::size_t kAfterZeros = std::size(kDecimalAfterZeros);
  static_assert(std::size(kHexAfterZeros) == kAfterZeros);
  static constexpr std::size_t kShapes = kAfterZeros + 2;
};

// Each sign before each decimal magnitude of the table: every digit count to 40, the bounds and
// their neighbours, values congruent to small ones modulo 2^32 and 2^64.
class TDecimalMagnitudes final : public TNumberedTest {
 public:
  explicit TDecimalMagnitudes(int number)
      : TNumberedTest(number, kSignCount * DecimalMagnitudes().size()) {}

  void Text(uint64_t index, std::string& text) const override {
    TIndexDigits digits(index);
    const std::string_view sign = kSigns[digits.Take(kSignCount)];
    text.assign(sign).append(DecimalMagnitudes()[digits.Take(DecimalMagnitudes().size())]);
  }
};

// Each sign and hexadecimal prefix before each hexadecimal magnitude of the table, its letters in
// upper, lower and alternating case: every digit count to 20, every eight-digit pattern class
// (the wrap from 80000000 up), the bounds, values congruent to small ones modulo 2^32 and 2^64.
class THexMagnitudes final : public TNumberedTest {
 public:
  explicit THexMagnitudes(int number)
      : TNumberedTest(number, kSignCount * std::size(kHexPrefixes) * std::size(kLetterCases) *
                                  HexMagnitudes().size()) {}

  void Text(uint64_t index, std::string& text) const override {
    TIndexDigits digits(index);
    const std::string_view sign = kSigns[digits.Take(kSignCount)];
    const std::string_view prefix = kHexPrefixes[digits.Take(std::size(kHexPrefixes))];
    const TLetterCase letterCase = kLetterCases[digits.Take(std::size(kLetterCases))];
    const TMagnitude magnitude = HexMagnitudes()[digits.Take(HexMagnitudes().size())];
    text.assign(sign).append(prefix).append(HexDigits(magnitude, letterCase));
  }
};

// Tests over the template texts, several texts per position of each: the positions of all the
// templates are numbered one after another.
class TTemplateTest : public TNumberedTest {
 protected:
  // `extraPositions`: how many positions a template has beyond its characters; `perPosition`: how
  // many texts each position gives.
  TTemplateTest(int number, std::size_t extraPositions, std::size_t perPosition)
      : TNumberedTest(number, PositionCount(extraPositions) * perPosition),
        perPosition_(perPosition) {
    uint64_t first = 0;
    for (const std::string_view text : TemplateTexts()) {
      firstPosition_.push_back(first);
      first += text.size() + extraPositions;
    }
  }

  struct TPlace {
    std::string_view Template;
    std::size_t Position;
    std::size_t Variant;  // 0 to perPosition - 1
  };

  TPlace PlaceOf(uint64_t index) const {
    const uint64_t position = index / perPosition_;
    const auto next = std::upper_bound(firstPosition_.begin(), firstPosition_.end(), position);
    const std::size_t which = static_cast<std::size_t>(next - firstPosition_.begin()) - 1;
    return {TemplateTexts()[which], static_cast<std::size_t>(position - firstPosition_[which]),
            static_cast<std::size_t>(index % perPosition_)};
  }

 private:
  static uint64_t PositionCount(std::size_t extraPositions) {
    uint64_t count = 0;
    for (const std::string_view text : TemplateTexts()) count += text.size() + extraPositions;
    return count;
  }

  std::size_t perPosition_;
  std::vector<uint64_t> firstPosition_;
};

// Every byte, NUL and bytes from 128 up included, inserted at every position of every template:
// before, inside and after each blank run, sign, prefix, zero run and digit run.
class TInsertedBytes final : public TTemplateTest {
 public:
  explicit TInsertedBytes(int number) : TTemplateTest(number, 1, 256) {}

  void Text(uint64_t index, std::string& text) const override {
    const TPlace place = PlaceOf(index);
    text.assign(place.Template).insert(place.Position, 1, static_cast<char>(place.Variant));
  }
};

// Every byte in place of every character of every template.
class TReplacedBytes final : public TTemplateTest {
 public:
  explicit TReplacedBytes(int number) : TTemplateTest(number, 0, 256) {}

  void Text(uint64_t index, std::string& text) const override {
    const TPlace place = PlaceOf(index);
    text.assign(place.Template);
    text[place.Position] = static_cast<char>(place.Variant);
  }
};

// Every template cut short at every position (a lone sign, a lone prefix, blanks only, a number
// cut inside its digits), then nothing more, or a NUL and characters that must not be looked at.
class TCutTexts final : public TTemplateTest {
 public:
  explicit TCutTexts(int number) : TTemplateTest(number, 1, std::size(kEndings)) {}

  void Text(uint64_t index, std::string& text) const override {
    const TPlace place = PlaceOf(index);
    text.assign(place.Template.substr(0, place.Position)).append(kEndings[place.Variant]);
  }

 private:
  static constexpr std::string_view kEndings[] = {{"", 0},
                                                  {"\0", 1},
                                                  {"\0"
                                                   "9",
                                                   2},
                                                  {"\0"
                                                   "-x",
                                                   3},
                                                  {"\0\0"
                                                   "1",
                                                   3}};
};

// Random texts of the grammar's parts weighted toward the boundaries, from a fixed seed, so that
// every run checks the same texts.
class TRandomBoundaryTexts final : public TNumberedTest {
 public:
  explicit TRandomBoundaryTexts(int number) : TNumberedTest(number, kTexts) {}

  void Text(uint64_t index, std::string& text) const override {
    TTextDraws draws(kSeed, index);
    DrawBoundaryText(draws, text);
  }

 private:
  static constexpr uint64_t kSeed = 0x5374724932u;
  static constexpr uint64_t kTexts = 300000;
};

}  // namespace

std::span<const TExtendedTest* const> ExtendedTests() {
  static const TBlankRuns blankRuns(44);
  static const TShortTexts shortTexts(45);
  static const TZeroRuns zeroRuns(46);
  static const TDecimalMagnitudes decimalMagnitudes(47);
  static const THexMagnitudes hexMagnitudes(48);
  static const TInsertedBytes insertedBytes(49);
  static const TReplacedBytes replacedBytes(50);
  static const TCutTexts cutTexts(51);
  static const TRandomBoundaryTexts randomTexts(52);
  static const std::array<const TExtendedTest*, 9> tests = {
      &blankRuns,     &shortTexts,    &zeroRuns, &decimalMagnitudes, &hexMagnitudes,
      &insertedBytes, &replacedBytes, &cutTexts, &randomTexts};
  return tests;
}
