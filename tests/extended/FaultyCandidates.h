#pragma once

#include <ostream>
#include <span>
#include <string_view>
#include <vector>

#include "candidates/StrToInt32RTLUnit.h"
#include "registry/FunctionRegistry.h"

// Candidates that are each wrong in one place, the way a contributor's routine could plausibly
// be: a bound, a sign, a prefix, a limit, an accumulator's width, the rejection message, blank,
// NUL or non-ASCII handling, the case of a prefix or a digit. Three scanners of different shape
// carry them: a plain one-pass scanner, one with its first digits unrolled, and one that counts
// digits into a 64-bit accumulator.

struct TFaultyCandidate {
  TFunctionEntry Entry;  // named "StrToInt32_FLT_Pas_<n>_a"
  std::string_view Fault;
  // The first test that fails it in Faster Validation of the 43 tests; 0 when it passes them all.
  int FirstFailingOf43;
  // The first extended test that fails it when they run alone.
  int FirstFailingExtended;
};

std::span<const TFaultyCandidate> FaultyCandidates();

// A row of a table of faulty candidates; the table names them "StrToInt32_FLT_Pas_<n>_a", n
// counting on from its first number.
struct TFaultRow {
  TStrToInt32Function Func;
  std::string_view Fault;
  int FirstFailingOf43;
  int FirstFailingExtended;
};
std::vector<TFaultyCandidate> NumberedFaultyCandidates(std::span<const TFaultRow> rows,
                                                       int firstNumber);

// How a test names a faulty candidate it takes as its parameter.
inline void PrintTo(const TFaultyCandidate& candidate, std::ostream* out) {
  *out << candidate.Entry.Name;
}

// The three scanners without a fault: they agree with the reference, so each faulty candidate
// fails through its fault alone.
std::span<const TFunctionEntry> FaultFreeScanners();
