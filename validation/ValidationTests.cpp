#include "validation/ValidationTests.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "candidates/StrToInt32RTLUnit.h"
#include "candidates/SysUtils.h"
#include "registry/EngineForm.h"
#include "registry/FunctionRegistry.h"
#include "validation/EngineTest.h"
#include "validation/ExtendedTests.h"
#include "validation/FailureReport.h"
#include "validation/RandomStream.h"
#include "validation/StateTest.h"
#include "validation/ValidationRun.h"
#include "validation/ValidationSets.h"

using namespace std::string_view_literals;

namespace {

// The result refers to the characters without owning them, so the text must outlive the check that
// uses it.
TTextRef TextOf(std::string_view text) {
  return {text.data(), text.size()};
}

// ---- Short texts made in place ----

// The storage of one batch of texts of up to 23 characters, each followed by a NUL.
class TShortSlots {
 public:
  // Room for the longest text written here: WriteDecimal may need 20 characters, and the NUL has a
  // byte of its own beyond this capacity.
  static constexpr std::size_t kCapacity = 23;

  char* Slot(std::size_t slot) { return slots_[slot].data(); }

  // Ends the text of `slot` at `end` and refers `text` to it.
  void Finish(std::size_t slot, char* end, TTextRef& text) {
    *end = '\0';
    // The length comes from the pointers and not from a search for the NUL, so a text that
    // contains a NUL, as in tests 11, 17 and 41, keeps its full length.
    text = {Slot(slot), static_cast<std::size_t>(end - Slot(slot))};
  }

 private:
  // One slot per text of a batch. A reference to a slot holds until the slot is written again for
  // the next batch.
  std::vector<std::array<char, kCapacity + 1>> slots_ =
      std::vector<std::array<char, kCapacity + 1>>(kBatchTexts);
};

// "-" for a negative value, no leading zeros.
char* WriteDecimal(char* out, int64_t value) {
  // 20 characters are just enough for the lowest int64_t, a minus and 19 digits. No NUL is
  // written; Finish adds it.
  return std::to_chars(out, out + 20, value).ptr;
}

// The upper-case digits of the 32-bit pattern, no leading zeros, at least one digit.
char* WriteHex(char* out, uint32_t pattern) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  // Starts at the top digit and moves down past zero digits. For 0x1E2 the shift stops at 8 and
  // "1E2" is written; for 0 it stops at 0, which leaves the single digit "0".
  int shift = 28;
  while (shift > 0 && (pattern >> shift) == 0) shift -= 4;
  for (; shift >= 0; shift -= 4) *out++ = kDigits[(pattern >> shift) & 15];
  return out;
}

// Like the other writers it returns the position after what it wrote, so calls can be chained and
// the last position given to Finish.
char* WriteChars(char* out, std::string_view chars) {
  std::memcpy(out, chars.data(), chars.size());
  return out + chars.size();
}

// ---- Sequences ----

// A sequence whose texts come from a source made afresh for each chunk:
// TSource(const TParameters&, const TChunkContext&, uint64_t begin), with Make or, for the long
// enumerations of values, WriteTexts and ValueAt (see CheckTexts).
template <typename TSource>
class TSourcedTest final : public TSequenceTest {
 public:
  using TParameters = typename TSource::TParameters;

  // The base class is initialised first, so Count still sees the parameters before they are moved
  // into the member.
  TSourcedTest(int number, TParameters parameters,
               TOtherExceptions others = TOtherExceptions::Report)
      : TSequenceTest(number, TSource::Count(parameters), TSource::kCostPerText),
        parameters_(std::move(parameters)),
        others_(others) {}

  // The run uses this to work out the generator's state before any test and after a failing text
  // without making the texts. It is right only if Make takes the same number of draws for each
  // text, skipped ones included.
  uint64_t DrawsThrough(uint64_t count) const override { return TSource::kDrawsPerText * count; }
  double CostBefore(uint64_t index) const override {
    // A source whose texts differ in cost supplies its own running sum, as TGrowingOnesSource
    // does. The sum must not fall as the index grows, because the cutting into chunks searches it
    // by bisection.
    if constexpr (requires { TSource::CostBefore(parameters_, index); }) {
      return TSource::CostBefore(parameters_, index);
    } else {
      return TSequenceTest::CostBefore(index);
    }
  }
  std::optional<TTextFailure> Check(const TChunkContext& context, uint64_t begin,
                                    uint64_t end) const override {
    // The test object is shared by all threads, so everything that changes while texts are made
    // lives in this local source. It is positioned at begin, and the sources that carry state from
    // text to text count on being asked for consecutive texts from there.
    TSource source(parameters_, context, begin);
    return CheckTexts(context, others_, source, begin, end);
  }

 private:
  const TParameters parameters_;
  const TOtherExceptions others_;
};

// Sources draw nothing and cost one conversion per text unless they say otherwise.
struct TSourceDefaults {
  // With 0 draws the test does not depend on the generator, so the run need not repeat it when an
  // earlier entry's failure changes the assumed state.
  static constexpr uint64_t kDrawsPerText = 0;
  static constexpr double kCostPerText = 1;
};

// Reference checks cost the reference's conversion as well.
struct TReferenceSourceDefaults : TSourceDefaults {
  // The higher cost gives these tests fewer texts per chunk, which keeps the time per chunk close
  // to that of the other tests.
  static constexpr double kCostPerText = 2;
};

// The decimal text of every value from First to Last, in that direction (test 8, and the
// first three stages of test 32).
struct TDecimalRangeSource : TSourceDefaults {
  struct TParameters {
    int64_t First;
    int64_t Last;
  };
  static uint64_t Count(const TParameters& p) {
    // Both ends are included and either may be the larger. Test 8 runs from -80000 to 800000,
    // which is 880001 texts.
    return static_cast<uint64_t>(p.First <= p.Last ? p.Last - p.First : p.First - p.Last) + 1;
  }
  TDecimalRangeSource(const TParameters& p, const TChunkContext&, uint64_t)
      : first_(p.First), step_(p.First <= p.Last ? 1 : -1) {}
  bool Make(uint64_t index, std::size_t slot, TTextRef& text, TExpectation& expected) {
    // The value follows from the index alone, so the start of the chunk is of no interest to the
    // constructor. In test 8 index 5 gives -79995.
    const int64_t value = first_ + step_ * static_cast<int64_t>(index);
    slots_.Finish(slot, WriteDecimal(slots_.Slot(slot), value), text);
    expected = TExpectation::ValueOf(static_cast<int32_t>(value));
    return true;
  }

 private:
  const int64_t first_;
  const int64_t step_;
  TShortSlots slots_;
};

