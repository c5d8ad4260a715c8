#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/ProgramStartup.h"
#include "registry/FunctionRegistry.h"
#include "tests/validation/FakeEngineForm.h"
#include "validation/FaultGuard.h"
#include "validation/ValidationSets.h"
#include "validation/ValidationTests.h"

namespace {

// The tests the driver runs before it looks at Faster Validation.
const std::vector<int> kChainOrder = [] {
  std::vector<int> numbers;
  for (int n = 1; n <= 30; ++n) numbers.push_back(n);
  for (int n = 37; n <= 43; ++n) numbers.push_back(n);
  return numbers;
}();

class DriverRun : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    InitialiseModules();
    BuildValidTestSets();
    BuildInvalidTestSets();
  }
  void SetUp() override {
    form.onFasterValidationRead = [this] { testsRunAtCheckBoxRead.push_back(testsRun.size()); };
  }
  void TearDown() override { StrToInt32Function = nullptr; }

  bool Validate() {
    bool passed = false;
    RunWithFaultGuard([this, &passed] {
      passed = ValidateSelectedFunction([this](int test) { testsRun.push_back(test); });
    });
    return passed;
  }

  TFakeEngineForm form;
  TFakeEngineFormScope scope{form};
  std::vector<int> testsRun;
  std::vector<std::size_t> testsRunAtCheckBoxRead;
};

class FasterValidation : public DriverRun, public ::testing::WithParamInterface<std::string> {};

TEST_P(FasterValidation, PassesWithoutTheEnumerations) {
  bool found = false;
  for (const TFunctionEntry& entry : RegisteredFunctions) {
    if (entry.Name == GetParam()) {
      StrToInt32Function = entry.Func;
      found = true;
    }
  }
  ASSERT_TRUE(found) << GetParam() << " is not registered";
  EXPECT_TRUE(Validate());
  EXPECT_EQ(testsRun, kChainOrder);
  EXPECT_TRUE(form.shown.empty());
}

INSTANTIATE_TEST_SUITE_P(Portable, FasterValidation,
                         ::testing::Values("StrToInt32_GAV_Pas_24_a", "StrToInt32_GAV_Pas_25_a",
                                           "StrToInt32_GAV_Pas_26_a", "StrToInt32_NEB_PAS_4_a",
                                           "StrToInt32_NEB_PAS_6_a", "StrToInt32_NEB_PAS_7_a"));

INSTANTIATE_TEST_SUITE_P(ProcessorSpecific, FasterValidation,
                         ::testing::Values("StrToInt32_GAV_IA32_4_a", "StrToInt32_GAV_IA32_5_a",
                                           "StrToInt32_GAV_IA32_33_a", "StrToInt32_GAV_IA32_34_a",
                                           "StrToInt32_GAV_IA32_35_a", "StrToInt32_GAV_IA32_36_a",
                                           "StrToInt32_GAV_IA32_37_a", "StrToInt32_GAV_IA32_38_a",
                                           "StrToInt32_GAV_IA32_39_a", "StrToInt32_GAV_IA32_40_a",
                                           "StrToInt32_GAV_IA32_41_a", "StrToInt32_GAV_IA32_42_a",
                                           "StrToInt32_GAV_IA32_43_a", "StrToInt32_NEB_IA32_4_a",
                                           "StrToInt32_NEB_IA32_6_a", "StrToInt32_NEB_IA32_7_a"));

int32_t AlwaysOne(const char*, std::size_t) {
  return 1;
}

// The reference passes every test of the chain; unchecked, the driver then reads the check box
// and goes on with test 31. Once test 31 starts the candidate turns wrong, so that the 2^32
// enumeration ends at its first text.
TEST_F(DriverRun, TheReferencePassesTheChainAndUncheckedGoesOnWithTheEnumerations) {
  form.fasterValidation = false;
  StrToInt32Function = ReferenceStrToInt32;
  EXPECT_FALSE(ValidateSelectedFunction([this](int test) {
    testsRun.push_back(test);
    if (test == 31) StrToInt32Function = AlwaysOne;
  }));
  std::vector<int> expected = kChainOrder;
  expected.push_back(31);
  EXPECT_EQ(testsRun, expected);
  EXPECT_EQ(testsRunAtCheckBoxRead, std::vector<std::size_t>{kChainOrder.size()});
  ASSERT_EQ(form.shown.size(), 1u);
  EXPECT_EQ(form.shown[0].message, "Function failed in Validate31 String: $00000000Result: 1");
}

}  // namespace
