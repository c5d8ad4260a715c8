// Every registered entry agrees with the reference on every extended test.

#include <gtest/gtest.h>

#include "tests/candidates/EntryChecks.h"
#include "tests/extended/ExtendedRunner.h"

namespace {

class ExtendedTestsOfEntry : public EntryTest {};
S32_INSTANTIATE_FOR_EVERY_ENTRY(ExtendedTestsOfEntry);

TEST_P(ExtendedTestsOfEntry, Passes) {
  const TExtendedFailure failure = RunExtendedTests(GetParam().Func);
  EXPECT_EQ(failure.Test, 0) << GetParam().Name << ": " << DescribeFailure(failure);
}

}  // namespace