// The prefix followed by the hexadecimal text of every value from First to Last (tests 13 to 16).
struct THexRangeSource : TSourceDefaults {
  struct TParameters {
    std::string_view Prefix;
    int32_t First;
    int32_t Last;
  };
  static uint64_t Count(const TParameters& p) {
    // The difference is taken in 64 bits, since two 32-bit ends can lie further apart than an
    // int32_t holds. Last must not be below First. Test 13 has 123457 + 1234678 + 1 = 1358136
    // texts.
    return static_cast<uint64_t>(int64_t{p.Last} - p.First + 1);
  }
  THexRangeSource(const TParameters& p, const TChunkContext&, uint64_t)
      : prefix_(p.Prefix), first_(p.First) {}
  bool Make(uint64_t index, std::size_t slot, TTextRef& text, TExpectation& expected) {
    const auto value = static_cast<int32_t>(first_ + static_cast<int64_t>(index));
    char* const out = WriteChars(slots_.Slot(slot), prefix_);
    // A negative value is written as its 32-bit pattern: test 13 starts with -1234678, the text
    // "$FFED290A". Small values stay short, so 30 becomes "$1E" and 0 becomes "$0".
    slots_.Finish(slot, WriteHex(out, static_cast<uint32_t>(value)), text);
    expected = TExpectation::ValueOf(value);
    return true;
  }

 private:
  const std::string_view prefix_;
  const int64_t first_;
  TShortSlots slots_;
};

// The decimal text of Sign times a draw of RandomInt(2147483647), one draw per text (tests 9, 10).
struct TRandomDecimalSource : TSourceDefaults {
  static constexpr uint64_t kDrawsPerText = 1;
  struct TParameters {
    int32_t Sign;
    uint64_t Count;
  };
  static uint64_t Count(const TParameters& p) { return p.Count; }
  // Jumps over the draws of the texts before the chunk, so that a chunk sees the same numbers as a
  // run from the first text.
  TRandomDecimalSource(const TParameters& p, const TChunkContext& context, uint64_t begin)
      : sign_(p.Sign), random_(AdvanceRandomState(context.RandomStart, begin * kDrawsPerText)) {}
  bool Make(uint64_t, std::size_t slot, TTextRef& text, TExpectation& expected) {
    // The index is ignored: the value is simply the next draw, so a text that is left out or asked
    // for twice would shift all that follow.
    const int32_t value = sign_ * random_.Int(2147483647);
    slots_.Finish(slot, WriteDecimal(slots_.Slot(slot), value), text);
    expected = TExpectation::ValueOf(value);
    return true;
  }

 private:
  const int32_t sign_;
  TRandomStream random_;
  TShortSlots slots_;
};

// A character of code c followed by r zeros, r from 0 to 11 (outer), c from 0 to 255 (inner).
constexpr uint64_t kCharacterThenZerosCount = 12 * 256;

// Index 817 is 3 * 256 + 49, the character "1" with three zeros, "1000". The longest text has 12
// characters. Tests 11 and 12 share this numbering and split the texts between them.
char* WriteCharacterThenZeros(char* out, uint64_t index) {
  *out++ = static_cast<char>(index % 256);
  const std::size_t zeros = index / 256;
  std::memset(out, '0', zeros);
  return out + zeros;
}

// Test 11: only the texts that the reference rejects, each to be rejected.
struct TRejectedCharacterThenZerosSource : TReferenceSourceDefaults {
  struct TParameters {};
  static uint64_t Count(const TParameters&) { return kCharacterThenZerosCount; }
  TRejectedCharacterThenZerosSource(const TParameters&, const TChunkContext&, uint64_t) {}
  bool Make(uint64_t index, std::size_t slot, TTextRef& text, TExpectation& expected) {
    slots_.Finish(slot, WriteCharacterThenZeros(slots_.Slot(slot), index), text);
    expected = TExpectation::Reference(text.Chars, text.Length);
    // False leaves the text unchecked. The texts skipped here are those the reference accepts, and
    // test 12 checks them.
    return expected.Kind == TExpectation::TKind::Rejection;
  }

 private:
  TShortSlots slots_;
};

// The prefix followed by each character, codes 0 to 255 (tests 17 to 26).
struct TPrefixedCharacterSource : TReferenceSourceDefaults {
  struct TParameters {
    std::string_view Prefix;
  };
  static uint64_t Count(const TParameters&) { return 256; }
  TPrefixedCharacterSource(const TParameters& p, const TChunkContext&, uint64_t)
      : prefix_(p.Prefix) {}
  bool Make(uint64_t index, std::size_t slot, TTextRef& text, TExpectation& expected) {
    // The code is the index itself, so with the prefix "0x" index 55 gives "0x7". Code 0 is
    // included and counts as a character of the text.
    char* out = WriteChars(slots_.Slot(slot), prefix_);
    *out++ = static_cast<char>(index);
    slots_.Finish(slot, out, text);
    // The reference decides whether the text has a value or must be rejected, so it needs the
    // finished text with its length.
    expected = TExpectation::Reference(text.Chars, text.Length);
    return true;
  }

 private:
  const std::string_view prefix_;
  TShortSlots slots_;
};

// Test 27: "$", six characters of HexDigitCharacters (the first varying slowest), "FF". The
// value follows from the digits: the text is eight hexadecimal digits, a 32-bit pattern. The six
// are two triples of characters, each written from a table of all triples with their value: a
// text's lower triple changes from text to text, its upper one only every 22^3 texts, so each
// slot gets its upper triple written only when the batch's differs from the one it holds.
class THexDigitCombinationSource : public TSourceDefaults {
 public:
  static constexpr std::size_t kVarying = 6;
  static constexpr uint32_t kChoices = HexDigitCharacters.size();
  static constexpr uint32_t kTriples = kChoices * kChoices * kChoices;
  static constexpr std::size_t kLength = 1 + kVarying + 2;
  struct TParameters {};
  static uint64_t Count(const TParameters&) { return uint64_t{kTriples} * kTriples; }
  THexDigitCombinationSource(const TParameters&, const TChunkContext&, uint64_t)
      : triples_(Triples()) {
    for (std::size_t slot = 0; slot < kBatchTexts; ++slot) {
      char* const out = slots_.Slot(slot);
      out[0] = '$';
      out[7] = 'F';
      out[8] = 'F';
      out[9] = '\0';
    }
  }
  void WriteTexts(uint64_t first, std::size_t count, TTextRef* texts) {
    if (!bound_) {
      for (std::size_t slot = 0; slot < kBatchTexts; ++slot)
        texts[slot] = {slots_.Slot(slot), kLength};
      bound_ = true;
    }
    first_ = first;
    auto upper = static_cast<uint32_t>(first / kTriples);
    auto lower = static_cast<uint32_t>(first % kTriples);
    const bool oneUpper = (first + count - 1) / kTriples == upper;
    if (!oneUpper || upper != writtenUpper_) {
      for (std::size_t k = 0; k < count; ++k) {
        std::memcpy(slots_.Slot(k) + 1, triples_[(first + k) / kTriples].Chars, 3);
      }
      writtenUpper_ = oneUpper ? upper : kNoUpper;
    }
    uint32_t upperBits = triples_[upper].Value << 20;
    for (std::size_t k = 0; k < count; ++k) {
      const TTriple& triple = triples_[lower];
      std::memcpy(slots_.Slot(k) + 4, triple.Chars, 4);  // and the first "F"
      values_[k] = static_cast<int32_t>(upperBits | triple.Value << 8 | 0xFF);
      if (++lower == kTriples) {
        lower = 0;
        upperBits = triples_[++upper % kTriples].Value << 20;
      }
    }
  }
  int32_t ValueAt(uint64_t index) const { return values_[index - first_]; }

