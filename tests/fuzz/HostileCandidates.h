#pragma once

// Deliberately broken candidates, for showing what the fuzzer finds; linked into the
// demonstration target fuzz_hostile_candidates only. Each converts like the reference except on
// the rare texts where a "-" stands before a hexadecimal pattern with its top bit set, whose
// negation wraps ("-$80000001" gives 2147483647): there it returns the reference's value and then
// breaks one rule (or returns a plausible wrong value).

#include <cstddef>
#include <cstdint>

#include "candidates/StrToInt32RTLUnit.h"

struct THostileCandidate {
  const char* Key;          // the value of S32_FUZZ_HOSTILE that selects it
  const char* Misbehaviour;  // what it does on the rare texts
  TStrToInt32Function Func;
};

// The hostile candidate named by the environment variable S32_FUZZ_HOSTILE; ends the process
// with the list of keys when the variable is missing or names none.
const THostileCandidate& SelectedHostileCandidate();
