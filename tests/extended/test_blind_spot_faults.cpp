// The faulty candidates of the third table: those whose fault depends on a position or on the
// text's address are caught by the extended tests, with and without the random phase (through the
// driver in test_faulty_faster_validation); those that keep state between calls fail the state test
// with its reason, in three runs on one worker, on two and on every processor, with and without the
// extended tests.

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/extended/BlindSpotFaults.h"
#include "tests/extended/ExtendedRunner.h"
#include "tests/extended/FaultyValidation.h"
#include "validation/ExtendedTests.h"
#include "validation/StateTest.h"

namespace {

constexpr int kRandomPhase = 52;

class PositionOrAddressFault : public ::testing::TestWithParam<TFaultyCandidate> {
 protected:
  static void SetUpTestSuite() { PrepareFaultyValidation(); }
};

INSTANTIATE_TEST_SUITE_P(BlindSpot, PositionOrAddressFault,
                         ::testing::ValuesIn(PositionAndAddressFaults()), FaultyName);

TEST_P(PositionOrAddressFault, IsCaughtByTheExtendedTestOfTheTable) {
  const TExtendedFailure failure = RunExtendedTests(GetParam().Entry.Func);
  EXPECT_EQ(failure.Test, GetParam().FirstFailingExtended)
      << GetParam().Entry.Name << " (" << GetParam().Fault << "): " << DescribeFailure(failure);
}

TEST_P(PositionOrAddressFault, IsCaughtWithoutTheRandomPhase) {
  for (const TExtendedTest* test : ExtendedTests()) {
    if (test->Number() == kRandomPhase) continue;
    if (RunExtendedTest(*test, GetParam().Entry.Func).Test != 0) return;
  }
  ADD_FAILURE() << GetParam().Entry.Name << " passes every derived extended test";
}

class StatefulFault : public ::testing::TestWithParam<TStatefulFault> {
 protected:
  static void SetUpTestSuite() { PrepareFaultyValidation(); }
};

std::string StatefulName(const ::testing::TestParamInfo<TStatefulFault>& info) {
  return info.param.Candidate.Entry.Name;
}

INSTANTIATE_TEST_SUITE_P(BlindSpot, StatefulFault, ::testing::ValuesIn(StatefulFaults()),
                         StatefulName);

TEST_P(StatefulFault, FailsTheStateTestWithItsReasonOnEveryNumberOfWorkers) {
  const TStatefulFault& fault = GetParam();
  for (const int jobs : {1, 2, std::max(2, AvailableProcessors())}) {
    for (const bool extended : {false, true}) {
      for (int run = 0; run < 3; ++run) {
        const TValidationVerdict verdict =
            ValidateFaulty(fault.Candidate, {.Faster = true, .Extended = extended, .Jobs = jobs});
        EXPECT_FALSE(verdict.Passed);
        EXPECT_EQ(verdict.FailingTest, kStateTestNumber)
            << fault.Candidate.Fault << ", " << jobs << " workers: " << verdict.Detail;
        EXPECT_EQ(verdict.Detail, fault.Reason) << fault.Candidate.Fault << ", " << jobs;
      }
    }
  }
}

}  // namespace
