// Full validation, the six 2^32 enumerations included, of each faulty candidate: the enumerations
// catch none that Faster Validation misses.

#include <gtest/gtest.h>

#include "tests/extended/FaultyValidation.h"

namespace {

class FullValidationOf43 : public ::testing::TestWithParam<TFaultyCandidate> {
 protected:
  static void SetUpTestSuite() { PrepareFaultyValidation(); }
};

INSTANTIATE_TEST_SUITE_P(Faulty, FullValidationOf43, ::testing::ValuesIn(FaultyCandidates()),
                         FaultyName);

TEST_P(FullValidationOf43, FailsAtTheTableTestOrPasses) {
  TValidationSettings settings;
  settings.FasterValidation = false;
  settings.ExtendedValidation = false;
  const TValidationVerdict verdict = ValidateFaulty(GetParam(), settings);
  EXPECT_EQ(verdict.Passed, GetParam().FirstFailingOf43 == 0);
  EXPECT_EQ(verdict.FailingTest, GetParam().FirstFailingOf43) << verdict.Detail;
}

}  // namespace
