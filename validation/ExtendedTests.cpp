#include "validation/ExtendedTests.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>
#include <new>
#include <vector>

#include "validation/ExtendedGrammar.h"

using namespace std::string_view_literals;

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

// Tests over a list of templates, several texts per position of each: the positions of all the
// templates are numbered one after another.
class TTemplateTest : public TNumberedTest {
 protected:
  // `extraPositions`: how many positions a template has beyond its characters; `perPosition`: how
  // many texts each position gives.
  TTemplateTest(int number, std::span<const std::string_view> templates, std::size_t extraPositions,
                std::size_t perPosition)
      : TNumberedTest(number, PositionCount(templates, extraPositions) * perPosition),
        templates_(templates),
        perPosition_(perPosition) {
    uint64_t first = 0;
    for (const std::string_view text : templates_) {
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
    return {templates_[which], static_cast<std::size_t>(position - firstPosition_[which]),
            static_cast<std::size_t>(index % perPosition_)};
  }

 private:
  static uint64_t PositionCount(std::span<const std::string_view> templates,
                                std::size_t extraPositions) {
    uint64_t count = 0;
    for (const std::string_view text : templates) count += text.size() + extraPositions;
    return count;
  }

  std::span<const std::string_view> templates_;
  std::size_t perPosition_;
  std::vector<uint64_t> firstPosition_;
};

// Every byte, NUL and bytes from 128 up included, inserted at every position of every template:
// before, inside and after each blank run, sign, prefix, zero run and digit run.
class TInsertedBytes final : public TTemplateTest {
 public:
  TInsertedBytes(int number, std::span<const std::string_view> templates)
      : TTemplateTest(number, templates, 1, 256) {}

  void Text(uint64_t index, std::string& text) const override {
    const TPlace place = PlaceOf(index);
    text.assign(place.Template).insert(place.Position, 1, static_cast<char>(place.Variant));
  }
};

// Every byte in place of every character of every template.
class TReplacedBytes final : public TTemplateTest {
 public:
  TReplacedBytes(int number, std::span<const std::string_view> templates)
      : TTemplateTest(number, templates, 0, 256) {}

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
  explicit TCutTexts(int number) : TTemplateTest(number, TemplateTexts(), 1, std::size(kEndings)) {}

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

// The whole cross product of the grammar's parts, each in a few classes: blank runs of every
// length to 9 and past one and two 64-bit words, each sign and prefix, zero runs likewise, digits
// at and around every bound of the radix (and 2^32, 2^64), and what may follow them: nothing, a
// blank, a NUL with or without characters after it, a character just outside the digits, a byte
// from 128 up. Every pair and triple of the parts meets here, a bound after blanks and a sign as
// much as a trailing NUL after zeros and a prefix.
class TComposedTexts final : public TNumberedTest {
 public:
  explicit TComposedTexts(int number)
      : TNumberedTest(number, std::size(kTails) * kDigitClasses * std::size(kZeros) * kPrefixCount *
                                  kSignCount * std::size(kBlanks)) {}

  void Text(uint64_t index, std::string& text) const override {
    TIndexDigits digits(index);
    const std::string_view tail = kTails[digits.Take(std::size(kTails))];
    const std::size_t digitClass = digits.Take(kDigitClasses);
    const std::size_t zeros = kZeros[digits.Take(std::size(kZeros))];
    const std::string_view prefix = kPrefixes[digits.Take(kPrefixCount)];
    const std::string_view sign = kSigns[digits.Take(kSignCount)];
    const std::size_t blanks = kBlanks[digits.Take(std::size(kBlanks))];
    text.assign(blanks, ' ').append(sign).append(prefix).append(zeros, '0');
    text.append(prefix.empty() ? kDecimalDigits[digitClass] : kHexDigits[digitClass]).append(tail);
  }

