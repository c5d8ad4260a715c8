/*
 * Drives the sub-benchmarks with a scripted tick counter and a constant candidate, so their
 * figures can be computed by hand, then checks how figures become report lines. The fixture swaps
 * in the globals the sub-benchmarks read: the counter, the candidate and the form. A test calls
 * ReadTimerFrequency after choosing its counter and before running a sub-benchmark, because the
 * figure depends on the stored frequency. RunTicks and the form's result edit start with marker
 * values, which show how far a failed sub-benchmark got.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "benchmark/BenchmarkLine.h"
#include "benchmark/SubBench.h"
#include "candidates/StrToInt32RTLUnit.h"
#include "data/BenchmarkData.h"
#include "registry/FunctionRegistry.h"
#include "tests/validation/FakeEngineForm.h"

namespace {

// A counter read from a script: each run lasts the next of the given durations.
class TScriptedCounter : public TPerformanceCounter {
 public:
  bool QueryPerformanceFrequency(int64_t& value) override {
    value = frequency;
    return frequencyReadable;
  }
  bool QueryPerformanceCounter(int64_t& count) override {
    const int read = reads++;
    if (read == failingRead) return false;
    // Even reads start a run and odd reads end it, so durations 5 and 6 give the counts 1000000,
    // 1000005, 1000010 and 1000016. Reading past the script makes at() throw.
    const int64_t runStart = 1000000 + 10 * (read / 2);
    count = read % 2 == 0 ? runStart : runStart + durations.at(static_cast<std::size_t>(read / 2));
    return true;
  }

  int64_t frequency = 1000000000;
  bool frequencyReadable = true;
  std::vector<int64_t> durations;
  // Index of the read that fails, counted from 0; -1 matches no read. The failing read still
  // advances the count.
  int failingRead = -1;
  // Must go back to 0 before a script is replayed within one test.
  int reads = 0;
};

int32_t Constant(const char*, std::size_t) {
  return 5;
}

// Negative, so it can't be mistaken for a stored duration: a run that ends before it starts raises
// instead.
constexpr int64_t kUntouched = -77;

class SubBench : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    BuildBenchmarkStrings1();
    BuildBenchmarkStrings2();
    BuildBenchmarkStrings3();
  }
  void SetUp() override {
    PerformanceCounter = &counter;
    StrToInt32Function = Constant;
    RunTicks.fill(kUntouched);
    form.resultEdit = "untouched";
  }
  void TearDown() override {
    // The scripted counter is a member of the fixture and dies with it, so the global must not
    // keep pointing to it.
    PerformanceCounter = &SystemPerformanceCounter();
    StrToInt32Function = nullptr;
  }

  // The message of the Exception that `subBench` raised.
  static std::string FailureOf(double (*subBench)()) {
    try {
      subBench();
    } catch (const Exception& e) {
      return e.Message();
    }
    // Returned as text, so a missing exception shows up as a mismatch with the expected message.
    return "nothing raised";
  }

  TScriptedCounter counter;
  TFakeEngineForm form;
  // Declared after the form it is built from, and therefore destroyed before it.
  TFakeEngineFormScope scope{form};
};

TEST_F(SubBench, ACorrectCandidateLeavesTheLastValueOfEachSet) {
  PerformanceCounter = &SystemPerformanceCounter();
  StrToInt32Function = ReferenceStrToInt32;
  ReadTimerFrequency();
  EXPECT_EQ(TimerFrequency, 1000000000);
  const struct {
    double (*subBench)();
    const char* last;
  } cases[] = {{SubBench1, "-21284"}, {SubBench2, "-288022"}, {SubBench3, "363815"}};
  for (const auto& c : cases) {
    EXPECT_GT(c.subBench(), 0.0);
    EXPECT_EQ(form.resultEdit, c.last);
    for (const int64_t ticks : RunTicks) EXPECT_GT(ticks, 0);
  }
}

TEST_F(SubBench, TheBestRunOfOneSecondGivesTheScale) {
  const struct {
    double (*subBench)();
    double figure;
  } cases[] = {{SubBench1, 1136}, {SubBench2, 893}, {SubBench3, 1000}};
  ReadTimerFrequency();
  for (const auto& c : cases) {
    counter.reads = 0;
    // The shortest run, the third, lasts 1000000000 ticks at 1000000000 per second. That is one
    // second, so the figure equals the scale itself.
    counter.durations = {3000000000, 2000000000, 1000000000, 1500000000,
                         1000000001, 4000000000, 2000000000};
    EXPECT_EQ(c.subBench(), c.figure);
    EXPECT_EQ(std::vector<int64_t>(RunTicks.begin(), RunTicks.end()), counter.durations);
    EXPECT_EQ(form.resultEdit, "5");
  }
}

TEST_F(SubBench, FiguresRoundToTheNearestWithTiesToEven) {
  // 5 and 7 ticks at 1786 per second make exactly 2.5 and 3.5 for the scale 893.
  counter.frequency = 1786;
  ReadTimerFrequency();
  const struct {
    int64_t best;
    double figure;
  } cases[] = {{5, 2}, {7, 4}, {0, 0}, {6, 3}};
  for (const auto& c : cases) {
    counter.reads = 0;
    // The best run comes second, so neither the first nor the last run can pass for it. With 6
    // ticks the figure is 6 * 893 / 1786 = 3 exactly.
    counter.durations = {20, c.best, 30, 40, 50, 60, 70};
    EXPECT_EQ(SubBench2(), c.figure) << c.best;
  }
}

TEST_F(SubBench, ACounterSteppingBackEndsTheSubBenchmarkKeepingTheRunsDone) {
  ReadTimerFrequency();
  // The fourth run ends one tick before its start; the three earlier durations stay in RunTicks.
  counter.durations = {5, 6, 7, -1, 8, 9, 10};
  EXPECT_EQ(FailureOf(SubBench3), "Tick counter wrapped around");
  EXPECT_EQ(RunTicks, (std::array<int64_t, RunCount>{5, 6, 7, kUntouched, kUntouched, kUntouched,
                                                     kUntouched}));
  EXPECT_EQ(form.resultEdit, "untouched");
}

TEST_F(SubBench, AFailedCounterReadEndsTheSubBenchmark) {
  ReadTimerFrequency();
  counter.durations = {5, 6, 7, 8, 9, 10, 11};
  // The start of the first run, its end, and the end of the seventh. Even the last leaves the
  // result edit untouched, so it is written only after all runs succeed.
  for (const int failingRead : {0, 1, 13}) {
    counter.reads = 0;
    counter.failingRead = failingRead;
    EXPECT_EQ(FailureOf(SubBench1), "QueryPerformanceCounter failed") << failingRead;
  }
  EXPECT_EQ(form.resultEdit, "untouched");
}

TEST_F(SubBench, AnUnreadableOrZeroFrequencyFails) {
  counter.frequencyReadable = false;
  EXPECT_EQ(FailureOf([] {
              ReadTimerFrequency();
              return 0.0;
            }),
            "QueryPerformanceFrequency failed");
  counter.frequencyReadable = true;
  counter.frequency = 0;
  EXPECT_THROW(ReadTimerFrequency(), Exception);
}

TEST_F(SubBench, ACandidateRaisingOnTheFirstStringStoresNoRun) {
  ReadTimerFrequency();
  counter.durations = {5, 6, 7, 8, 9, 10, 11};
  StrToInt32Function = [](const char* chars, std::size_t length) -> int32_t {
    RaiseInvalidInteger(chars, length);
  };
  // Catches the derived type, which FailureOf would not tell apart from a plain Exception.
  try {
    SubBench1();
    ADD_FAILURE() << "nothing raised";
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "'0' is not a valid integer value");
  }
  for (const int64_t ticks : RunTicks) EXPECT_EQ(ticks, kUntouched);
  EXPECT_EQ(form.resultEdit, "untouched");
}

TEST(BenchmarkLine, JoinsNameDigitFiguresAndTotalByTabs) {
  EXPECT_EQ(FormatBenchmarkLine("StrToInt32_GAV_Pas_24_a", '4', 1136, 893, 1000),
            "StrToInt32_GAV_Pas_24_a\t4\t1136\t893\t1000\t3029");
  EXPECT_EQ(FormatBenchmarkFailureLine("StrToInt32_NEB_PAS_7_c"),
            "StrToInt32_NEB_PAS_7_c\tFailed\t9999\t9999\t9999\t9999");
}

TEST(BenchmarkLine, FiguresAreWholeNumbersUpToNineDigits) {
  const struct {
    double figure;
    const char* text;
  } cases[] = {
      {0, "0"},     {7, "7"},
      {-5, "-5"},   {999999999, "999999999"},
      {1e9, "1E9"}, {1234567890, "1.23456789E9"},
  };
  // Nine digits still print in full; from 1E9 on the figure turns to exponent form without
  // trailing zeros.
  for (const auto& c : cases) EXPECT_EQ(FormatFigure(c.figure), c.text) << c.text;
}

}  // namespace