 private:
  static constexpr uint32_t kNoUpper = kTriples;

  // Three characters, then "F", and the 12 bits they stand for: "0" to "9" and "a" to "f" their
  // values, "A" to "F" after them 10 to 15.
  struct TTriple {
    char Chars[4];
    uint32_t Value;
  };
  using TTripleTable = std::array<TTriple, kTriples>;

  static const TTripleTable& Triples() {
    static const TTripleTable table = [] {
      TTripleTable triples{};
      const auto digitValue = [](uint32_t choice) { return choice < 16 ? choice : choice - 6; };
      for (uint32_t t = 0; t < kTriples; ++t) {
        const uint32_t choices[3] = {t / (kChoices * kChoices), t / kChoices % kChoices,
                                     t % kChoices};
        for (std::size_t p = 0; p < 3; ++p) {
          triples[t].Chars[p] = HexDigitCharacters[choices[p]];
          triples[t].Value = triples[t].Value << 4 | digitValue(choices[p]);
        }
        triples[t].Chars[3] = 'F';
      }
      return triples;
    }();
    return table;
  }

  const TTripleTable& triples_;
  bool bound_ = false;
  uint64_t first_ = 0;
  // The upper triple that every slot holds.
  uint32_t writtenUpper_ = kNoUpper;
  int32_t values_[kBatchTexts] = {};
  TShortSlots slots_;
};

// The decimal text of From + k * Step for k from 1 to 400000, to be rejected (tests 29, 30).
struct TOutOfRangeSource : TSourceDefaults {
  struct TParameters {
    int64_t From;
    int64_t Step;
  };
  static uint64_t Count(const TParameters&) { return 400000; }
  TOutOfRangeSource(const TParameters& p, const TChunkContext&, uint64_t)
      : from_(p.From), step_(p.Step) {}
  bool Make(uint64_t index, std::size_t slot, TTextRef& text, TExpectation& expected) {
    // The 1 is added because From itself is still a valid value. Test 29 runs from 2147483648 to
    // 2147883647, test 30 from -2147483649 down to -2147883648. The sum needs 64 bits, as no text
    // here fits an int32_t.
    const int64_t value = from_ + (static_cast<int64_t>(index) + 1) * step_;
    slots_.Finish(slot, WriteDecimal(slots_.Slot(slot), value), text);
    expected = TExpectation::Rejection();
    return true;
  }

 private:
  const int64_t from_;
  const int64_t step_;
  TShortSlots slots_;
};

// The hexadecimal exhaustion: prefix and eight digits written from the quad table, the upper
// four for the high half, the lower four for the low half; the value is the pattern as a
// signed number. The upper four change only every 64 batches.
class THexPatternSource : public TSourceDefaults {
 public:
  // The ends are upper halves of the pattern, both included, within 0 to 65535.
  struct TParameters {
    std::string_view Prefix;
    int FirstHigh;
    int LastHigh;
  };
  static uint64_t Count(const TParameters& p) {
    // Each upper half stands for 65536 patterns. The cast comes before the shift because 0 to
    // 65535 gives 2^32, one more than 32 bits hold.
    return static_cast<uint64_t>(p.LastHigh - p.FirstHigh + 1) << 16;
  }
  THexPatternSource(const TParameters& p, const TChunkContext&, uint64_t)
      : quads_(HexQuadTable()),
        prefixLength_(p.Prefix.size()),
        firstPattern_(static_cast<uint32_t>(p.FirstHigh) << 16) {
    for (std::size_t slot = 0; slot < kBatchTexts; ++slot) {
      // Prefix and NUL are written once per slot; later batches replace only the eight digits
      // between them.
      char* const out = WriteChars(slots_.Slot(slot), p.Prefix);
      out[8] = '\0';
    }
  }
  void WriteTexts(uint64_t first, std::size_t count, TTextRef* texts) {
    // Pointers and lengths are the same in every batch, so they are set only on the first call.
    // This requires the caller to pass the same texts array each time and to leave its elements
    // alone.
    if (!bound_) {
      for (std::size_t slot = 0; slot < kBatchTexts; ++slot) {
        texts[slot] = {slots_.Slot(slot), prefixLength_ + 8};
      }
      bound_ = true;
    }
    const uint32_t pattern = firstPattern_ + static_cast<uint32_t>(first);
    const uint32_t high = pattern >> 16;
    // Tells whether the whole batch shares one upper half. At the top of the range the sum may
    // wrap to 0, and subtracting 1 then gives 0xFFFFFFFF, so the last batch is still judged
    // correctly.
    const bool oneHigh = (pattern + static_cast<uint32_t>(count) - 1) >> 16 == high;
    // The upper digits are rewritten only when they differ from those in the slots. This relies on
    // batches of equal size up to the last one, since only the first count slots are written.
    if (!oneHigh || high != writtenHigh_) {
      for (std::size_t k = 0; k < count; ++k) {
        std::memcpy(Digits(k), quads_[(pattern + k) >> 16].data(), 4);
      }
      // A batch that crosses a boundary leaves two upper halves in the slots, as with 1024 texts
      // from 0x0001FF00 to 0x000202FF. Marking it as kNoHigh makes the next batch write all of
      // them again.
      writtenHigh_ = oneHigh ? high : kNoHigh;
    }
    for (std::size_t k = 0; k < count; ++k) {
      std::memcpy(Digits(k) + 4, quads_[(pattern + k) & 0xFFFF].data(), 4);
    }
  }
  int32_t ValueAt(uint64_t index) const {
    // Computed from the index, so no values are stored. Pattern 0x80000000 becomes -2147483648.
    return static_cast<int32_t>(firstPattern_ + static_cast<uint32_t>(index));
  }

 private:
  // One above the largest 16-bit half, so it equals no real one and forces the first write.
  static constexpr uint32_t kNoHigh = 0x10000;

  char* Digits(std::size_t slot) { return slots_.Slot(slot) + prefixLength_; }

