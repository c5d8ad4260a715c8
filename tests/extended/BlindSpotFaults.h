#pragma once

#include <span>
#include <string_view>

#include "tests/extended/FaultyCandidates.h"

// A third table of faulty candidates, of the three kinds that depend on more than a text's
// characters: a fault at one position of a long text (block-wise copies and scans with a wrong
// lane past the first few blocks), a fault that depends on where the text starts in memory (head
// code for unaligned starts, a word read past the NUL at the end of a page), and state kept
// between calls (a cache of the last text, a static scratch buffer). Named
// "StrToInt32_FLT_Pas_<n>_a" from 401 on.
//
// The address-dependent ones need a kind of text that none of the 43 tests has, so that where the
// build puts those tests' literals does not matter. The stateful ones fail the state test, which
// every validation runs right after test 1, with FirstFailingOf43 and FirstFailingExtended both
// naming it.
std::span<const TFaultyCandidate> PositionAndAddressFaults();

struct TStatefulFault {
  TFaultyCandidate Candidate;
  std::string_view Reason;  // what the state test says of it
};
std::span<const TStatefulFault> StatefulFaults();
