// The extended tests as sequences of texts: numbered on from 44, each text a pure function of its
// index, the random phase balanced and reaching the boundaries; and the faulty candidates that
// each of them must catch.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "tests/candidates/CandidateHarness.h"
#include "tests/extended/ExtendedRunner.h"
#include "tests/extended/FaultyCandidates.h"
#include "tests/extended/HeldOutStyleFaults.h"
#include "validation/ExtendedTests.h"

namespace {

// The closing check keeps an empty list from passing, since the loop would then run no expectation
// at all; any listed test moves expected past 44.
TEST(ExtendedTests, AreNumberedOnFrom44InTheirOrder) {
  int expected = 44;
  for (const TExtendedTest* test : ExtendedTests()) {
    EXPECT_EQ(test->Number(), expected++);
    EXPECT_GT(test->Count(), 0u);
  }
  EXPECT_GT(expected, 44);
}

// Indices spread over a test, its first and last included.
std::vector<uint64_t> SampleIndices(const TExtendedTest& test) {
  std::vector<uint64_t> indices;
  // The lower bound of 1 keeps the loop advancing when a test has fewer than 997 texts. With 5000
  // texts the step is 5, giving the 1000 indices 0 to 4995, and the last index, 4999, is added
  // below.
  const uint64_t step = std::max<uint64_t>(1, test.Count() / 997);
  for (uint64_t index = 0; index < test.Count(); index += step) indices.push_back(index);
  // With a step of 1 the last index is listed twice, which does no harm because the compared lists
  // come from the same indices. The count must not be zero, or the subtraction would wrap.
  indices.push_back(test.Count() - 1);
  return indices;
}

// One string serves every call, so anything a text kept from its predecessor would show up as a
// difference between visiting orders.
std::vector<std::string> TextsAt(const TExtendedTest& test, const std::vector<uint64_t>& indices) {
  std::vector<std::string> texts;
  std::string text;
  for (const uint64_t index : indices) {
    test.Text(index, text);
    texts.push_back(text);
  }
  return texts;
}

TEST(ExtendedTests, GiveTheSameTextForAnIndexInAnyOrderAndOnAnyThread) {
  for (const TExtendedTest* test : ExtendedTests()) {
    const std::vector<uint64_t> indices = SampleIndices(*test);
    const std::vector<std::string> forward = TextsAt(*test, indices);

    std::vector<uint64_t> backward(indices.rbegin(), indices.rend());
    std::vector<std::string> reversed = TextsAt(*test, backward);
    std::reverse(reversed.begin(), reversed.end());
    EXPECT_EQ(reversed, forward) << "test " << test->Number();

    std::vector<std::vector<std::string>> perThread(4);
    std::vector<std::thread> threads;
    for (auto& texts : perThread) {
      // Each thread fills its own element of a vector that is never resized, so the references
      // stay valid and no lock is needed. All threads are joined before the results are read.
      threads.emplace_back([&texts, test, &indices] { texts = TextsAt(*test, indices); });
    }
    for (std::thread& thread : threads) thread.join();
    for (const auto& texts : perThread) EXPECT_EQ(texts, forward) << "test " << test->Number();
  }
}

TEST(ExtendedTests, ReplaceWhatTheTextHeldBefore) {
  for (const TExtendedTest* test : ExtendedTests()) {
    // The old content is long and made of digits, so a generator that appended to it or failed to
    // shorten it would give a different string.
    std::string fresh, reused(70000, '7');
    test->Text(0, fresh);
    test->Text(0, reused);
    EXPECT_EQ(reused, fresh) << "test " << test->Number();
  }
}

// RandomPhase dereferences its search result directly, so a test with this number must exist;
// change both together when renumbering.
constexpr int kRandomPhase = 52;

const TExtendedTest& RandomPhase() {
  const auto tests = ExtendedTests();
  return **std::find_if(tests.begin(), tests.end(),
                        [](const TExtendedTest* test) { return test->Number() == kRandomPhase; });
}

TEST(ExtendedTests, RandomPhaseIsBalancedAndReachesTheBoundaries) {
  const TExtendedTest& test = RandomPhase();
  uint64_t valid = 0, negativeBound = 0, positiveBound = 0, hexWrap = 0, signedHexWrap = 0,
           withNul = 0, withHighByte = 0, longRuns = 0, beyond2To64 = 0;
  std::string text;
  for (uint64_t index = 0; index < test.Count(); ++index) {
    test.Text(index, text);
    // Left unset here and read only once the reference has accepted the text.
    int32_t value;
    const bool accepted = TryReferenceStrToInt32(text.data(), text.size(), value);
    // Cuts at the first NUL; without one, find gives npos and substr keeps the whole text.
    const std::string_view considered = std::string_view(text).substr(0, text.find('\0'));
    const bool hex = considered.find_first_of("$xX") != std::string_view::npos;
    if (accepted) {
      ++valid;
      // The bound is written as a subtraction because 2147483648 does not fit in an int.
      negativeBound += value == -2147483647 - 1 && !hex;
      positiveBound += value == 2147483647 && !hex;
      // Counts unsigned hex digits that come out negative, as when the 32-bit pattern FFFFFFFF is
      // read as -1.
      hexWrap += hex && value < 0 && considered.find('-') == std::string_view::npos;
      // Counts a minus that turns a wrapped pattern positive: 80000001 is -2147483647, and
      // negating it gives 2147483647.
      signedHexWrap +=
          hex && value > 0 && considered.find('-') != std::string_view::npos && value >= 0x7FFFFFF0;
    }
    withNul += text.find('\0') != std::string::npos;
    // Plain char may be signed, so without the cast bytes from 128 up could compare as negative.
    withHighByte += std::any_of(text.begin(), text.end(),
                                [](char c) { return static_cast<unsigned char>(c) >= 128; });
    longRuns += text.size() > 65535;
    // 2 to the 64th, 18446744073709551616, has 20 digits, hence the minimum length.
    beyond2To64 += !accepted && considered.size() >= 20 &&
                   considered.find_first_not_of("0123456789+- ") == std::string_view::npos;
  }
  // For 1000 texts, between 201 and 799 must be valid.
  EXPECT_GT(valid, test.Count() / 5);
  EXPECT_LT(valid, test.Count() * 4 / 5);
  EXPECT_GT(negativeBound, 0u);
  EXPECT_GT(positiveBound, 0u);
  EXPECT_GT(hexWrap, 0u);
  EXPECT_GT(signedHexWrap, 0u);
  EXPECT_GT(withNul, 0u);
  EXPECT_GT(withHighByte, 0u);
  EXPECT_GT(longRuns, 0u);
  EXPECT_GT(beyond2To64, 0u);
}

TEST(FaultFreeScanners, PassEveryExtendedTest) {
  std::vector<TFunctionEntry> scanners(FaultFreeScanners().begin(), FaultFreeScanners().end());
  scanners.insert(scanners.end(), HeldOutStyleScanners().begin(), HeldOutStyleScanners().end());
  for (const TFunctionEntry& scanner : scanners) {
    // Test numbers start at 44, so 0 is free to mean that no test failed.
    const TExtendedFailure failure = RunExtendedTests(scanner.Func);
    EXPECT_EQ(failure.Test, 0) << scanner.Name << ": " << DescribeFailure(failure);
  }
}

class ExtendedTestsCatch : public ::testing::TestWithParam<TFaultyCandidate> {};

// GoogleTest builds test names from this, so entry names must be unique within a table and hold
// only letters, digits and underscores.
std::string FaultyName(const ::testing::TestParamInfo<TFaultyCandidate>& info) {
  return info.param.Entry.Name;
}

INSTANTIATE_TEST_SUITE_P(Faulty, ExtendedTestsCatch, ::testing::ValuesIn(FaultyCandidates()),
                         FaultyName);
INSTANTIATE_TEST_SUITE_P(HeldOutStyle, ExtendedTestsCatch,
                         ::testing::ValuesIn(HeldOutStyleFaults()), FaultyName);

TEST_P(ExtendedTestsCatch, TheFaultyCandidate) {
  const TFaultyCandidate& candidate = GetParam();
  const TExtendedFailure failure = RunExtendedTests(candidate.Entry.Func);
  // Compares the exact number, not just that something failed, so a new or reordered test that
  // catches a candidate earlier requires its table entry to change.
  EXPECT_EQ(failure.Test, candidate.FirstFailingExtended)
      << candidate.Entry.Name << " (" << candidate.Fault << "): " << DescribeFailure(failure);
}

// The random phase only backs the enumerations up: the tests derived from the grammar catch every
// faulty candidate without it.
TEST_P(ExtendedTestsCatch, TheFaultyCandidateWithoutTheRandomPhase) {
  const TFaultyCandidate& candidate = GetParam();
  for (const TExtendedTest* test : ExtendedTests()) {
    if (test->Number() == kRandomPhase) continue;
    // One catch is enough and ends the test as passed; only a candidate that survives the whole
    // loop reaches the failure below.
    if (RunExtendedTest(*test, candidate.Entry.Func).Test != 0) return;
  }
  ADD_FAILURE() << candidate.Entry.Name << " (" << candidate.Fault
                << ") passes every derived extended test";
}

}  // namespace