  const THexQuadTable& quads_;
  const std::size_t prefixLength_;
  const uint32_t firstPattern_;
  bool bound_ = false;
  // The high half whose digits every slot holds.
  uint32_t writtenHigh_ = kNoHigh;
  TShortSlots slots_;
};

// The decimal quad table: "0000" to "9999", indexed by value.
using TDecimalQuadTable = std::array<std::array<char, 4>, 10000>;

const TDecimalQuadTable& DecimalQuadTable() {
  // Built on first use. The language makes this initialisation happen once even when several
  // threads create sources at the same time.
  static const TDecimalQuadTable table = [] {
    TDecimalQuadTable quads;
    for (int v = 0; v < 10000; ++v) {
      int rest = v;
      // Fills from the last digit to the first and keeps leading zeros: 57 becomes "0057".
      for (int p = 3; p >= 0; --p, rest /= 10) quads[v][p] = static_cast<char>('0' + rest % 10);
    }
    return quads;
  }();
  return table;
}

// Test 32, the decimal exhaustion, in five stages: every v from -10000 to 10000; from 2147483647
// down to 2147480000; from -2147483648 up to -2147480000; then blocks of 10000 values for every
// base b = 10000, 20000, ... below 2147480000, the text of b made once per block with its last
// four characters written from the decimal quad table (b + i); the same for the negative bases
// (b - i). A batch inside the block of the one before it has only those four written.
class TDecimalExhaustionSource : public TSourceDefaults {
 public:
  struct TParameters {};
  static constexpr int64_t kBlockValues = 10000;
  static constexpr int64_t kBlocksEnd = 2147480000;
  static constexpr uint64_t kBlocks = (kBlocksEnd - 1) / kBlockValues;
  static constexpr uint64_t kRangeStages =
      (10000 + 10000 + 1) + (2147483647 - 2147480000 + 1) + (2147483648 - 2147480000 + 1);
  static constexpr uint64_t kStageBlocks = kBlocks * kBlockValues;
  static uint64_t Count(const TParameters&) { return kRangeStages + 2 * kStageBlocks; }

  TDecimalExhaustionSource(const TParameters&, const TChunkContext&, uint64_t)
      : quads_(DecimalQuadTable()) {}

  void WriteTexts(uint64_t first, std::size_t count, TTextRef* texts) {
    first_ = first;
    std::size_t k = 0;
    for (; k < count && first + k < kRangeStages; ++k) {
      values_[k] = static_cast<int32_t>(RangeStageValue(first + k));
      slots_.Finish(k, WriteDecimal(slots_.Slot(k), values_[k]), texts[k]);
    }
    if (k == count) return;
    StartAt(first + k);
    const uint64_t block = BlockOf(first + k);
    const bool oneBlock = k == 0 && BlockOf(first + count - 1) == block;
    if (oneBlock && block == writtenBlock_) {
      for (; k < count; ++k, ++i_) {
        std::memcpy(slots_.Slot(k) + headLength_, quads_[i_].data(), 4);
        values_[k] = static_cast<int32_t>(base_ + direction_ * static_cast<int64_t>(i_));
      }
      return;
    }
    writtenBlock_ = oneBlock ? block : kNoBlock;
    for (; k < count; ++k) {
      char* const out = slots_.Slot(k);
      std::memcpy(out, head_, sizeof head_);
      std::memcpy(out + headLength_, quads_[i_].data(), 4);
      out[headLength_ + 4] = '\0';
      texts[k] = {out, headLength_ + 4};
      values_[k] = static_cast<int32_t>(base_ + direction_ * static_cast<int64_t>(i_));
      if (++i_ == kBlockValues) StartAt(first + k + 1);
    }
  }
  int32_t ValueAt(uint64_t index) const { return values_[index - first_]; }

 private:
  static constexpr uint64_t kNoBlock = ~uint64_t{0};

  // The block of an index of the block stages, counted over both.
  static uint64_t BlockOf(uint64_t index) { return (index - kRangeStages) / kBlockValues; }
  static int64_t RangeStageValue(uint64_t index) {
    const auto k = static_cast<int64_t>(index);
    constexpr int64_t kFirst = 10000 + 10000 + 1;
    constexpr int64_t kSecond = kFirst + (2147483647 - 2147480000 + 1);
    if (k < kFirst) return -10000 + k;
    if (k < kSecond) return 2147483647 - (k - kFirst);
    return -2147483648LL + (k - kSecond);
  }
  // Moves to the block text of `index` (at least kRangeStages): the text of the block's base
  // without its last four characters, "0000".
  void StartAt(uint64_t index) {
    const uint64_t offset = index - kRangeStages;
    direction_ = offset < kStageBlocks ? 1 : -1;
    const uint64_t inStage = offset % kStageBlocks;
    base_ = direction_ * (static_cast<int64_t>(inStage / kBlockValues) + 1) * kBlockValues;
    i_ = static_cast<std::size_t>(inStage % kBlockValues);
    headLength_ = static_cast<std::size_t>(WriteDecimal(head_, base_) - head_) - 4;
  }

  const TDecimalQuadTable& quads_;
  uint64_t first_ = 0;
  int64_t base_ = 0;
  int64_t direction_ = 0;
  std::size_t i_ = 0;
  char head_[16] = {};
  std::size_t headLength_ = 0;
  // The block whose text every slot of a batch holds but for its last four characters.
  uint64_t writtenBlock_ = kNoBlock;
  int32_t values_[kBatchTexts] = {};
  TShortSlots slots_;
};

// Every text of Length characters with each code from Lowest to Highest, the first character
// varying fastest (tests 37, 38, 41).
struct TCombinationSource : TReferenceSourceDefaults {
  struct TParameters {
    std::size_t Length;
    int Lowest;
    int Highest;
  };
  static uint64_t Count(const TParameters& p) {
    uint64_t count = 1;
    for (std::size_t k = 0; k < p.Length; ++k)
      count *= static_cast<uint64_t>(p.Highest - p.Lowest + 1);
    return count;
  }
  TCombinationSource(const TParameters& p, const TChunkContext&, uint64_t begin)
      : length_(p.Length), lowest_(p.Lowest), highest_(p.Highest) {
    const auto codes = static_cast<uint64_t>(p.Highest - p.Lowest + 1);
    for (std::size_t k = 0; k < length_; ++k, begin /= codes) {
      current_[k] = static_cast<char>(p.Lowest + static_cast<int>(begin % codes));
    }
  }
  bool Make(uint64_t, std::size_t slot, TTextRef& text, TExpectation& expected) {
    char* const out = slots_.Slot(slot);
    // All four, a copy of fixed size; the NUL goes after the first length_.
    std::memcpy(out, current_, sizeof current_);
    slots_.Finish(slot, out + length_, text);
    expected = TExpectation::Reference(text.Chars, text.Length);
    Advance();
    return true;
  }

