/*
 * Runs validation with the 2^32 enumerations left out and, in the last test, with them back in.
 * The parameterised suite takes one registered function by name, hands it to ValidateEntries and
 * reads the outcome twice, from the returned verdicts and from what the listener recorded. The
 * last test drives ValidateSelectedFunction through global state instead: the candidate pointer
 * and a fake form. Both ways need the start-up and the data sets first, and PrepareOnce supplies
 * them however many suites ask.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "registry/FunctionRegistry.h"
#include "startup/ProgramStartup.h"
#include "tests/validation/EngineTestSupport.h"
#include "tests/validation/FakeEngineForm.h"
#include "validation/EngineTest.h"
#include "validation/StateTest.h"
#include "validation/ValidationEngine.h"
#include "validation/ValidationSets.h"
#include "validation/ValidationTests.h"

namespace {

// The tests the driver runs before it looks at Faster Validation.
const std::vector<int> kChainOrder = [] {
  std::vector<int> numbers;
  // The gap between 30 and 37 leaves out 31 to 36, so the list has 30 + 7 = 37 numbers.
  for (int n = 1; n <= 30; ++n) numbers.push_back(n);
  for (int n = 37; n <= 43; ++n) numbers.push_back(n);
  return numbers;
}();

class TRecordingListener : public TValidationListener {
 public:
  void ShowFailureReport(const std::string&, const std::string& message) override {
    reports.push_back(message);
  }
  void EntryValidated(std::size_t index, const TValidationVerdict&) override {
    validated.push_back(index);
  }

  std::vector<std::string> reports;
  std::vector<std::size_t> validated;
};

// The program's start-up and data sets, once for all suites.
void PrepareOnce() {
  // A function-local static is initialised on the first call only, so the second parameterised
  // suite and DriverRun find the work done and build nothing twice.
  static const bool prepared = [] {
    InitialiseModules();
    BuildValidTestSets();
    BuildInvalidTestSets();
    return true;
  }();
  static_cast<void>(prepared);
}

class FasterValidation : public ::testing::TestWithParam<std::string> {
 protected:
  static void SetUpTestSuite() { PrepareOnce(); }
};

// Each "a" copy through the front ends' entry point, on every processor.
TEST_P(FasterValidation, PassesWithoutTheEnumerations) {
  std::vector<TFunctionEntry> entries;
  for (const TFunctionEntry& entry : RegisteredFunctions) {
    // Gathers every match instead of stopping at the first, so a name registered twice fails the
    // assertion below just as a missing one does.
    if (entry.Name == GetParam()) entries.push_back(entry);
  }
  ASSERT_EQ(entries.size(), 1u) << GetParam() << " is not registered once";
  TValidationSettings settings;
  settings.FasterValidation = true;
  // With the dialog off no report would reach the listener, and the check for empty reports would
  // pass whatever happened.
  settings.ShowErrorDialog = true;
  TRecordingListener listener;
  const std::vector<TValidationVerdict> verdicts = ValidateEntries(entries, settings, listener);
  ASSERT_EQ(verdicts.size(), 1u);
  EXPECT_TRUE(verdicts[0].Passed) << "test " << verdicts[0].FailingTest << " "
                                  << verdicts[0].Detail;
  EXPECT_TRUE(listener.reports.empty()) << listener.reports[0];
  EXPECT_EQ(listener.validated, std::vector<std::size_t>{0});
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

// The driver through the globals, sequentially: a candidate like the reference passes every
// test of the chain; unchecked, the driver then reads the check box and goes on with test 31,
// whose second text the candidate gets wrong (the first, "$00000000", is also a text of test 12).
TEST(DriverRun, TheChainPassedAndUncheckedGoesOnWithTheEnumerations) {
  PrepareOnce();
  TFakeEngineForm form;
  const TFakeEngineFormScope scope(form);
  form.fasterValidation = false;
  std::vector<int> testsRun;
  std::vector<std::size_t> testsRunAtCheckBoxRead;
  // Notes how many tests had been started at each read of the check box, which shows both when and
  // how often the driver looks.
  form.onFasterValidationRead = [&] { testsRunAtCheckBoxRead.push_back(testsRun.size()); };
  StrToInt32Function = DeviatingCandidate(0, {{"$00000001", TDeviation::TKind::Value, 2}});
  EXPECT_FALSE(ValidateSelectedFunction([&](int test) { testsRun.push_back(test); }));
  StrToInt32Function = nullptr;
  std::vector<int> expected = kChainOrder;
  // The state test comes second, giving 1, state, 2 to 30, 37 to 43 and last 31.
  expected.insert(expected.begin() + 1, kStateTestNumber);
  expected.push_back(31);
  EXPECT_EQ(testsRun, expected);
  // The braces make a vector of one element, 37 + 1 = 38: one read, after the chain and the state
  // test and before test 31.
  EXPECT_EQ(testsRunAtCheckBoxRead, std::vector<std::size_t>{kChainOrder.size() + 1});
  ASSERT_EQ(form.shown.size(), 1u);
  EXPECT_EQ(form.shown[0].message, "Function failed in Validate31 String: $00000001Result: 2");
}

}  // namespace
