#pragma once

#include <atomic>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <string>

#include "validation/CandidateCall.h"
#include "validation/FailureReport.h"
#include "validation/GuardedTexts.h"

// The validation tests as the engine runs them. A test is either a sequence, an indexable list of
// texts with one check each that ends at its first failing text, which the engine cuts into
// contiguous chunks for any thread; or an inline test (fixed lists with rules of their own), run
// whole, one call per text, when the driver reaches it.

// What a check expects of one text.
struct TExpectation {
  enum class TKind : uint8_t {
    None,       // the text is not tested
    Value,      // the candidate must return Value
    Rejection,  // the candidate must reject the whole text
  };
  int32_t Value = 0;
  TKind Kind = TKind::None;

  static TExpectation ValueOf(int32_t value) { return {value, TKind::Value}; }
  static TExpectation Rejection() { return {0, TKind::Rejection}; }
  // A reference check: the reference's value, or its rejection.
  static TExpectation Reference(const char* chars, std::size_t length);
};

// What a rejection check does with an exception other than EConvertError.
enum class TOtherExceptions : uint8_t {
  Report,                 // report, stop
  LeaveTest,              // not caught: it leaves the test
  ReportOnlyIntOverflow,  // EIntOverflow: report, stop; any other class leaves the test
};

// What the driver does about the text on which a check failed.
enum class TFailureAction : uint8_t {
  Report,        // the failure report, then the test fails
  FailSilently,  // a rejection with another message: the test fails without a report
  LeaveTest,     // the exception leaves the test and the driver
  Fault,         // the call broke, faulted or hung: the validation ends with its reason
};

// The action for a call on a text whose check failed: it ended as `end` (Completed with the
// value or rejection in `result`, or Raised with `exception`).
TFailureAction FailureActionOf(const TExpectation& expected, TBatchEnd end,
                               const std::exception_ptr& exception, TOtherExceptions others);

// The first failing text of a sequence.
struct TTextFailure {
  uint64_t Index = 0;
  TFailureAction Action = TFailureAction::Report;
  std::string Text;
  // What the failing call gave: its value or rejection when it returned, else what it raised.
  TCallResult Result;
  std::exception_ptr Exception;
  std::string Reason;  // Fault
};

// Where a chunk of a sequence runs: the candidate, and when to give up early.
struct TChunkContext {
  TStrToInt32Function Candidate = nullptr;
  TCallSettings Calls;
  // The generator's state before the test's first text (not the chunk's).
  uint32_t RandomStart = 0;
  // Any of these may be null. The chunk is abandoned when the run is asked to stop, when its
  // entry needs it no more, or when a failure before `next` is known.
  const std::atomic<bool>* Stop = nullptr;
  const std::atomic<bool>* Cancelled = nullptr;
  const std::atomic<uint64_t>* LowestFailure = nullptr;
  // The index from which LowestFailure counts: the first text of a window onto a longer test.
  uint64_t LowestFailureBase = 0;

  bool ShouldStop(uint64_t next) const {
    return (Stop != nullptr && Stop->load(std::memory_order_relaxed)) ||
           (Cancelled != nullptr && Cancelled->load(std::memory_order_relaxed)) ||
           (LowestFailure != nullptr &&
            LowestFailure->load(std::memory_order_relaxed) < next - LowestFailureBase);
  }
};

class TSequenceTest;
class TInlineTest;

class TEngineTest {
 public:
  explicit TEngineTest(int number) : number_(number) {}
  virtual ~TEngineTest() = default;
  TEngineTest(const TEngineTest&) = delete;
  TEngineTest& operator=(const TEngineTest&) = delete;

  // The number the failure report names.
  int Number() const { return number_; }
  // True for a test during which nothing else may call any candidate: the run hands out no
  // chunk of it or of what follows it until it has passed.
  virtual bool RunsAlone() const { return false; }
  virtual const TSequenceTest* AsSequence() const { return nullptr; }
  virtual const TInlineTest* AsInline() const { return nullptr; }

 private:
  const int number_;
};

