#pragma once

#include <cstdint>
#include <string>

#include "candidates/StrToInt32RTLUnit.h"
#include "validation/ExtendedTests.h"

// Runs the extended tests on a candidate directly, without the driver: every text gets the
// reference check (the reference's value, or the rejection with the message for the whole text)
// and the first text that fails ends the run, as in validation.

// Where a candidate first failed; Test is 0 when it passed every text.
struct TExtendedFailure {
  int Test = 0;
  uint64_t Index = 0;
  std::string Text;
  // What the candidate did, for a test's failure message.
  std::string Detail;
};

TExtendedFailure RunExtendedTest(const TExtendedTest& test, TStrToInt32Function candidate);
// The tests in their order, up to the first failing one.
TExtendedFailure RunExtendedTests(TStrToInt32Function candidate);

// "test 47, text 12 \"+2147483648\": returned -2147483648, expected rejection", or "passed".
std::string DescribeFailure(const TExtendedFailure& failure);
