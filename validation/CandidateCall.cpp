#include "validation/CandidateCall.h"

#include <string_view>

#include "candidates/SysUtils.h"
#include "validation/FaultGuard.h"

namespace {

bool QuotesWholeText(const EConvertError& error, const TTextRef& text) {
  return error.Message() == FormatInvalidIntegerMessage(text.Chars, text.Length);
}

}  // namespace

// A plain call of each text: exceptions are caught per text, faults end the batch.
TBatchOutcome CallCandidate(TStrToInt32Function candidate, std::span<const TTextRef> texts,
                            TCallResult* results, const TCallSettings&) {
  TBatchOutcome outcome;
  try {
    RunWithFaultGuard([&] {
      for (; outcome.Calls < texts.size(); ++outcome.Calls) {
        const TTextRef& text = texts[outcome.Calls];
        TCallResult& result = results[outcome.Calls];
        try {
          result.Value = candidate(text.Chars, text.Length);
          result.Rejected = false;
        } catch (const EConvertError& error) {
          if (!QuotesWholeText(error, text)) throw;
          result.Rejected = true;
        }
      }
    });
  } catch (const EExternal& fault) {
    outcome.End = TBatchEnd::Faulted;
    outcome.Reason = fault.Message();
  } catch (...) {
    outcome.End = TBatchEnd::Raised;
    outcome.Exception = std::current_exception();
  }
  return outcome;
}
