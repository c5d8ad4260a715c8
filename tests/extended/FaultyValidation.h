#pragma once

#include <gtest/gtest.h>

#include <string>

#include "tests/extended/FaultyCandidates.h"
#include "validation/ValidationEngine.h"

// Validation of the faulty candidates through the driver, one entry at a time.

class TSilentListener : public TValidationListener {
 public:
  void ShowFailureReport(const std::string&, const std::string&) override {}
};

// Builds the data sets and registers the faulty candidates, once per process.
void PrepareFaultyValidation();

TValidationVerdict ValidateFaulty(const TFaultyCandidate& candidate,
                                  const TValidationSettings& settings);

inline std::string FaultyName(const ::testing::TestParamInfo<TFaultyCandidate>& info) {
  return info.param.Entry.Name;
}

inline void PrintTo(const TFaultyCandidate& candidate, std::ostream* out) {
  *out << candidate.Entry.Name << " (" << candidate.Fault << ")";
}