 private:
  static constexpr std::size_t kBlanks[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 16, 17, 256};
  static constexpr std::size_t kZeros[] = {0, 1, 2, 3, 7, 8, 9, 16, 17};
  static constexpr std::string_view kDecimalDigits[] = {
      "0", "1", "7", "10", "214748364", "999999999", "2147483646", "2147483647", "2147483648",
      "2147483649", "4294967295", "4294967296", "4294967297", "9999999999",
      // 2^32 + 2^31, 2^64 + 1 and 2^64 + 2^31: the negative bound modulo 2^32, one and the
      // negative bound modulo 2^64.
      "6442450944", "18446744073709551617", "18446744075857035264"};
  static constexpr std::string_view kHexDigits[] = {
      "0", "1", "f", "A", "FFFFFFF", "10000000", "7fffffff", "7FFFFFFF", "80000000", "80000001",
      "fFfFfFfF", "FFFFFFFF", "100000000", "FFFFFFFFF",
      // 2^32 + 2^31, 2^64 + 1 and 2^96 + 2^31.
      "180000000", "10000000000000001", "1000000000000000080000000"};
  static constexpr std::size_t kDigitClasses = std::size(kDecimalDigits);
  static_assert(std::size(kHexDigits) == kDigitClasses);
  // "\0007" is a NUL followed by "7".
  static constexpr std::string_view kTails[] = {""sv,  " "sv, "\0"sv,  "\0007"sv,
                                                ":"sv, "G"sv, "\xB7"sv};
};

// Runs of every length from 0 to 80 and around 128 to 1024, each sign and prefix: blanks before a
// number, zeros before the largest magnitude allowed and the smallest too large, and each leading
// digit (of either radix, letters in both cases) followed by a run of zeros or by a run of itself.
// Every residue of a run's length modulo a word of 8 or 16 bytes meets each part, and the long runs
// of significant digits reach past every power of the radix that wraps a 32- or 64-bit accumulator
// or power.
class TEveryRunLength final : public TNumberedTest {
 public:
  explicit TEveryRunLength(int number)
      : TNumberedTest(number, kShapes * kSignCount * kPrefixCount * kRuns) {}

  void Text(uint64_t index, std::string& text) const override {
    TIndexDigits digits(index);
    const std::size_t shape = digits.Take(kShapes);
    const std::string_view sign = kSigns[digits.Take(kSignCount)];
    const std::string_view prefix = kPrefixes[digits.Take(kPrefixCount)];
    const std::size_t runClass = digits.Take(kRuns);
    const std::size_t run = runClass <= kLongest ? runClass : kLongRuns[runClass - kLongest - 1];
    if (shape == kBlanksFirst) {
      text.assign(run, ' ').append(sign).append(prefix).append("12");
      return;
    }
    text.assign(sign).append(prefix);
    if (shape == kZerosBeforeLargest) {
      text.append(run, '0').append(LargestMagnitude(sign, prefix));
    } else if (shape == kZerosBeforeTooLarge) {
      text.append(run, '0').append(SmallestTooLarge(sign, prefix));
    } else {
      const std::size_t lead = (shape - kLeadShapes) / 2;
      const char c = kLeads[lead];
      text.append(1, c).append(run, (shape - kLeadShapes) % 2 == 0 ? '0' : c);
    }
  }

 private:
  static constexpr std::size_t kLongest = 80;
  // And around the lengths where an 8-bit counter wraps or a 7-, 9- or 10-bit one would.
  static constexpr std::size_t kLongRuns[] = {127, 128, 129, 254,  255,  256, 257,
                                              511, 512, 513, 1023, 1024, 1025};
  static constexpr std::size_t kRuns = kLongest + 1 + std::size(kLongRuns);
  static constexpr std::string_view kLeads = "123456789abcdefABCDEF";
  static constexpr std::size_t kBlanksFirst = 0;
  static constexpr std::size_t kZerosBeforeLargest = 1;
  static constexpr std::size_t kZerosBeforeTooLarge = 2;
  static constexpr std::size_t kLeadShapes = 3;
  static constexpr std::size_t kShapes = kLeadShapes + 2 * kLeads.size();
};

// Two bytes, each of every class a scanner tells apart, put in at every pair of positions of every
// state skeleton: faults that need two things out of place at once (a NUL after a blank after the
// sign, a tab before a blank, a sign after the prefix and a NUL after it).
class TTwoBytesInSkeletons final : public TNumberedTest {
 public:
  explicit TTwoBytesInSkeletons(int number)
      : TNumberedTest(number, Places().size() * kBytes.size() * kBytes.size()) {}

  void Text(uint64_t index, std::string& text) const override {
    TIndexDigits digits(index);
    const char first = kBytes[digits.Take(kBytes.size())];
    const char second = kBytes[digits.Take(kBytes.size())];
    const TPlaces& places =
        Places()[static_cast<std::size_t>(index / kBytes.size() / kBytes.size())];
    text.assign(StateSkeletons()[places.Skeleton]);
    text.insert(places.Second, 1, second).insert(places.First, 1, first);
  }

 private:
  // NUL, blank and the other control characters, signs, prefix characters, digits at the ends of
  // the range and just outside it, letters at the ends of the hexadecimal range and just outside
  // it, DEL and bytes from 128 up (the blank, "0" and "$" with bit 7 set among them).
  static constexpr char kByteChars[] =
      "\0 \t\n\v\f\r\x01+-$xX079/:aAfF@G`g\x7f\x80\xa0\xa4\xb0\xff";
  static constexpr std::string_view kBytes{kByteChars, sizeof kByteChars - 1};

  struct TPlaces {
    std::size_t Skeleton;
    std::size_t First;   // where the first byte goes, in the text with the second already in
    std::size_t Second;  // where the second byte goes, in the skeleton
  };

