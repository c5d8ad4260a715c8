#pragma once

// A batch of texts for CallCandidate in tests: each text in storage of its own, and the results.

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "candidates/AnsiString.h"
#include "validation/CandidateCall.h"

class TBatchTexts {
 public:
  TBatchTexts() = default;
  TBatchTexts(std::initializer_list<AnsiString> texts) : texts_(texts) {}
  explicit TBatchTexts(std::vector<AnsiString> texts) : texts_(std::move(texts)) {}

  void Add(AnsiString text) { texts_.push_back(std::move(text)); }

  TBatchOutcome Call(TStrToInt32Function candidate, const TCallSettings& settings = {}) {
    refs_.clear();
    for (const AnsiString& text : texts_) refs_.push_back({text.data(), text.length()});
    results_.assign(texts_.size(), TCallResult{-1, false});
    return CallCandidate(candidate, refs_, results_.data(), settings);
  }

  std::size_t Size() const { return texts_.size(); }
  const AnsiString& Text(std::size_t i) const { return texts_[i]; }
  const std::vector<TCallResult>& Results() const { return results_; }

 private:
  std::vector<AnsiString> texts_;
  std::vector<TTextRef> refs_;
  std::vector<TCallResult> results_;
};

// What the reference gives for `text`, as a TCallResult.
TCallResult ReferenceResult(const AnsiString& text);

// "Completed", "Raised", ...
std::string EndName(TBatchEnd end);

// The message of an outcome's exception ("EIntOverflow: Integer overflow"), or "".
std::string ExceptionText(const TBatchOutcome& outcome);

// What a candidate must leave as it found it besides registers: MXCSR, the x87 control word and
// the direction flag, the x87 stack empty, the upper vector state clear where the processor
// reports it (zero on hosts other than x86-64).
struct TControlState {
  uint32_t Mxcsr = 0;  // its control bits
  uint16_t X87ControlWord = 0;
  uint16_t X87TagWord = 0;
  bool DirectionFlag = false;
  bool UpperVectorInUse = false;
  friend bool operator==(const TControlState&, const TControlState&) = default;
};
TControlState ReadControlState();

// Runs `body` on a thread of its own and waits for it: a thread's stack has a fixed size, while
// the main thread's may grow as far as the host's limits let it, so that is where candidates that
// run out of stack are called.
void OnAThreadOfItsOwn(const std::function<void()>& body);

inline bool operator==(const TCallResult& a, const TCallResult& b) {
  return a.Value == b.Value && a.Rejected == b.Rejected;
}