 private:
  void Advance() {
    std::size_t k = 0;
    // The cast matters where char is signed: without it a code above 127 would be negative and
    // would not equal the highest code, and the carry would be missed.
    while (k < length_ && static_cast<unsigned char>(current_[k]) == highest_) {
      current_[k++] = static_cast<char>(lowest_);
    }
    if (k < length_) ++current_[k];
  }

  const std::size_t length_;
  const int lowest_;
  const int highest_;
  char current_[4] = {};
  TShortSlots slots_;
};

// Test 39: for k from 0 to 40000 a character of code RandomInt(254) + 1 is put in front of the
// text, which is emptied first whenever k is a multiple of 1234. The texts of one run of 1234
// are the ever longer tails of one region, so that all texts of a batch stay valid together.
class TRandomTextSource : public TReferenceSourceDefaults {
 public:
  static constexpr uint64_t kDrawsPerText = 1;
  static constexpr std::size_t kLongest = 1234;
  struct TParameters {};
  static uint64_t Count(const TParameters&) { return 40001; }

  // The generator is set back to the start of the run of texts that contains begin, not to begin.
  // For begin 3000 the run starts at 2468, and the 532 characters before the chunk are drawn
  // again.
  TRandomTextSource(const TParameters&, const TChunkContext& context, uint64_t begin)
      : random_(AdvanceRandomState(context.RandomStart, begin - begin % kLongest)),
        regions_((Count({}) + kLongest - 1) / kLongest * (kLongest + 1), '\0') {
    // A chunk that starts inside a run rebuilds the run's texts before it.
    for (uint64_t k = begin - begin % kLongest; k < begin; ++k) Prepend(k);
  }
  bool Make(uint64_t index, std::size_t, TTextRef& text, TExpectation& expected) {
    text = Prepend(index);
    expected = TExpectation::Reference(text.Chars, text.Length);
    return true;
  }

 private:
  TTextRef Prepend(uint64_t k) {
    const std::size_t run = static_cast<std::size_t>(k / kLongest);
    const std::size_t length = static_cast<std::size_t>(k % kLongest) + 1;
    // Each of the 33 regions has 1235 bytes, and end is its last byte. That byte keeps the NUL
    // from the constructor and closes every text of the run.
    char* const end = regions_.data() + run * (kLongest + 1) + kLongest;
    // Only the byte in front of the earlier texts is written, so those already handed out do not
    // change.
    end[-static_cast<std::ptrdiff_t>(length)] = static_cast<char>(random_.Int(254) + 1);
    return {end - length, length};
  }

  TRandomStream random_;
  std::vector<char> regions_;
};

// Test 40: 100000 times a = RandomInt(2147483647), then b likewise; the decimal text of a product
// above 2147483647 is to be rejected, a smaller one tests nothing.
struct TRandomProductSource : TSourceDefaults {
  static constexpr uint64_t kDrawsPerText = 2;
  struct TParameters {};
  static uint64_t Count(const TParameters&) { return 100000; }
  TRandomProductSource(const TParameters&, const TChunkContext& context, uint64_t begin)
      : random_(AdvanceRandomState(context.RandomStart, begin * kDrawsPerText)) {}
  bool Make(uint64_t, std::size_t slot, TTextRef& text, TExpectation& expected) {
    // Both draws are taken before the product is judged, so a skipped text uses two as well and
    // later texts and chunks stay in step.
    const int64_t a = random_.Int(2147483647);
    const int64_t b = random_.Int(2147483647);
    // Two factors below 2^31 give a product below 2^62, which fits an int64_t and has at most 19
    // digits.
    const int64_t product = a * b;
    if (product <= 2147483647) return false;
    slots_.Finish(slot, WriteDecimal(slots_.Slot(slot), product), text);
    expected = TExpectation::Rejection();
    return true;
  }

 private:
  TRandomStream random_;
  TShortSlots slots_;
};

// Test 43: "2147483647" with 1 to 70001 "1"s in front, to be rejected; the texts are the ever
// longer tails of one text, and a text costs about its length.
struct TGrowingOnesSource : TSourceDefaults {
  static constexpr std::size_t kOnes = 70000 + 1;
  static constexpr std::string_view kTail = "2147483647";
  static constexpr double kCharactersPerConversion = 32;
  struct TParameters {};
  static uint64_t Count(const TParameters&) { return kOnes; }
  static double CostBefore(const TParameters&, uint64_t index) {
    // The sum of 1 + length / 32 over the texts of lengths 11 to 10 + index.
    const auto n = static_cast<double>(index);
    // The lengths are 11, 12 and so on, so n texts have 10n + n(n + 1) / 2 characters; for two
    // texts 20 + 3 = 23. With this sum the first chunk holds about 8150 short texts and the last
    // about 480 long ones, at similar cost.
    const double characters = n * static_cast<double>(kTail.size()) + n * (n + 1) / 2;
    return n + characters / kCharactersPerConversion;
  }
  TGrowingOnesSource(const TParameters&, const TChunkContext&, uint64_t) : text_(Text()) {}
  bool Make(uint64_t index, std::size_t, TTextRef& text, TExpectation& expected) {
    // Index 0 starts at the last "1" and gives 11 characters; index 70000 starts at the first and
    // gives 70011. No text is copied.
    const std::size_t first = kOnes - 1 - static_cast<std::size_t>(index);
    text = {text_.data() + first, text_.size() - first};
    expected = TExpectation::Rejection();
    return true;
  }

 private:
  // One string of 70011 characters serves all chunks and threads. It is never changed after its
  // creation, so they can read it together.
  static const std::string& Text() {
    static const std::string text = std::string(kOnes, '1').append(kTail);
    return text;
  }
  const std::string& text_;
};

// An extended test: every text gets a reference check.
struct TExtendedSource : TReferenceSourceDefaults {
  struct TParameters {
    const TExtendedTest* Test;
  };
  static uint64_t Count(const TParameters& p) { return p.Test->Count(); }
  TExtendedSource(const TParameters& p, const TChunkContext&, uint64_t) : test_(*p.Test) {}
  bool Make(uint64_t index, std::size_t slot, TTextRef& text, TExpectation& expected) {
    test_.Text(index, text_);
    text = placed_.Place(slot, text_, test_.Placement(index));
    expected = TExpectation::Reference(text.Chars, text.Length);
    return true;
  }

 private:
  const TExtendedTest& test_;
  std::string text_;
  TPlacedTexts placed_;
};

// ---- Inline tests: fixed lists, one call per text ----

class TInlineFunctionTest final : public TInlineTest {
 public:
  // The run calls the function on its calling thread when the test's turn comes, so these tests
  // need no division into chunks and no positioning.
  TInlineFunctionTest(int number, bool (*run)(TInlineChecks&)) : TInlineTest(number), run_(run) {}
  bool Run(TInlineChecks& checks) const override { return run_(checks); }