  static const std::vector<TPlaces>& Places() {
    static const std::vector<TPlaces> places = [] {
      std::vector<TPlaces> all;
      for (std::size_t skeleton = 0; skeleton < StateSkeletons().size(); ++skeleton) {
        const std::size_t size = StateSkeletons()[skeleton].size();
        for (std::size_t second = 0; second <= size; ++second) {
          for (std::size_t first = 0; first <= second; ++first) {
            all.push_back({skeleton, first, second});
          }
        }
      }
      return all;
    }();
    return places;
  }
};

// Every feature of the grammar at every position from 0 to 300 and on both sides of the powers of
// two where block-wise code has its seams: a sign, each prefix, the first significant digit of
// each radix (a small one and the largest allowed), a stray byte after zeros or blanks, and a NUL
// after zeros or after a digit and zeros. The position varies slowest.
class TFeaturePositions final : public TNumberedTest {
 public:
  explicit TFeaturePositions(int number) : TNumberedTest(number, Positions().size() * kFeatures) {}

  void Text(uint64_t index, std::string& text) const override {
    const std::size_t position = Positions()[static_cast<std::size_t>(index / kFeatures)];
    const std::size_t feature = static_cast<std::size_t>(index % kFeatures);
    if (feature < kSignFeatures) {
      text.assign(position, ' ').append(feature == 0 ? "-7" : feature == 1 ? "+7" : "-2147483648");
    } else if (feature < kPrefixEnd) {
      text.assign(position, ' ').append(kHexPrefixes[feature - kSignFeatures]).append("7F");
    } else if (feature < kDigitEnd) {
      const std::size_t shape = feature - kPrefixEnd;
      const std::string_view prefix = kDigitPrefixes[shape / 2];
      const bool largest = shape % 2 == 1;
      text.assign(prefix).append(position - std::min(position, prefix.size()), '0');
      text.append(largest ? LargestMagnitude("", prefix) : "7");
    } else if (feature < kStrayEnd) {
      const std::size_t stray = feature - kDigitEnd;
      text.assign(position, stray % 2 == 0 ? '0' : ' ');
      text.append(1, kStrayBytes[stray / 2]).append("5");
    } else {
      const bool afterDigit = feature == kStrayEnd;
      text.assign(position, '0');
      if (afterDigit && position > 0) text[0] = '3';
      text.append(1, '\0').append("9");
    }
  }

 private:
  static constexpr std::size_t kSignFeatures = 3;
  static constexpr std::size_t kPrefixEnd = kSignFeatures + std::size(kHexPrefixes);
  static constexpr std::string_view kDigitPrefixes[] = {"", "$", "0x"};
  static constexpr std::size_t kDigitEnd = kPrefixEnd + 2 * std::size(kDigitPrefixes);
  static constexpr std::string_view kStrayBytes = ": \t\x80";
  static constexpr std::size_t kStrayEnd = kDigitEnd + 2 * kStrayBytes.size();
  static constexpr std::size_t kFeatures = kStrayEnd + 2;
  static constexpr std::size_t kEveryPositionTo = 300;
  static constexpr std::size_t kSeams[] = {511,  512,  513,  1023,  1024,  1025,
                                           4095, 4096, 4097, 65535, 65536, 65537};

  static const std::vector<std::size_t>& Positions() {
    static const std::vector<std::size_t> positions = [] {
      std::vector<std::size_t> all;
      for (std::size_t p = 0; p <= kEveryPositionTo; ++p) all.push_back(p);
      all.insert(all.end(), std::begin(kSeams), std::end(kSeams));
      return all;
    }();
    return positions;
  }
};

// Texts of every kind, each at every placement in turn (the placement varies fastest): the
// templates and skeletons, runs of nine and more digits of both radices after each sign, long
// blank and zero runs, and rejected texts, so that a fault that depends on where a text starts
// meets each kind at every residue of its address modulo 64 and at the end of a page.
class TAddressedTexts final : public TNumberedTest {
 public:
  explicit TAddressedTexts(int number) : TNumberedTest(number, Texts().size() * kPlacements) {}

  void Text(uint64_t index, std::string& text) const override {
    text = Texts()[static_cast<std::size_t>(index / kPlacements)];
  }
  std::size_t Placement(uint64_t index) const override {
    return static_cast<std::size_t>(index % kPlacements);
  }

