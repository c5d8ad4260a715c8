/*
 * Compares a candidate's conversions with reference values computed once at construction, and
 * words the first problem found as text. The constructor stores texts and expected values under
 * the same indices, and the check pairs them by those. Sets are called in order, and a finding in
 * one keeps the later ones from being called.
 */
#include "benchmark/BenchmarkCheck.h"

#include <cmath>
#include <exception>
#include <string_view>

#include "candidates/StrToInt32RTLUnit.h"
#include "candidates/SysUtils.h"

namespace {

std::string StringName(std::size_t subBench, std::size_t index, const TTextRef& text) {
  return "SubBench" + std::to_string(subBench + 1) + " string " + std::to_string(index) + " '" +
         std::string(text.Chars, text.Length) + "'";
}

std::string AbnormalEnd(const TBatchOutcome& outcome) {
  switch (outcome.End) {
    case TBatchEnd::Raised:
      return "raised " + ExceptionDetail(outcome.Exception);
    case TBatchEnd::Broken:
    case TBatchEnd::Faulted:
    case TBatchEnd::TimedOut:
    case TBatchEnd::Completed:
      break;
  }
  return outcome.Reason;
}

}  // namespace

// `subBench` counts from zero, so 1 is told as SubBench2. NaN fails the finite test, and an
// infinity of either sign is told as "infinite", since that is tested before "negative".
std::string UnsoundFigure(int subBench, double figure) {
  if (std::isfinite(figure) && figure >= 0) return {};
  const std::string value = std::isnan(figure)   ? "nan"
                            : std::isinf(figure) ? "infinite"
                                                 : "negative";
  return "the figure of SubBench" + std::to_string(subBench + 1) + " is " + value;
}

TBenchmarkCheck::TBenchmarkCheck() {
  for (std::size_t k = 0; k < SubBenchmarkCount; ++k) {
    std::vector<TTextRef> texts;
    for (const AnsiString& text : *SubBenchmarks[k].Strings) {
      texts.push_back({text.data(), text.length()});
      expected_[k].push_back(ReferenceStrToInt32(text.data(), text.length()));
    }
    texts_[k] = std::make_unique<TGuardedTexts>(texts);
  }
}

std::string TBenchmarkCheck::Check(TStrToInt32Function candidate,
                                   const TCallSettings& calls) const {
  for (std::size_t k = 0; k < SubBenchmarkCount; ++k) {
    const std::span<const TTextRef> texts = texts_[k]->Texts();
    // Sized before the call because the results are written through a bare pointer; resetting also
    // clears the previous set's results.
    results_.assign(texts.size(), TCallResult{});
    const TBatchOutcome outcome = CallCandidate(candidate, texts, results_.data(), calls);
    // Values come before the abnormal end, so a wrong result from an earlier string is what gets
    // reported. With Calls at 17, strings 0 to 16 are compared, then string 17 is named as the one
    // that ended the batch.
    for (std::size_t i = 0; i < outcome.Calls; ++i) {
      const TCallResult& result = results_[i];
      if (result.Rejected) return "rejected " + StringName(k, i, texts[i]);
      if (result.Value != expected_[k][i]) {
        return "returned " + std::to_string(result.Value) + " for " + StringName(k, i, texts[i]) +
               ", expected " + std::to_string(expected_[k][i]);
      }
    }
    if (outcome.End != TBatchEnd::Completed) {
      return AbnormalEnd(outcome) + " on " + StringName(k, outcome.Calls, texts[outcome.Calls]);
    }
  }
  return {};
}