 private:
  bool (*const run_)(TInlineChecks&);
};

// A literal text, passed as it is (it may hold NULs), with its value.
struct TValueCase {
  std::string_view text;
  int32_t value;
};

// Value checks in order, stopping at the first failure.
bool ValueChecksUntilFailure(TInlineChecks& checks, int test, std::span<const TValueCase> cases) {
  for (const TValueCase& c : cases) {
    // ValueCheck reduces the three outcomes to one bool, so a mismatch and an exception both stop
    // the list here.
    if (!checks.ValueCheck(test, TextOf(c.text), c.value)) return false;
  }
  return true;
}

// Value checks that are all tried: each mismatch is reported and fails the test; an exception
// stops it.
bool ValueChecksAllTried(TInlineChecks& checks, int test, std::span<const TValueCase> cases) {
  bool passed = true;
  for (const TValueCase& c : cases) {
    // A mismatch is remembered and the next text still tried, so one run can report several texts.
    // After an exception the rest of the list is left out.
    switch (checks.CheckValue(test, TextOf(c.text), c.value)) {
      case TInlineChecks::TValueResult::Passed:
        break;
      case TInlineChecks::TValueResult::Mismatch:
        passed = false;
        break;
      case TInlineChecks::TValueResult::Raised:
        return false;
    }
  }
  return passed;
}

// Kept apart from the two longest numbers because RunTest3 treats the lists differently: the first
// failure ends this one, while the other goes on after a mismatch.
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

// The blanks are given as a count and put in front when the test runs, up to 55 of them.
constexpr TBlankLedCase kPrefixAndBlankCases[] = {
    {0, "$1E", 30},      {0, "-$1E", -30},      {12, "-10", -10},        {0, "-0x1E", -30},
    {0, "0x1E", 30},     {0, "-x1E", -30},      {0, "x1E", 30},          {1, "3210", 3210},
    {2, "43210", 43210}, {3, "543210", 543210}, {4, "6543210", 6543210}, {55, "76543210", 76543210},
};

// The length includes the NUL and what follows it, and the value is that of the digits before it.
// The literal for 43210 is split because "\012" would be read as one octal escape instead of a NUL
// and "12".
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

bool RunTest1(TInlineChecks& checks) {
  return checks.ValueCheck(1, TextOf("92"), 92);
}

bool RunTest2(TInlineChecks& checks) {
  // The empty text without storage: a null pointer and length 0. Unlike in test 28, an exception
  // other than the rejection is to leave the test instead of being handled by the default rule.
  return checks.RejectionCheck(2, {nullptr, 0}, TOtherExceptions::LeaveTest);
}

bool RunTest3(TInlineChecks& checks) {
  // The second list is not reached when the first has failed.
  return ValueChecksUntilFailure(checks, 3, kGrowingDecimals) &&
         ValueChecksAllTried(checks, 3, kLongestDecimals);
}

bool RunTest4(TInlineChecks& checks) {
  return ValueChecksUntilFailure(checks, 4, kNegativeDecimals);
}

bool RunTest5(TInlineChecks& checks) {
  for (const TBlankLedCase& c : kPrefixAndBlankCases) {
    // The string is a local that lives through the check, which only refers to its characters.
    const std::string text = std::string(c.blanks, ' ').append(c.rest);
    if (!checks.ValueCheck(5, TextOf(text), c.value)) return false;
  }
  return true;
}

bool RunTest6(TInlineChecks& checks) {
  // The records come from BuildValidTestSets, and the stored length is passed on so that a text
  // with a NUL is checked whole.
  for (const TTestSet& row : ValidTestSets) {
    const TTextRef text{row.TestString.data(), row.TestString.length()};
    if (!checks.ValueCheck(6, text, row.ExpectedValue)) return false;
  }
  return true;
}

bool RunTest7(TInlineChecks& checks) {
  for (const TTestSet& row : InvalidTestSets) {
    if (!checks.RejectionCheck(7, {row.TestString.data(), row.TestString.length()})) return false;
  }
  return true;
}

// Test 12: the texts of test 11 that the reference accepts, each a value check against the
// reference; a mismatch stops, an exception is reported and fails the test, which goes on.
bool RunTest12(TInlineChecks& checks) {
  bool passed = true;
  // The longest text has 12 characters and a NUL.
  char text[16];
  for (uint64_t index = 0; index < kCharacterThenZerosCount; ++index) {
    char* const end = WriteCharacterThenZeros(text, index);
    *end = '\0';
    const TTextRef ref{text, static_cast<std::size_t>(end - text)};
    int32_t value;
    // The texts that the reference rejects belong to test 11, so between them the two tests cover
    // all 3072.
    if (!TryReferenceStrToInt32(ref.Chars, ref.Length, value)) continue;
    switch (checks.CheckValue(12, ref, value)) {
      case TInlineChecks::TValueResult::Passed:
        break;
      case TInlineChecks::TValueResult::Mismatch:
        return false;
      case TInlineChecks::TValueResult::Raised:
        passed = false;
        break;
    }
  }
  return passed;
}

bool RunTest28(TInlineChecks& checks) {
  // Length 0 with a valid pointer to a NUL, the counterpart of the null pointer in test 2.
  static const char kEmptyWithStorage[] = "";
  return checks.RejectionCheck(28, {kEmptyWithStorage, 0});
}

bool RunTest42(TInlineChecks& checks) {
  return ValueChecksUntilFailure(checks, 42, kNulEndedDecimals) &&
         ValueChecksAllTried(checks, 42, kLongestNulEndedDecimals);
}

// ---- The 43 tests ----

using TDecimalRangeTest = TSourcedTest<TDecimalRangeSource>;
using THexRangeTest = TSourcedTest<THexRangeSource>;
using TRandomDecimalTest = TSourcedTest<TRandomDecimalSource>;
using TPrefixedCharacterTest = TSourcedTest<TPrefixedCharacterSource>;
using TOutOfRangeTest = TSourcedTest<TOutOfRangeSource>;
using THexPatternTest = TSourcedTest<THexPatternSource>;
using TCombinationTest = TSourcedTest<TCombinationSource>;

constexpr uint64_t kRandomDecimals = 200000;

const TInlineFunctionTest kTest1{1, RunTest1};
const TInlineFunctionTest kTest2{2, RunTest2};
const TInlineFunctionTest kTest3{3, RunTest3};
const TInlineFunctionTest kTest4{4, RunTest4};
const TInlineFunctionTest kTest5{5, RunTest5};
const TInlineFunctionTest kTest6{6, RunTest6};
const TInlineFunctionTest kTest7{7, RunTest7};
const TDecimalRangeTest kTest8{8, {-80000, 800000}};
const TRandomDecimalTest kTest9{9, {1, kRandomDecimals}};
const TRandomDecimalTest kTest10{10, {-1, kRandomDecimals}};
// The last argument narrows which exceptions other than the rejection are reported in this test.
const TSourcedTest<TRejectedCharacterThenZerosSource> kTest11{
    11, {}, TOtherExceptions::ReportOnlyIntOverflow};