 private:
  static const std::vector<std::string>& Texts() {
    static const std::vector<std::string> texts = [] {
      std::vector<std::string> all;
      for (const auto list : {TemplateTexts(), SkeletonTexts()}) {
        for (const std::string_view text : list) all.emplace_back(text);
      }
      for (const std::string_view sign : kSigns) {
        for (const std::string_view digits : {"123456789", "1234567890", "2147483647", "2147483648",
                                              "0000000001234567890", "12345678901234567890"}) {
          all.push_back(std::string(sign).append(digits));
        }
        for (const std::string_view prefix : kHexPrefixes) {
          for (const std::string_view digits :
               {"12345678", "fedcba98", "0000000ABCDEF012", "123456789"}) {
            all.push_back(std::string(sign).append(prefix).append(digits));
          }
        }
      }
      all.push_back(std::string(100, ' ') + "-1234567890");
      all.push_back(std::string(100, '0') + "1234567890");
      all.push_back("1234567890 ");
      all.push_back(
          std::string("12345678\0"
                      "90",
                      11));
      return all;
    }();
    return texts;
  }
};

}  // namespace

std::size_t TExtendedTest::Placement(uint64_t index) const {
  // A multiplicative hash of the index and the test: neighbouring texts, and texts that differ in
  // one part only, get unrelated placements.
  const uint64_t mixed =
      (index + 1) * 0x9E3779B97F4A7C15u + static_cast<uint64_t>(Number()) * 0x632BE59BD9B4E019u;
  return static_cast<std::size_t>((mixed >> 32) % kPlacements);
}

TPlacedTexts::TPlacedTexts() : pageBytes_(static_cast<std::size_t>(sysconf(_SC_PAGESIZE))) {}

TPlacedTexts::~TPlacedTexts() {
  for (const TGuardedRegion& region : regions_)
    munmap(region.Start, region.ReadableBytes + pageBytes_);
}

TTextRef TPlacedTexts::Place(std::size_t slot, const std::string& text, std::size_t placement) {
  if (slot == 0) regionsUsed_ = 0;
  if (placement == kAtPageEnd) return PlaceAtPageEnd(text);
  if (slot >= slots_.size()) slots_.resize(slot + 1);
  std::vector<char>& storage = slots_[slot];
  // As in a string with a header, the bytes just before the text belong to its storage too.
  if (storage.size() < kAddressResidues + text.size() + kAddressResidues + 1) {
    storage.resize(kAddressResidues + text.size() + kAddressResidues + 1);
  }
  const auto address = reinterpret_cast<std::uintptr_t>(storage.data() + kAddressResidues);
  char* chars = storage.data() + kAddressResidues +
                (placement + kAddressResidues - address % kAddressResidues) % kAddressResidues;
  std::memcpy(chars, text.data(), text.size());
  chars[text.size()] = '\0';
  return {chars, text.size()};
}

TTextRef TPlacedTexts::PlaceAtPageEnd(const std::string& text) {
  if (regionsUsed_ == regions_.size()) regions_.emplace_back();
  TGuardedRegion& region = regions_[regionsUsed_++];
  const std::size_t needed = (text.size() + 1 + pageBytes_ - 1) / pageBytes_ * pageBytes_;
  if (region.ReadableBytes < needed) {
    if (region.Start != nullptr) munmap(region.Start, region.ReadableBytes + pageBytes_);
    void* mapped = mmap(nullptr, needed + pageBytes_, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) {
      region = {};
      throw std::bad_alloc();
    }
    region.Start = static_cast<char*>(mapped);
    region.ReadableBytes = needed;
    mprotect(region.Start + needed, pageBytes_, PROT_NONE);
  }
  char* chars = region.Start + region.ReadableBytes - text.size() - 1;
  std::memcpy(chars, text.data(), text.size());
  chars[text.size()] = '\0';
  return {chars, text.size()};
}

std::span<const TExtendedTest* const> ExtendedTests() {
  static const TBlankRuns blankRuns(44);
  static const TShortTexts shortTexts(45);
  static const TZeroRuns zeroRuns(46);
  static const TDecimalMagnitudes decimalMagnitudes(47);
  static const THexMagnitudes hexMagnitudes(48);
  static const TInsertedBytes insertedBytes(49, TemplateTexts());
  static const TReplacedBytes replacedBytes(50, TemplateTexts());
  static const TCutTexts cutTexts(51);
  static const TRandomBoundaryTexts randomTexts(52);
  static const TComposedTexts composedTexts(53);
  static const TInsertedBytes bytesInSkeletons(54, SkeletonTexts());
  static const TReplacedBytes bytesForSkeletons(55, SkeletonTexts());
  static const TEveryRunLength everyRunLength(56);
  static const TTwoBytesInSkeletons twoBytesInSkeletons(57);
  static const TFeaturePositions featurePositions(58);
  static const TAddressedTexts addressedTexts(59);
  static const std::array<const TExtendedTest*, 16> tests = {
      &blankRuns,      &shortTexts,          &zeroRuns,         &decimalMagnitudes,
      &hexMagnitudes,  &insertedBytes,       &replacedBytes,    &cutTexts,
      &randomTexts,    &composedTexts,       &bytesInSkeletons, &bytesForSkeletons,
      &everyRunLength, &twoBytesInSkeletons, &featurePositions, &addressedTexts};
  return tests;
}
