#pragma once

#include <gtest/gtest.h>

#include <string>

#include "tests/extended/FaultyCandidates.h"
#include "validation/ValidationEngine.h"

// Validation of the faulty candidates through the driver, one entry at a time on one thread, so
// that the tests of several candidates can run side by side.

// Builds the data sets and registers the faulty candidates, once per process.
void PrepareFaultyValidation();

struct TFaultyRun {
  bool Faster = true;
  bool Extended = true;
  int Jobs = 1;
};

TValidationVerdict ValidateFaulty(const TFaultyCandidate& candidate, TFaultyRun run);

// The test that ends a validation with the extended tests after the 43.
inline int FirstFailingWithExtended(const TFaultyCandidate& candidate) {
  return candidate.FirstFailingOf43 != 0 ? candidate.FirstFailingOf43
                                         : candidate.FirstFailingExtended;
}

inline std::string FaultyName(const ::testing::TestParamInfo<TFaultyCandidate>& info) {
  return info.param.Entry.Name;
}
