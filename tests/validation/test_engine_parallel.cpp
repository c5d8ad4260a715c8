// The engine on 2 and 8 threads against the sequential run on the calling thread, and both
// against the driver as it was: the same verdicts, failing tests, failure reports and generator
// state for faulty candidates that fail deep inside long tests, in two chunks at once, by an
// exception that leaves a test, by a processor fault, and on texts that depend on the generator.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "data/BenchmarkData.h"
#include "tests/validation/EngineTestSupport.h"
#include "tests/validation/FakeEngineForm.h"
#include "tests/validation/SequentialDriver.h"
#include "validation/ValidationSets.h"
#include "validation/ValidationTests.h"

namespace {

using TKind = TDeviation::TKind;

constexpr int kThreadCounts[] = {2, 8};
constexpr uint32_t kSeed = 0x2468ACE1;
// Eight chunks of the engine's size.
constexpr uint64_t kWindow = 8 << 20;

std::string HexText(std::string_view prefix, uint32_t pattern) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text(prefix);
  for (int shift = 28; shift >= 0; shift -= 4) text += kDigits[(pattern >> shift) & 15];
  return text;
}

// Index of a value's text in the decimal exhaustion (test 32): after the 27298 texts of its
// first three stages come the blocks from 10000 upward, then those from -10000 downward.
uint64_t DecimalExhaustionIndex(int64_t value) {
  constexpr uint64_t kRanges = 27298;
  constexpr uint64_t kBlockTexts = 2147470000;
  return value > 0 ? kRanges + static_cast<uint64_t>(value - 10000)
                   : kRanges + kBlockTexts + static_cast<uint64_t>(-value - 10000);
}

// A window of `kWindow` texts of test `number` with the text at `target` in its sixth chunk.
std::unique_ptr<TSequenceWindow> WindowAround(int number, uint64_t target) {
  const uint64_t first = target > 5 * (1 << 20) + 12345 ? target - 5 * (1 << 20) - 12345 : 0;
  return std::make_unique<TSequenceWindow>(*NumberedTest(number).AsSequence(), first, kWindow);
}

// The state after `draws` draws from `state`, by drawing.
uint32_t StateAfterDraws(uint32_t state, uint64_t draws) {
  RandomState = state;
  for (uint64_t n = 0; n < draws; ++n) RandomInt(2);
  return RandomState;
}

// Test 9's text number `n` (from 0) when the generator starts at `state`.
std::string RandomDecimalText(uint32_t state, uint64_t n) {
  RandomState = StateAfterDraws(state, n);
  return std::to_string(RandomInt(2147483647));
}

// Test 39's text number `k` (from 0) when the generator starts at `state`.
std::string RandomText(uint32_t state, uint64_t k) {
  RandomState = StateAfterDraws(state, k - k % 1234);
  std::string text;
  for (uint64_t step = k - k % 1234; step <= k; ++step) {
    text.insert(text.begin(), static_cast<char>(RandomInt(254) + 1));
  }
  return text;
}

class EngineThreads : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    BuildValidTestSets();
    BuildInvalidTestSets();
  }

  // Runs on the calling thread, checks it against `expected`, then on every thread count
  // against that.
  void ExpectSameOnAllThreadCounts(const std::vector<TStrToInt32Function>& candidates,
                                   const std::vector<const TEngineTest*>& tests,
                                   const TRunRecord& expected) {
    const TRunRecord sequential = RunEngine(candidates, tests, 1, kSeed);
    EXPECT_EQ(sequential, expected);
    for (const int threads : kThreadCounts) {
      EXPECT_EQ(RunEngine(candidates, tests, threads, kSeed), sequential) << threads << " threads";
    }
  }

  static TRunRecord FailedAt(int test, std::vector<std::string> messages, uint32_t state = kSeed,
                             std::string detail = {}) {
    return {{{false, test, std::move(detail)}}, std::move(messages), state};
  }

  TFakeEngineForm form;
  TFakeEngineFormScope scope{form};
};

// ---- A wrong value deep inside each 2^32 enumeration ----

struct TDeepCase {
  int test;
  std::string text;
  uint64_t index;
};