const TInlineFunctionTest kTest12{12, RunTest12};
const THexRangeTest kTest13{13, {"$", -1234678, 123457}};
const THexRangeTest kTest14{14, {"0x", -1234567, 1234568}};
const THexRangeTest kTest15{15, {"x", -2235678, 234578}};
const THexRangeTest kTest16{16, {"X", -1123478, 45678}};
const TPrefixedCharacterTest kTest17{17, {""}};
const TPrefixedCharacterTest kTest18{18, {"-"}};
const TPrefixedCharacterTest kTest19{19, {"$"}};
const TPrefixedCharacterTest kTest20{20, {"-$"}};
const TPrefixedCharacterTest kTest21{21, {"0x"}};
const TPrefixedCharacterTest kTest22{22, {"-0x"}};
const TPrefixedCharacterTest kTest23{23, {"x"}};
const TPrefixedCharacterTest kTest24{24, {"-x"}};
const TPrefixedCharacterTest kTest25{25, {"X"}};
const TPrefixedCharacterTest kTest26{26, {"-X"}};
const TSourcedTest<THexDigitCombinationSource> kTest27{27, {}};
const TInlineFunctionTest kTest28{28, RunTest28};
const TOutOfRangeTest kTest29{29, {2147483647, 1}};
const TOutOfRangeTest kTest30{30, {-2147483648LL, -1}};
// All 65536 upper halves, so 2^32 texts. Tests 33 to 36 repeat this with another prefix each.
const THexPatternTest kTest31{31, {"$", 0, 65535}};
const TSourcedTest<TDecimalExhaustionSource> kTest32{32, {}};
const THexPatternTest kTest33{33, {"0x", 0, 65535}};
const THexPatternTest kTest34{34, {"x", 0, 65535}};
const THexPatternTest kTest35{35, {"0X", 0, 65535}};
const THexPatternTest kTest36{36, {"X", 0, 65535}};
const TCombinationTest kTest37{37, {2, 1, 255}};
const TCombinationTest kTest38{38, {3, 1, 255}};
const TSourcedTest<TRandomTextSource> kTest39{39, {}};
const TSourcedTest<TRandomProductSource> kTest40{40, {}};
const TCombinationTest kTest41{41, {4, 0, 10}};
const TInlineFunctionTest kTest42{42, RunTest42};
const TSourcedTest<TGrowingOnesSource> kTest43{43, {}};

// By number, 1 to 43.
const TEngineTest* const kNumberedTests[] = {
    &kTest1,  &kTest2,  &kTest3,  &kTest4,  &kTest5,  &kTest6,  &kTest7,  &kTest8,  &kTest9,
    &kTest10, &kTest11, &kTest12, &kTest13, &kTest14, &kTest15, &kTest16, &kTest17, &kTest18,
    &kTest19, &kTest20, &kTest21, &kTest22, &kTest23, &kTest24, &kTest25, &kTest26, &kTest27,
    &kTest28, &kTest29, &kTest30, &kTest31, &kTest32, &kTest33, &kTest34, &kTest35, &kTest36,
    &kTest37, &kTest38, &kTest39, &kTest40, &kTest41, &kTest42, &kTest43,
};

// Runs a single test, without the ones that come before it in the full validation.
bool RunNumbered(int number) {
  return RunOnCurrentCandidate({&NumberedTest(number)});
}

}  // namespace

const TEngineTest& NumberedTest(int number) {
  // The array starts at 0 and the numbers at 1. The index is used as it comes, so number must be
  // within 1 to 43.
  return *kNumberedTests[number - 1];
}

// The 37 tests outside the long enumerations, in the order in which they run. The list is built
// once, and the reference stays valid for the rest of the program.
const std::vector<const TEngineTest*>& ChainTests() {
  static const std::vector<const TEngineTest*> tests = [] {
    std::vector<const TEngineTest*> chain;
    for (int n = 1; n <= 30; ++n) chain.push_back(&NumberedTest(n));
    for (int n = 37; n <= 43; ++n) chain.push_back(&NumberedTest(n));
    return chain;
  }();
  return tests;
}

const std::vector<const TEngineTest*>& ChainWithStateTest() {
  static const std::vector<const TEngineTest*> tests = [] {
    std::vector<const TEngineTest*> chain = ChainTests();
    chain.insert(chain.begin() + 1, &StateTest());
    return chain;
  }();
  return tests;
}

const std::vector<const TEngineTest*>& ExhaustiveTests() {
  static const std::vector<const TEngineTest*> tests = [] {
    std::vector<const TEngineTest*> exhaustive;
    for (int n = 31; n <= 36; ++n) exhaustive.push_back(&NumberedTest(n));
    return exhaustive;
  }();
  return tests;
}

const std::vector<const TEngineTest*>& ExtendedEngineTests() {
  // Owns the test objects for the life of the program. The second list holds plain pointers into
  // it and must therefore be built after it.
  static const std::vector<std::unique_ptr<TEngineTest>> owned = [] {
    std::vector<std::unique_ptr<TEngineTest>> sequences;
    for (const TExtendedTest* test : ExtendedTests()) {
      sequences.push_back(std::make_unique<TSourcedTest<TExtendedSource>>(
          test->Number(), TExtendedSource::TParameters{test}));
    }
    return sequences;
  }();
  static const std::vector<const TEngineTest*> tests = [] {
    std::vector<const TEngineTest*> views;
    for (const auto& test : owned) views.push_back(test.get());
    return views;
  }();
  return tests;
}

// The caller owns the test. It keeps the prefix as a view, so the characters must live as long as
// the test does.
std::unique_ptr<TEngineTest> HexPatternTest(int testNumber, std::string_view prefix, int firstHigh,
                                            int lastHigh) {
  return std::make_unique<THexPatternTest>(
      testNumber, THexPatternSource::TParameters{prefix, firstHigh, lastHigh});
}

std::unique_ptr<TEngineTest> CharacterCombinationTest(int testNumber, std::size_t length,
                                                      int lowest, int highest) {
  return std::make_unique<TCombinationTest>(
      testNumber, TCombinationSource::TParameters{length, lowest, highest});
}

