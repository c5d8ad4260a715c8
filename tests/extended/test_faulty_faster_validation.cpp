// Faster Validation of the 43 tests on each faulty candidate: it fails those it catches at the
// test the table names, and passes the others, which only the extended tests catch.

#include <gtest/gtest.h>

#include "tests/extended/FaultyValidation.h"

namespace {

class FasterValidationOf43 : public ::testing::TestWithParam<TFaultyCandidate> {
 protected:
  static void SetUpTestSuite() { PrepareFaultyValidation(); }
};

INSTANTIATE_TEST_SUITE_P(Faulty, FasterValidationOf43, ::testing::ValuesIn(FaultyCandidates()),
                         FaultyName);

TEST_P(FasterValidationOf43, FailsAtTheTableTestOrPasses) {
  TValidationSettings settings;
  settings.FasterValidation = true;
  settings.ExtendedValidation = false;
  const TValidationVerdict verdict = ValidateFaulty(GetParam(), settings);
  EXPECT_EQ(verdict.Passed, GetParam().FirstFailingOf43 == 0);
  EXPECT_EQ(verdict.FailingTest, GetParam().FirstFailingOf43) << verdict.Detail;
}

}  // namespace
