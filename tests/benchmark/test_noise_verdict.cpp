#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "benchmark/BenchmarkStatistics.h"
#include "benchmark/NoiseVerdict.h"

namespace {

TEST(BenchmarkStatistics, QuantilesInterpolateBetweenOrderStatistics) {
  const std::vector<double> values = {5, 1, 4, 2, 3};
  const struct {
    double q;
    double value;
  } cases[] = {{0, 1}, {0.1, 1.4}, {0.5, 3}, {0.9, 4.6}, {1, 5}};
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(Quantile(values, c.q), c.value) << c.q;
  EXPECT_DOUBLE_EQ(Quantile({7}, 0.1), 7);
}

TEST(BenchmarkStatistics, TheIntervalOfAMedianIsJudgedFromTheMedianDeviation) {
  // One block far off moves neither the median nor its interval: the median deviation is 1.
  const std::vector<double> values = {3, 1, 100, 2, 4};
  const TMedianInterval interval = MedianWithInterval(values);
  EXPECT_DOUBLE_EQ(interval.Median, 3);
  EXPECT_NEAR(interval.StandardError, 1.2533 * 1.4826 / std::sqrt(5.0), 1e-9);
  // Four degrees of freedom: t = 2.776.
  EXPECT_NEAR(interval.HalfWidth, 2.776 * interval.StandardError, 1e-9);
  const std::vector<double> one = {4};
  EXPECT_EQ(MedianWithInterval(one).Median, 4);
  EXPECT_EQ(MedianWithInterval(one).HalfWidth, 0);
}

TEST(NoiseVerdict, TheLevelFollowsTheSpreadColours) {
  const struct {
    double percent;
    TNoiseLevel level;
    const char* text;
  } cases[] = {
      {0.0, TNoiseLevel::Quiet, "Machine noise 0.0 %: quiet, the spread colours are meaningful"},
      {1.0, TNoiseLevel::Quiet, "Machine noise 1.0 %: quiet, the spread colours are meaningful"},
      {1.04, TNoiseLevel::Quiet, "Machine noise 1.0 %: quiet, the spread colours are meaningful"},
      {1.06, TNoiseLevel::Noisy,
       "Machine noise 1.1 %: noisy, spreads up to 3 % (yellow) may come from the machine alone"},
      {3.0, TNoiseLevel::Noisy,
       "Machine noise 3.0 %: noisy, spreads up to 3 % (yellow) may come from the machine alone"},
      {12.34, TNoiseLevel::VeryNoisy,
       "Machine noise 12.3 %: too noisy, the spread colours are not meaningful for this run"},
  };
  for (const auto& c : cases) {
    const TNoiseVerdict verdict = NoiseVerdictOf(c.percent, 300, '.');
    EXPECT_EQ(verdict.Level, c.level) << c.percent;
    EXPECT_EQ(verdict.Text, c.text);
    EXPECT_EQ(NoiseLogLine(verdict), c.text);
  }
  EXPECT_EQ(NoiseVerdictOf(0.44, 300, ',').Text,
            "Machine noise 0,4 %: quiet, the spread colours are meaningful");
  // A short run is at best noisy; a very noisy one stays so.
  EXPECT_EQ(NoiseVerdictOf(0.44, 21.6, '.').Text,
            "Machine noise 0.4 % in a run of 22 s, too short to show the host's slow phases: "
            "spreads up to 3 % (yellow) may come from the machine alone");
  EXPECT_EQ(NoiseVerdictOf(0.44, 21.6, '.').Level, TNoiseLevel::Noisy);
  EXPECT_EQ(NoiseVerdictOf(7, 21.6, '.').Level, TNoiseLevel::VeryNoisy);
  EXPECT_EQ(UnmeasuredNoise().Level, TNoiseLevel::Unmeasured);
  EXPECT_EQ(UnmeasuredNoise().Text, "Machine noise not measured");
}

TEST(NoiseVerdict, ASteadyCalibrationIsNoNoise) {
  const std::vector<double> steady(30, 81.5);
  EXPECT_EQ(SpecifiedModeNoise(steady), 0);
  EXPECT_EQ(PreciseModeNoise(steady, 6, 0.1), 0);
}

TEST(NoiseVerdict, SpecifiedNoiseComparesTheEntriesCalibrationTotals) {
  // Two entries: calibration totals 300 and 330, a spread of 100 * 30 / 315.
  const std::vector<double> twoEntries = {100, 100, 100, 110, 110, 110};
  EXPECT_NEAR(SpecifiedModeNoise(twoEntries), 9.5238, 1e-4);
  // One entry: its three calibrations; pairs of 0, 9.52 and 9.52 %, one in ten beyond 9.52.
  const std::vector<double> oneEntry = {100, 100, 110};
  EXPECT_NEAR(SpecifiedModeNoise(oneEntry), 9.5238, 1e-4);
}

TEST(NoiseVerdict, PreciseNoiseIsTheRangeOfTheMiddleBlocks) {
  // Blocks of two, each estimated by its lowest value: 100, 102, 104, 106, 150. The quartiles
  // 102 and 106 lie 4 apart around the median 104; the slow last block does not count.
  const std::vector<double> calibration = {100, 101, 102, 103, 104, 104, 106, 107, 150, 150};
  EXPECT_NEAR(PreciseModeNoise(calibration, 5, 0), 100 * 4.0 / 104, 1e-9);
}

}  // namespace
