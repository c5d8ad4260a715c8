// The faulty candidates of the third table: those whose fault depends on a position or on the
// text's address are caught by the extended tests, with and without the random phase (through the
// driver, on demand, in test_faulty_full_validation); those that keep state between calls fail
// the state test with its reason, in three runs on one worker, on two and on one per processor of
// the machine, with and without the extended tests.

#include <gtest/gtest.h>

#include <algorithm>
#include <span>
#include <string>
#include <thread>
#include <vector>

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
  // One worker, two, and one per processor of the machine (whatever this process may use).
  const int machine = std::max(2, static_cast<int>(std::thread::hardware_concurrency()));
  for (const int jobs : {1, 2, machine}) {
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

// With the dialog on, the report of a stateful candidate shows the failing call's own result, the
// second call's beside it, and the reason.
class TRecordingListener : public TValidationListener {
 public:
  void ShowFailureReport(const std::string&, const std::string& message) override {
    messages.push_back(message);
  }
  std::vector<std::string> messages;
};

TEST(StateTestReport, ShowsBothResultsAndTheReason) {
  PrepareFaultyValidation();
  const auto stateful = StatefulFaults();
  const auto cache = std::find_if(stateful.begin(), stateful.end(), [](const TStatefulFault& f) {
    return f.Candidate.Entry.Func != nullptr && f.Reason == kKeepsStateReason;
  });
  ASSERT_NE(cache, stateful.end());
  TValidationSettings settings;
  settings.FasterValidation = true;
  settings.ShowErrorDialog = true;
  settings.Jobs = 2;
  TRecordingListener listener;
  const auto verdicts = ValidateEntries(std::span(&cache->Candidate.Entry, 1), settings, listener);
  ASSERT_EQ(verdicts.size(), 1u);
  EXPECT_EQ(verdicts[0].FailingTest, kStateTestNumber);
  ASSERT_EQ(listener.messages.size(), 1u);
  const std::string& message = listener.messages[0];
  EXPECT_TRUE(message.starts_with("Function failed in Validate60 String: ")) << message;
  EXPECT_NE(message.find("(called again: "), std::string::npos) << message;
  EXPECT_TRUE(message.ends_with(" (keeps state between calls)")) << message;
}

// Each kind of text of each extended test meets every placement: start addresses at every
// residue modulo 64 and the end of a page. Kinds: by the first character (blank, sign, prefix
// character, digit), runs of nine or more leading digits, texts longer than 64 characters.
TEST(ExtendedTextPlacement, GivesEveryKindOfTextEveryPlacement) {
  enum TKind { kBlank, kSign, kPrefix, kDigit, kLongDigitRun, kLong, kKinds };
  for (const TExtendedTest* test : ExtendedTests()) {
    std::vector<std::vector<uint64_t>> seen(kKinds, std::vector<uint64_t>(kPlacements, 0));
    std::vector<uint64_t> members(kKinds, 0);
    std::string text;
    for (uint64_t index = 0; index < test->Count(); ++index) {
      test->Text(index, text);
      const std::size_t placement = test->Placement(index);
      ASSERT_LT(placement, kPlacements);
      const auto note = [&](TKind kind) {
        ++members[kind];
        ++seen[kind][placement];
      };
      if (text.empty()) continue;
      const char first = text[0];
      if (first == ' ') note(kBlank);
      if (first == '+' || first == '-') note(kSign);
      if (first == '$' || first == 'x' || first == 'X') note(kPrefix);
      if (first >= '0' && first <= '9') note(kDigit);
      const std::size_t digitsFrom = text.find_first_of("0123456789");
      if (digitsFrom != std::string::npos && digitsFrom <= 3 &&
          text.find_first_not_of("0123456789", digitsFrom) - digitsFrom >= 9) {
        note(kLongDigitRun);
      }
      if (text.size() > 64) note(kLong);
    }
    for (int kind = 0; kind < kKinds; ++kind) {
      // A kind with enough texts for a rotation to cover every placement several times over.
      if (members[kind] < 20 * kPlacements) continue;
      for (std::size_t placement = 0; placement < kPlacements; ++placement) {
        EXPECT_GT(seen[kind][placement], 0u)
            << "test " << test->Number() << ", kind " << kind << ", placement " << placement;
      }
    }
  }
}

}  // namespace
