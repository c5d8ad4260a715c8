/*
 * Turns the outcome of a batch of candidate calls into at most one failure and the action the
 * driver takes on it. FirstFailure compares the returned results with their expectations in order,
 * and FailureAt builds the record for the text it stops at, asking FailureActionOf for the action.
 * A sequence window reuses the same checks by shifting indices into the longer test and back.
 */
#include "validation/EngineTest.h"

#include "candidates/StrToInt32RTLUnit.h"

TExpectation TExpectation::Reference(const char* chars, std::size_t length) {
  int32_t value;
  return TryReferenceStrToInt32(chars, length, value) ? ValueOf(value) : Rejection();
}

namespace {

// Rethrows to sort the exception by class, so `exception` must not be null. ReportOnlyIntOverflow
// reports in the second handler but leaves the test in the last.
TFailureAction RejectionCheckRaised(const std::exception_ptr& exception, TOtherExceptions others) {
  try {
    std::rethrow_exception(exception);
  } catch (const EConvertError&) {
    // Raised otherwise than for the whole text: the message is wrong.
    return TFailureAction::FailSilently;
  } catch (const EIntOverflow&) {
    return others == TOtherExceptions::LeaveTest ? TFailureAction::LeaveTest
                                                 : TFailureAction::Report;
  } catch (...) {
    return others == TOtherExceptions::Report ? TFailureAction::Report : TFailureAction::LeaveTest;
  }
}

}  // namespace

TFailureAction FailureActionOf(const TExpectation& expected, TBatchEnd end,
                               const std::exception_ptr& exception, TOtherExceptions others) {
  switch (end) {
    case TBatchEnd::Completed:
      // A wrong value, a value for a text to be rejected, or a rejection of a valid text.
      return TFailureAction::Report;
    case TBatchEnd::Raised:
      return expected.Kind == TExpectation::TKind::Rejection
                 ? RejectionCheckRaised(exception, others)
                 : TFailureAction::Report;
    case TBatchEnd::Broken:
    case TBatchEnd::Faulted:
    case TBatchEnd::TimedOut:
      break;
  }
  return TFailureAction::Fault;
}

std::optional<TTextFailure> FirstFailure(const TTextBatch& batch, const TBatchOutcome& outcome,
                                         TOtherExceptions others) {
  std::size_t k = 0;
  for (; k < outcome.Calls; ++k) {
    const TExpectation& expected = batch.Expected[k];
    const TCallResult& result = batch.Results[k];
    // Any kind but Value is checked as a rejection, so texts of kind None must be kept out of the
    // batch.
    const bool met = expected.Kind == TExpectation::TKind::Value
                         ? !result.Rejected && result.Value == expected.Value
                         : result.Rejected;
    if (!met) break;
  }
  // With Calls 5 and End Raised, texts 0 to 4 may all pass, yet text 5 ended the batch and is the
  // failure.
  if (k == outcome.Calls && outcome.End == TBatchEnd::Completed) return std::nullopt;
  return FailureAt(batch, k, outcome, others);
}

TTextFailure FailureAt(const TTextBatch& batch, std::size_t k, const TBatchOutcome& outcome,
                       TOtherExceptions others) {
  // A text before outcome.Calls did return, so its mismatch counts as Completed even if a later
  // call raised.
  const TBatchEnd end = k < outcome.Calls ? TBatchEnd::Completed : outcome.End;
  TTextFailure failure;
  failure.Index = batch.Indices[k];
  failure.Action = FailureActionOf(batch.Expected[k], end, outcome.Exception, others);
  const TTextRef& text = batch.Texts[k];
  if (text.Chars != nullptr) failure.Text.assign(text.Chars, text.Length);
  if (k < outcome.Calls) failure.Result = batch.Results[k];
  if (end == TBatchEnd::Raised) failure.Exception = outcome.Exception;
  if (failure.Action == TFailureAction::Fault) failure.Reason = outcome.Reason;
  return failure;
}

std::optional<TTextFailure> TSequenceWindow::Check(const TChunkContext& context, uint64_t begin,
                                                   uint64_t end) const {
  TChunkContext shifted = context;
  // Keeps LowestFailure in window numbering: with first_ 1000, inner index 1050 is compared as 50.
  // Adding lets windows nest.
  shifted.LowestFailureBase += first_;
  std::optional<TTextFailure> failure = test_.Check(shifted, first_ + begin, first_ + end);
  if (failure) failure->Index -= first_;
  return failure;
}
