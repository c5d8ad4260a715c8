#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "candidates/StrToInt32RTLUnit.h"
#include "registry/FunctionRegistry.h"
#include "validation/EngineTest.h"
#include "validation/ValidationEngine.h"

// ---- Faulty candidates ----

// How a deviating candidate answers one text; every other text it answers as the reference.
struct TDeviation {
  enum class TKind {
    Value,           // returns Value
    Rejection,       // rejects the text as the contract says
    ShortMessage,    // raises EConvertError quoting only the text's first character
    IntOverflow,     // raises EIntOverflow
    OtherException,  // raises Exception
    Fault,           // reads an unmapped address
  };
  std::string Text;
  TKind Kind = TKind::Value;
  int32_t Value = 0;
};

// A candidate that deviates from the reference on `deviations` only, and keeps no state: it may
// run on many threads at once. There are four slots, each its own function; a slot's deviations
// must not change while a run uses it.
TStrToInt32Function DeviatingCandidate(std::size_t slot, std::vector<TDeviation> deviations);

// Like the reference, but its rejection messages quote at most the first 1000 characters.
int32_t CuttingLongMessages(const char* chars, std::size_t length);

// ---- Runs and what they show ----

// What a run showed: the verdicts, every failure report's message in order, and the generator's
// state afterwards.
struct TRunRecord {
  struct TVerdict {
    bool Passed = false;
    int FailingTest = 0;
    std::string Detail;
    bool operator==(const TVerdict&) const = default;
  };
  std::vector<TVerdict> Verdicts;
  std::vector<std::string> Messages;
  uint32_t RandomState = 0;
  bool operator==(const TRunRecord&) const = default;
};

std::ostream& operator<<(std::ostream& out, const TRunRecord& record);

// Runs `tests` on `candidates` with `threads` threads and the dialog on, from the generator
// state `seed`.
TRunRecord RunEngine(const std::vector<TStrToInt32Function>& candidates,
                     const std::vector<const TEngineTest*>& tests, int threads, uint32_t seed);

// The message of a failure report.
std::string FailureMessage(int test, const std::string& text, int32_t result);