class DeepInsideAnEnumeration : public EngineThreads,
                                public ::testing::WithParamInterface<TDeepCase> {};

TEST_P(DeepInsideAnEnumeration, IsReportedOnceAtItsText) {
  const TDeepCase& c = GetParam();
  const auto window = WindowAround(c.test, c.index);
  const TStrToInt32Function candidate = DeviatingCandidate(0, {{c.text, TKind::Value, 7}});
  ExpectSameOnAllThreadCounts({candidate}, {window.get()},
                              FailedAt(c.test, {FailureMessage(c.test, c.text, 7)}));
}

INSTANTIATE_TEST_SUITE_P(
    Tests27And31To36, DeepInsideAnEnumeration,
    ::testing::Values(TDeepCase{27, "$005000FF", 5 * 10648},
                      TDeepCase{27, "$219FFFFF", 1000 * 10648 - 1},
                      TDeepCase{31, HexText("$", 0x9ABCDEF0), 0x9ABCDEF0},
                      TDeepCase{32, "1234567890", DecimalExhaustionIndex(1234567890)},
                      TDeepCase{32, "-2000000001", DecimalExhaustionIndex(-2000000001)},
                      TDeepCase{32, "-1234570000", DecimalExhaustionIndex(-1234570000)},
                      TDeepCase{33, HexText("0x", 0x7FFFFFFF), 0x7FFFFFFF},
                      TDeepCase{34, HexText("x", 0xFEDCBA98), 0xFEDCBA98},
                      TDeepCase{35, HexText("0X", 0x00012345), 0x00012345},
                      TDeepCase{36, HexText("X", 0xC0000000), 0xC0000000}));

// The last text of the decimal exhaustion is the end of its last negative block.
TEST_F(EngineThreads, TheLastTextOfTheDecimalExhaustion) {
  const TEngineTest& test32 = NumberedTest(32);
  const uint64_t count = test32.AsSequence()->Count();
  EXPECT_EQ(count, DecimalExhaustionIndex(-2147479999) + 1);
  const TSequenceWindow window(*test32.AsSequence(), count - kWindow, kWindow);
  const TStrToInt32Function candidate = DeviatingCandidate(0, {{"-2147479999", TKind::Value, 1}});
  ExpectSameOnAllThreadCounts({candidate}, {&window},
                              FailedAt(32, {FailureMessage(32, "-2147479999", 1)}));
}

// The old driver's hexadecimal exhaustion over the same high halves agrees.
TEST_F(EngineThreads, TheHexExhaustionAgreesWithTheSequentialDriver) {
  constexpr int kFirstHigh = 0x4000;
  constexpr int kHighHalves = kWindow >> 16;
  const std::string wrong = HexText("$", 0x4050ABCD);
  StrToInt32Function = DeviatingCandidate(0, {{wrong, TKind::Value, 3}});
  EXPECT_FALSE(sequential::ValidateHexPatterns(31, "$", kFirstHigh, kFirstHigh + kHighHalves - 1));
  ASSERT_EQ(form.shown.size(), 1u);
  const TSequenceWindow window(*NumberedTest(31).AsSequence(), uint64_t{kFirstHigh} << 16, kWindow);
  ExpectSameOnAllThreadCounts({StrToInt32Function}, {&window},
                              FailedAt(31, {"Error: " + form.shown[0].message}));
}

// ---- Failures in several chunks at once ----

TEST_F(EngineThreads, OfFailuresInSeveralChunksOnlyTheFirstIsReported) {
  constexpr uint32_t kFirst = 0x40000000;
  // Deep in the fourth chunk, at the start of the fifth, and in the last.
  const std::string deep = HexText("$", kFirst + 4 * (1 << 20) - 3);
  const std::string early = HexText("$", kFirst + 4 * (1 << 20) + 2);
  const std::string last = HexText("$", kFirst + kWindow - 1);
  const TStrToInt32Function candidate = DeviatingCandidate(
      0, {{early, TKind::Value, 1}, {last, TKind::Value, 2}, {deep, TKind::Value, 3}});
  const TSequenceWindow window(*NumberedTest(31).AsSequence(), kFirst, kWindow);
  ExpectSameOnAllThreadCounts({candidate}, {&window}, FailedAt(31, {FailureMessage(31, deep, 3)}));
}