class TSequenceTest : public TEngineTest {
 public:
  // costPerText: the cost of one text in units of one short conversion (2 for a reference check).
  TSequenceTest(int number, uint64_t count, double costPerText = 1)
      : TEngineTest(number), count_(count), costPerText_(costPerText) {}
  const TSequenceTest* AsSequence() const override { return this; }

  uint64_t Count() const { return count_; }
  // The cost of the texts before `index`, for cutting chunks of equal cost and for progress.
  virtual double CostBefore(uint64_t index) const {
    return costPerText_ * static_cast<double>(index);
  }
  // The generator draws that the first `count` texts take; tests that draw none give 0.
  virtual uint64_t DrawsThrough(uint64_t) const { return 0; }
  // Checks the texts [begin, end) in order and returns the first failing one; none when all pass
  // or when the context says to stop. Thread-safe.
  virtual std::optional<TTextFailure> Check(const TChunkContext& context, uint64_t begin,
                                            uint64_t end) const = 0;

 private:
  const uint64_t count_;
  const double costPerText_;
};

// The texts [first, first + count) of a sequence as a test of its own, with the same number,
// checks and cost; for measuring and testing a part of a long enumeration. Not for tests that
// draw from the generator.
class TSequenceWindow final : public TSequenceTest {
 public:
  TSequenceWindow(const TSequenceTest& test, uint64_t first, uint64_t count)
      : TSequenceTest(test.Number(), count), test_(test), first_(first) {}

  double CostBefore(uint64_t index) const override {
    return test_.CostBefore(first_ + index) - test_.CostBefore(first_);
  }
  std::optional<TTextFailure> Check(const TChunkContext& context, uint64_t begin,
                                    uint64_t end) const override;

 private:
  const TSequenceTest& test_;
  const uint64_t first_;
};

// The checks of the inline tests: one checked call per text, the failure report at once. A call
// that leaves the test (an exception the test does not catch, a fault) ends the validation from
// inside these checks.
class TInlineChecks {
 public:
  enum class TValueResult { Passed, Mismatch, Raised };

  virtual ~TInlineChecks() = default;
  // Value check: another value or any exception is reported.
  virtual TValueResult CheckValue(int test, TTextRef text, int32_t expected) = 0;
  // Rejection check: the rejection of the whole text passes; another message fails silently.
  virtual bool RejectionCheck(int test, TTextRef text,
                              TOtherExceptions others = TOtherExceptions::Report) = 0;

  bool ValueCheck(int test, TTextRef text, int32_t expected) {
    return CheckValue(test, text, expected) == TValueResult::Passed;
  }

  // For tests that make calls of their own: the candidate and how to call it.
  virtual TStrToInt32Function Candidate() const = 0;
  virtual const TCallSettings& Calls() const = 0;
  // The failure report of a failure such a test found: what the failing call gave, and why the
  // test failed it, which the report shows and the verdict keeps as its detail.
  virtual void ReportWithReason(int test, TTextRef text, const TFailingResult& failing,
                                const std::string& reason) = 0;
  // A call of such a test broke, faulted or hung on `text`: the validation ends with `reason`.
  [[noreturn]] virtual void Fault(int test, TTextRef text, const std::string& reason) = 0;
};

class TInlineTest : public TEngineTest {
 public:
  using TEngineTest::TEngineTest;
  const TInlineTest* AsInline() const override { return this; }
  virtual bool Run(TInlineChecks& checks) const = 0;
};

// ---- Checking a sequence in batches ----

inline constexpr std::size_t kBatchTexts = 1024;

// One batch of texts for CallCandidate, with what each must give.
struct TTextBatch {
  TTextRef Texts[kBatchTexts];
  TExpectation Expected[kBatchTexts];
  uint64_t Indices[kBatchTexts];
  TCallResult Results[kBatchTexts];
};

// The first failing text of a batch after the call that ended as `outcome`.
std::optional<TTextFailure> FirstFailure(const TTextBatch& batch, const TBatchOutcome& outcome,
                                         TOtherExceptions others);
