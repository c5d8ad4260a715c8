#pragma once

#include <cstdint>
#include <vector>

#include "candidates/AnsiString.h"

// One validation record: a text and, for a valid text, its value (0 for an invalid one).
struct TTestSet {
  AnsiString TestString;
  int32_t ExpectedValue = 0;
};

// Valid texts with their values, and texts that every candidate must reject; in a fixed order,
// since the tests walk them from the first row and stop at the first failing one.
extern std::vector<TTestSet> ValidTestSets;
extern std::vector<TTestSet> InvalidTestSets;

void BuildValidTestSets();
void BuildInvalidTestSets();

// Every data set the engine works on, in the order the window's creation builds them: the three
// benchmark sets, then the valid and the invalid test sets.
void BuildDataSets();
