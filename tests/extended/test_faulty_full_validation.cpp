// Full validation through the driver, the six 2^32 enumerations included, on each faulty
// candidate: the enumerations catch none that Faster Validation misses, and with the extended
// tests after them every one fails.

#include <gtest/gtest.h>

#include "tests/extended/BlindSpotFaults.h"
#include "tests/extended/FaultyValidation.h"
#include "tests/extended/HeldOutStyleFaults.h"

namespace {

class FullValidation : public ::testing::TestWithParam<TFaultyCandidate> {
 protected:
  static void SetUpTestSuite() { PrepareFaultyValidation(); }
};

INSTANTIATE_TEST_SUITE_P(Faulty, FullValidation, ::testing::ValuesIn(FaultyCandidates()),
                         FaultyName);
INSTANTIATE_TEST_SUITE_P(HeldOutStyle, FullValidation, ::testing::ValuesIn(HeldOutStyleFaults()),
                         FaultyName);
INSTANTIATE_TEST_SUITE_P(BlindSpot, FullValidation, ::testing::ValuesIn(PositionAndAddressFaults()),
                         FaultyName);

TEST_P(FullValidation, OfThe43FailsAtTheTableTestOrPasses) {
  const TValidationVerdict verdict =
      ValidateFaulty(GetParam(), {.Faster = false, .Extended = false});
  EXPECT_EQ(verdict.Passed, GetParam().FirstFailingOf43 == 0);
  EXPECT_EQ(verdict.FailingTest, GetParam().FirstFailingOf43) << verdict.Detail;
}

TEST_P(FullValidation, WithTheExtendedTestsFailsEveryOne) {
  const TValidationVerdict verdict =
      ValidateFaulty(GetParam(), {.Faster = false, .Extended = true});
  EXPECT_FALSE(verdict.Passed);
  EXPECT_EQ(verdict.FailingTest, FirstFailingWithExtended(GetParam())) << verdict.Detail;
}

}  // namespace