bool RunOnCurrentCandidate(const std::vector<const TEngineTest*>& tests,
                           const TValidationObserver& onTestStart) {
  // Takes the candidate once, before the run, so a later change of StrToInt32Function does not
  // reach a run under way. The request refers to this local, which lives until the run is over.
  const TFunctionEntry entry{"", StrToInt32Function};
  // Threads keeps its default of 1, so everything happens on the calling thread, in order.
  TRunRequest request;
  request.Entries = {&entry, 1};
  request.Tests = tests;
  request.ShowErrorDialog = EngineForm->ShowErrorDialogChecked();
  request.MessageBox = [](const std::string& caption, const std::string& message) {
    EngineForm->ShowMessageBox(caption, message);
  };
  // Capturing the observer by reference is enough because RunValidation returns only after its
  // last callback.
  if (onTestStart)
    request.OnTestStart = [&onTestStart](std::size_t, int test) { onTestStart(test); };
  // No stop flag is set, so the single entry has a result unless the run itself raises. An empty
  // list of tests gives a passed verdict.
  const TEntryResult result = RunValidation(request).at(0);
  // An exception that ended the entry is raised again here for the caller, and a fault becomes an
  // exception carrying its reason. Only ordinary failed checks come back as false.
  if (result.Exception) std::rethrow_exception(result.Exception);
  if (result.Faulted) RaiseCandidateFault(result.Verdict.Detail);
  return result.Verdict.Passed;
}

// This function and the 42 after it give each test a callable of its own. Each starts a separate
// run, so a failure of one has no effect on whether another runs.
bool ValidationTest1() {
  return RunNumbered(1);
}
bool ValidationTest2() {
  return RunNumbered(2);
}
bool ValidationTest3() {
  return RunNumbered(3);
}
bool ValidationTest4() {
  return RunNumbered(4);
}
bool ValidationTest5() {
  return RunNumbered(5);
}
bool ValidationTest6() {
  return RunNumbered(6);
}
bool ValidationTest7() {
  return RunNumbered(7);
}
bool ValidationTest8() {
  return RunNumbered(8);
}
// Run alone, it draws from RandomState as it stands and leaves it 200000 draws further on when it
// passes. After a failure only the draws up to the failing text count.
bool ValidationTest9() {
  return RunNumbered(9);
}
bool ValidationTest10() {
  return RunNumbered(10);
}
bool ValidationTest11() {
  return RunNumbered(11);
}
bool ValidationTest12() {
  return RunNumbered(12);
}
bool ValidationTest13() {
  return RunNumbered(13);
}
bool ValidationTest14() {
  return RunNumbered(14);
}
bool ValidationTest15() {
  return RunNumbered(15);
}
bool ValidationTest16() {
  return RunNumbered(16);
}
bool ValidationTest17() {
  return RunNumbered(17);
}
bool ValidationTest18() {
  return RunNumbered(18);
}
bool ValidationTest19() {
  return RunNumbered(19);
}
bool ValidationTest20() {
  return RunNumbered(20);
}
bool ValidationTest21() {
  return RunNumbered(21);
}
bool ValidationTest22() {
  return RunNumbered(22);
}
bool ValidationTest23() {
  return RunNumbered(23);
}
bool ValidationTest24() {
  return RunNumbered(24);
}
bool ValidationTest25() {
  return RunNumbered(25);
}
bool ValidationTest26() {
  return RunNumbered(26);
}
bool ValidationTest27() {
  return RunNumbered(27);
}
bool ValidationTest28() {
  return RunNumbered(28);
}
bool ValidationTest29() {
  return RunNumbered(29);
}
bool ValidationTest30() {
  return RunNumbered(30);
}
bool ValidationTest31() {
  return RunNumbered(31);
}
// Unlike tests 31 and 33 to 36 this one enumerates decimal texts, slightly more than 2^32 of them.
bool ValidationTest32() {
  return RunNumbered(32);
}
bool ValidationTest33() {
  return RunNumbered(33);
}
bool ValidationTest34() {
  return RunNumbered(34);
}
bool ValidationTest35() {
  return RunNumbered(35);
}
bool ValidationTest36() {
  return RunNumbered(36);
}
bool ValidationTest37() {
  return RunNumbered(37);
}
bool ValidationTest38() {
  return RunNumbered(38);
}
bool ValidationTest39() {
  return RunNumbered(39);
}
bool ValidationTest40() {
  return RunNumbered(40);
}
bool ValidationTest41() {
  return RunNumbered(41);
}
bool ValidationTest42() {
  return RunNumbered(42);
}
bool ValidationTest43() {
  return RunNumbered(43);
}

bool ValidateSelectedFunction() {
  // An empty observer means that nobody is told when a test starts.
  return ValidateSelectedFunction(nullptr);
}

bool ValidateSelectedFunction(const TValidationObserver& onTestStart) {
  if (!RunOnCurrentCandidate(ChainWithStateTest(), onTestStart)) return false;
  std::vector<const TEngineTest*> rest;
  if (!EngineForm->FasterValidationChecked()) rest = ExhaustiveTests();
  if (EngineForm->ExtendedValidationChecked()) {
    const auto& extended = ExtendedEngineTests();
    rest.insert(rest.end(), extended.begin(), extended.end());
  }
  return RunOnCurrentCandidate(rest, onTestStart);
}

bool ValidateHexPatterns(int testNumber, std::string_view prefix, int firstHigh, int lastHigh) {
  // The local owns the test and keeps it alive until the run has returned, since the list holds
  // only a pointer.
  const auto test = HexPatternTest(testNumber, prefix, firstHigh, lastHigh);
  return RunOnCurrentCandidate({test.get()});
}

bool ValidateCharacterCombinations(int testNumber, std::size_t length, int lowest, int highest) {
  const auto test = CharacterCombinationTest(testNumber, length, lowest, highest);
  return RunOnCurrentCandidate({test.get()});
}

const THexQuadTable& HexQuadTable() {
  static const THexQuadTable table = [] {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    THexQuadTable quads;
    for (std::size_t v = 0; v < quads.size(); ++v) {
      // The first character comes from bits 12 to 15 and the last from bits 0 to 3, with leading
      // zeros kept: 0x1AF becomes "01AF".
      for (std::size_t p = 0; p < 4; ++p) quads[v][p] = kDigits[(v >> (12 - 4 * p)) & 15];
    }
    return quads;
  }();
  return table;
}

std::string FormatValidationLine(const std::string& name, char placementDigit, bool passed) {
  // Three fields separated by tabs, for instance a name, "3" and "Passed", with no line end.
  return name + '\t' + placementDigit + '\t' + (passed ? "Passed" : "Failed");
}

std::vector<const TEngineTest*> ValidationRunTests(bool faster, bool extended) {
  std::vector<const TEngineTest*> tests = ChainWithStateTest();
  if (!faster) tests.insert(tests.end(), ExhaustiveTests().begin(), ExhaustiveTests().end());
  if (extended) {
    tests.insert(tests.end(), ExtendedEngineTests().begin(), ExtendedEngineTests().end());
  }
  return tests;
}