TEST_F(EngineThreads, Test3ReportsBothLongestTextsOnEveryThreadCount) {
  const TStrToInt32Function candidate =
      DeviatingCandidate(0, {{"876543210", TKind::Value, 1}, {"2147483647", TKind::Value, 2}});
  ExpectSameOnAllThreadCounts(
      {candidate}, ChainTests(),
      FailedAt(3, {FailureMessage(3, "876543210", 1), FailureMessage(3, "2147483647", 2)}));
}

// ---- Exceptions that leave a test ----

TEST_F(EngineThreads, AnExceptionOfTheSecondCallLeavesTheTestWithoutADialog) {
  const std::string text = "$abcdefFF";
  const auto window =
      WindowAround(27, 10 * 5153632 + 11 * 234256 + 12 * 10648 + 13 * 484 + 14 * 22 + 15);
  const TStrToInt32Function candidate = DeviatingCandidate(0, {{text, TKind::IntOverflow}});
  ExpectSameOnAllThreadCounts({candidate}, {window.get()},
                              FailedAt(27, {}, kSeed, "EIntOverflow: Arithmetic overflow"));
}

TEST_F(EngineThreads, AnotherClassLeavesTests2And11) {
  const TStrToInt32Function test2 = DeviatingCandidate(0, {{"", TKind::OtherException}});
  ExpectSameOnAllThreadCounts({test2}, ChainTests(),
                              FailedAt(2, {}, kSeed, "Exception: not a conversion error"));
  const TStrToInt32Function test11 = DeviatingCandidate(1, {{"4000000000", TKind::OtherException}});
  ExpectSameOnAllThreadCounts({test11}, {&NumberedTest(11)},
                              FailedAt(11, {}, kSeed, "Exception: not a conversion error"));
}

TEST_F(EngineThreads, ARejectionQuotingAnotherTextFailsWithoutAReport) {
  const TStrToInt32Function candidate =
      DeviatingCandidate(0, {{"-X1FFFFFFFF", TKind::ShortMessage}});
  ExpectSameOnAllThreadCounts({candidate}, ChainTests(), FailedAt(7, {}));
  ExpectSameOnAllThreadCounts({CuttingLongMessages}, {&NumberedTest(43)}, FailedAt(43, {}));
}

// ---- Processor faults ----

TEST_F(EngineThreads, AProcessorFaultFailsTheCandidateWithItsReason) {
  const std::string text = HexText("0x", 0x12345678);
  const auto window = WindowAround(33, 0x12345678);
  const TStrToInt32Function candidate = DeviatingCandidate(0, {{text, TKind::Fault}});
  const TRunRecord sequential = RunEngine({candidate}, {window.get()}, 1, kSeed);
  ASSERT_EQ(sequential.Verdicts.size(), 1u);
  const std::string& reason = sequential.Verdicts[0].Detail;
  EXPECT_NE(reason.find("SIGSEGV"), std::string::npos) << reason;
  ExpectSameOnAllThreadCounts(
      {candidate}, {window.get()},
      FailedAt(33, {"Error: Function failed in Validate33 String: " + text + " (" + reason + ")"},
               kSeed, reason));
}

// ---- Texts that depend on the generator ----

const std::vector<const TEngineTest*>& RandomTests() {
  static const std::vector<const TEngineTest*> tests = {&NumberedTest(9), &NumberedTest(10),
                                                        &NumberedTest(39), &NumberedTest(40)};
  return tests;
}

TEST_F(EngineThreads, AWrongValueOnADrawnTextOfTest9) {
  const std::string text = RandomDecimalText(kSeed, 999);
  const TStrToInt32Function candidate = DeviatingCandidate(0, {{text, TKind::Value, -5}});
  ExpectSameOnAllThreadCounts(
      {candidate}, RandomTests(),
      FailedAt(9, {FailureMessage(9, text, -5)}, StateAfterDraws(kSeed, 1000)));
}

