// A precise benchmark in the supervised child process whose child dies in a later round: the
// next child goes on from the rounds completed, without the entry that ended the process.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "benchmark/BenchmarkEngine.h"
#include "candidates/StrToInt32RTLUnit.h"
#include "data/BenchmarkData.h"
#include "supervision/SupervisedBenchmark.h"
#include "validation/ValidationSets.h"

namespace {

// The check converts every string of the three sets once; a round of the schedule below converts
// each set six times (four slices of warm-up, judged warm at once, and two timed).
constexpr long kCheckedCalls = 213 + RandomStringCount2 + RandomStringCount3;
constexpr long kCallsPerRound = 6 * kCheckedCalls;
long calls = 0;

// Converts as the reference does, and ends its process halfway through its fourth round.
int32_t AbortingInItsFourthRound(const char* chars, std::size_t length) {
  if (++calls > kCheckedCalls + 3 * kCallsPerRound + kCallsPerRound / 2) std::abort();
  return ReferenceStrToInt32(chars, length);
}

class TRoundsListener : public TBenchmarkListener {
 public:
  void Progress(const TBenchmarkProgress& progress) override {
    if (progress.Phase == TBenchmarkPhase::Timing) rounds.push_back(progress.Round);
  }
  void EntryBenchmarked(std::size_t index, const TBenchmarkResult& result) override {
    told.push_back(index);
    results.push_back(result);
  }
  std::vector<int> rounds;
  std::vector<std::size_t> told;
  std::vector<TBenchmarkResult> results;
};

TEST(SupervisedPreciseBenchmark, AChildThatDiesLeavesItsCompletedRoundsToTheNext) {
  BuildDataSets();
  TBenchmarkSettings settings;
  settings.Mode = TBenchmarkMode::Precise;
  settings.Schedule.SlicePasses = {1, 1, 1};
  settings.Schedule.FirstWarmCheck = {4, 4, 4};
  settings.Schedule.MaxWarmPasses = {8, 8, 8};
  settings.Schedule.WarmMargin = 1;
  settings.Schedule.TimedSlices = 2;
  settings.Schedule.Rounds = 6;
  settings.Schedule.Blocks = 3;
  const std::vector<TFunctionEntry> entries = {{"StrToInt32_X_Pas_1_a", ReferenceStrToInt32},
                                               {"StrToInt32_Y_Pas_1_a", AbortingInItsFourthRound},
                                               {"StrToInt32_Z_Pas_1_a", ReferenceStrToInt32}};
  TRoundsListener listener;
  const TBenchmarkRunResult run = BenchmarkEntriesSupervised(entries, settings, listener, nullptr);
  ASSERT_EQ(listener.told, (std::vector<std::size_t>{0, 1, 2}));
  EXPECT_FALSE(listener.results[1].Benchmarked);
  EXPECT_EQ(listener.results[1].FailureReason, "the benchmark process aborted");
  for (const std::size_t index : {0u, 2u}) {
    const TBenchmarkResult& result = listener.results[index];
    ASSERT_TRUE(result.Benchmarked) << result.FailureReason;
    for (const std::vector<double>& visits : result.VisitFigures) EXPECT_EQ(visits.size(), 6u);
  }
  // The second process began with the fourth round, not with the first again.
  ASSERT_FALSE(listener.rounds.empty());
  EXPECT_TRUE(std::is_sorted(listener.rounds.begin(), listener.rounds.end()));
  EXPECT_EQ(listener.rounds.back(), 6);
}

}  // namespace
