// Faster Validation through the driver on each faulty candidate: the 43 tests fail it at the test
// the table names, or pass it, and then the extended tests fail it at the first extended test
// that catches it.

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

// One run shows both: the driver runs the 43 tests first and stops at the first failing test, so
// a candidate that fails at 44 or later has passed every one of them that Faster Validation runs
// (the runs without the extended tests, minutes per candidate, are among the full validations).
TEST_P(FasterValidation, FailsAtTheTableTestOfThe43OrElseAtItsExtendedTest) {
  const TValidationVerdict verdict = ValidateFaulty(GetParam(), {.Faster = true, .Extended = true});
  EXPECT_FALSE(verdict.Passed);
  EXPECT_EQ(verdict.FailingTest, FirstFailingWithExtended(GetParam())) << verdict.Detail;
}

}  // namespace