// The failure of text k of a batch: its check failed (k < outcome.Calls), or the call on it
// ended the batch.
TTextFailure FailureAt(const TTextBatch& batch, std::size_t k, const TBatchOutcome& outcome,
                       TOtherExceptions others);

// A source for the long enumerations of values (tests 31 to 36): every index is tested against
// the value that it determines, and the source writes a whole batch of texts at once, keeping
// what stays the same from batch to batch. WriteTexts(first, count, texts) makes the texts of
// indices [first, first + count) in texts[0, count), ValueAt(index) gives a text's value; both
// see the indices in order.
template <typename TSource>
concept TValueEnumeration = requires(TSource& source, uint64_t index, std::size_t count,
                                     TTextRef* texts) {
  source.WriteTexts(index, count, texts);
  { source.ValueAt(index) } -> std::same_as<int32_t>;
};

// The first of results[0, calls) that is not the value `source` gives its index `first + k` (or
// is a rejection), or `calls` when none: a pass without a branch, which the compiler turns into
// vector code (ValidationTests.cpp is built for it), and a look at each text only after a miss.
template <TValueEnumeration TSource>
std::size_t FirstWrongValue(const TSource& source, uint64_t first, const TCallResult* results,
                            std::size_t calls) {
  // A result as its word: the value, then Rejected, then padding, which the checked call writes
  // as zero; padding otherwise only sends the batch to the look at each text.
  uint64_t differences = 0;
  for (std::size_t k = 0; k < calls; ++k) {
    uint64_t word;
    std::memcpy(&word, &results[k], sizeof word);
    differences |= word ^ static_cast<uint32_t>(source.ValueAt(first + k));
  }
  if (differences == 0) return calls;
  std::size_t k = 0;
  while (k < calls && !results[k].Rejected && results[k].Value == source.ValueAt(first + k)) ++k;
  return k;
}

// Checks the texts [begin, end) that `source` makes. A TValueEnumeration fills whole batches;
// any other source is asked for the indices in order, each once: Make(index, slot, text,
// expected) writes the text into its storage for batch position `slot` (which must stay valid
// until the next batch), and returns false for an index that tests nothing.
template <typename TSource>
std::optional<TTextFailure> CheckTexts(const TChunkContext& context, TOtherExceptions others,
                                       TSource& source, uint64_t begin, uint64_t end) {
  const auto batch = std::make_unique<TTextBatch>();
  TGuardedSlots& guardedSlots = ThisThreadGuardedSlots();
  for (uint64_t index = begin; index < end;) {
    if (context.ShouldStop(index)) return std::nullopt;
    const uint64_t batchEnd = end - index < kBatchTexts ? end : index + kBatchTexts;
    if constexpr (TValueEnumeration<TSource>) {
      const auto count = static_cast<std::size_t>(batchEnd - index);
      source.WriteTexts(index, count, batch->Texts);
      const TGuardedShare guarded(guardedSlots, batch->Texts, count, index / kBatchTexts);
      const TBatchOutcome outcome =
          CallCandidate(context.Candidate, {batch->Texts, count}, batch->Results, context.Calls);
      const std::size_t k = FirstWrongValue(source, index, batch->Results, outcome.Calls);
      if (k < count) {
        batch->Expected[k] = TExpectation::ValueOf(source.ValueAt(index + k));
        batch->Indices[k] = index + k;
        return FailureAt(*batch, k, outcome, others);
      }
      index = batchEnd;
    } else {
      std::size_t count = 0;
      for (; index < batchEnd; ++index) {
        if (source.Make(index, count, batch->Texts[count], batch->Expected[count])) {
          batch->Indices[count++] = index;
        }
      }
      if (count == 0) continue;
      const TGuardedShare guarded(guardedSlots, batch->Texts, count, index / kBatchTexts);
      const TBatchOutcome outcome =
          CallCandidate(context.Candidate, {batch->Texts, count}, batch->Results, context.Calls);
      if (auto failure = FirstFailure(*batch, outcome, others)) return failure;
    }
  }
  return std::nullopt;
}
