// Faster Validation through the driver on each faulty candidate: the 43 tests alone fail it at the
// test the table names, or pass it; with the extended tests after them every one fails, at that
// test or else at the first extended test that catches it.

#include <gtest/gtest.h>

#include "tests/extended/FaultyValidation.h"
#include "tests/extended/HeldOutStyleFaults.h"

namespace {

class FasterValidation : public ::testing::TestWithParam<TFaultyCandidate> {
 protected:
  static void SetUpTestSuite() { PrepareFaultyValidation(); }
};

INSTANTIATE_TEST_SUITE_P(Faulty, FasterValidation, ::testing::ValuesIn(FaultyCandidates()),
                         FaultyName);
INSTANTIATE_TEST_SUITE_P(HeldOutStyle, FasterValidation, ::testing::ValuesIn(HeldOutStyleFaults()),
                         FaultyName);

TEST_P(FasterValidation, OfThe43FailsAtTheTableTestOrPasses) {
  const TValidationVerdict verdict =
      ValidateFaulty(GetParam(), {.Faster = true, .Extended = false});
  EXPECT_EQ(verdict.Passed, GetParam().FirstFailingOf43 == 0);
  EXPECT_EQ(verdict.FailingTest, GetParam().FirstFailingOf43) << verdict.Detail;
}

TEST_P(FasterValidation, WithTheExtendedTestsFailsEveryOne) {
  const TValidationVerdict verdict = ValidateFaulty(GetParam(), {.Faster = true, .Extended = true});
  EXPECT_FALSE(verdict.Passed);
  EXPECT_EQ(verdict.FailingTest, FirstFailingWithExtended(GetParam())) << verdict.Detail;
}

}  // namespace