TEST_F(EngineThreads, AValueForADrawnTextOfTest39) {
  const uint32_t start = StateAfterDraws(kSeed, 400000);
  const std::string text = RandomText(start, 1500);
  const TStrToInt32Function candidate = DeviatingCandidate(0, {{text, TKind::Value, 0}});
  ExpectSameOnAllThreadCounts(
      {candidate}, RandomTests(),
      FailedAt(39, {FailureMessage(39, text, 0)}, StateAfterDraws(start, 1501)));
}

// Each entry starts from the state that the entry before it left, however far that one got.
TEST_F(EngineThreads, EachEntryDrawsFromWhereTheEntryBeforeItStopped) {
  const std::string firstText = RandomDecimalText(kSeed, 999);
  const TStrToInt32Function first = DeviatingCandidate(0, {{firstText, TKind::Value, 1}});
  const uint32_t afterFirst = StateAfterDraws(kSeed, 1000);
  const std::string secondText = RandomText(StateAfterDraws(afterFirst, 400000), 77);
  const TStrToInt32Function second = DeviatingCandidate(1, {{secondText, TKind::Value, 2}});
  const uint32_t afterSecond = StateAfterDraws(afterFirst, 400000 + 78);
  const TStrToInt32Function passing = DeviatingCandidate(2, {});
  const uint32_t afterPassing = StateAfterDraws(afterSecond, 640001);
  const std::string lastText = RandomDecimalText(afterPassing, 12345);
  const TStrToInt32Function last = DeviatingCandidate(3, {{lastText, TKind::Value, 3}});
  const TRunRecord expected{{{false, 9, {}}, {false, 39, {}}, {true, 0, {}}, {false, 9, {}}},
                            {FailureMessage(9, firstText, 1), FailureMessage(39, secondText, 2),
                             FailureMessage(9, lastText, 3)},
                            StateAfterDraws(afterPassing, 12346)};
  ExpectSameOnAllThreadCounts({first, second, passing, last}, RandomTests(), expected);
}

// ---- The old driver on whole tests ----

// Runs the old driver's test `number` on `candidate` and records it as the engine would.
TRunRecord RunSequentialTest(TFakeEngineForm& form, TStrToInt32Function candidate, int number) {
  form.shown.clear();
  StrToInt32Function = candidate;
  RandomState = kSeed;
  TRunRecord record;
  TRunRecord::TVerdict verdict;
  try {
    verdict.Passed = sequential::RunTest(number);
  } catch (const Exception& e) {
    verdict.Detail = std::string(e.ClassName()) + ": " + e.Message();
  }
  if (!verdict.Passed) verdict.FailingTest = number;
  record.Verdicts.push_back(verdict);
  for (const auto& shown : form.shown)
    record.Messages.push_back(shown.caption + ": " + shown.message);
  record.RandomState = RandomState;
  return record;
}

TEST_F(EngineThreads, WholeTestsAgreeWithTheSequentialDriver) {
  const struct {
    int test;
    std::vector<TDeviation> deviations;
  } cases[] = {
      {9, {{RandomDecimalText(kSeed, 150000), TKind::Value, 0}}},
      {10, {{"-" + RandomDecimalText(kSeed, 199999), TKind::Rejection}}},
      {11, {{"4000000000", TKind::IntOverflow}}},
      {13, {{"$FFED2A43", TKind::Value, 1}}},
      {16, {{"X1234", TKind::ShortMessage}}},
      {19, {{"$g", TKind::Value, 16}}},
      {29, {{"2147513647", TKind::Value, 9}}},
      {30, {{"-2147493648", TKind::OtherException}}},
      {37, {{"-\x01", TKind::IntOverflow}}},
      {41, {{std::string("\x01\x02\x03\x04"), TKind::Value, 4}}},
      {43, {{std::string(3000, '1') + "2147483647", TKind::Value, 5}}},
  };
  for (const auto& c : cases) {
    const TStrToInt32Function candidate = DeviatingCandidate(0, c.deviations);
    const TRunRecord old = RunSequentialTest(form, candidate, c.test);
    EXPECT_FALSE(old.Verdicts[0].Passed) << c.test;
    ExpectSameOnAllThreadCounts({candidate}, {&NumberedTest(c.test)}, old);
  }
}

}  // namespace
