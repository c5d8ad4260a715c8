#pragma once

#include <span>

#include "tests/extended/FaultyCandidates.h"

// A second table of faulty candidates, each wrong in one place, carried by scanners built unlike
// the three of FaultyCandidates: a two-pass scanner that finds the digit span before converting
// it, a table-driven state machine, one that leaves the conversion to strtoull after its own
// checks, a 32-bit accumulator tested before each multiplication (or after it), one that reads
// the text from its end back to its start, one that skips blanks and converts decimal digits
// eight at a time in a 64-bit word, one that finds the text's length a word at a time, one that
// accumulates the negated value, one that trims the text first, one with a fast path for short
// texts of plain digits, one that looks for the prefix before the sign, and one that special-cases
// the negative bound. Named "StrToInt32_FLT_Pas_<n>_a" from 201 on.
std::span<const TFaultyCandidate> HeldOutStyleFaults();

// The twelve scanners without a fault, named from 301 on: each agrees with the reference, so each
// faulty candidate fails through its fault alone.
std::span<const TFunctionEntry> HeldOutStyleScanners();
