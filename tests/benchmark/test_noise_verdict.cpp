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

TEST(BenchmarkStatistics, TheIntervalOfAMedianIsJudgedFromTheStandardDeviation) {
  // One block far off does not move the median, but widens its interval: the values' standard
  // deviation is that of 1, 2, 3, 4 and 100 about their mean 22.
  const std::vector<double> values = {3, 1, 100, 2, 4};
  const TMedianInterval interval = MedianWithInterval(values);
  EXPECT_DOUBLE_EQ(interval.Median, 3);
  const double deviation =
      std::sqrt((21.0 * 21 + 20.0 * 20 + 19.0 * 19 + 18.0 * 18 + 78.0 * 78) / 4);
  EXPECT_NEAR(interval.StandardError, 1.2533 * deviation / std::sqrt(5.0), 1e-9);
  // Four degrees of freedom: t = 2.776.
  EXPECT_NEAR(interval.HalfWidth, 2.776 * interval.StandardError, 1e-9);
  const std::vector<double> one = {4};
  EXPECT_EQ(MedianWithInterval(one).Median, 4);
  EXPECT_EQ(MedianWithInterval(one).HalfWidth, 0);
}

TEST(BenchmarkStatistics, TheSignTestIntervalOfAMedianIsAPairOfOrderStatistics) {
  std::vector<double> twenty;
  for (int value = 20; value >= 1; --value) twenty.push_back(value);
  const struct {
    std::size_t count;
    double alpha;
    double low;  // NaN: no interval
    double high;
  } cases[] = {
      // P(B <= 5) = 0.0207 <= 0.025 < P(B <= 6) for 20 values: the 6th and the 15th.
      {20, 0.05, 6, 15},
      // At 0.01, P(B <= 3) = 0.0013 <= 0.005 < P(B <= 4) = 0.0059: the 4th and the 17th.
      {20, 0.01, 4, 17},
      // Six values: both tails of the extremes hold 2 / 64 = 0.031 <= 0.05.
      {6, 0.05, 1, 6},
      // Five are too few: 2 / 32 > 0.05.
      {5, 0.05, std::nan(""), std::nan("")},
  };
  for (const auto& c : cases) {
    const TMedianRange range = SignTestInterval(
        std::vector<double>(twenty.end() - static_cast<long>(c.count), twenty.end()), c.alpha);
    EXPECT_EQ(range.Median, (static_cast<double>(c.count) + 1) / 2) << c.count;
    if (std::isnan(c.low)) {
      EXPECT_TRUE(std::isnan(range.Low) && std::isnan(range.High)) << c.count;
    } else {
      EXPECT_EQ(range.Low, c.low) << c.count << ' ' << c.alpha;
      EXPECT_EQ(range.High, c.high) << c.count << ' ' << c.alpha;
    }
  }
  EXPECT_EQ(SignTestMinimumCount(0.05), 6);
  EXPECT_EQ(SignTestMinimumCount(0.05 / 4), 8);
  EXPECT_EQ(SignTestMinimumCount(0.05 / 356), 14);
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

// Samples of calibration visits whose mean slice equals their fastest.
TNoiseSamples Steady(const std::vector<double>& calibration) {
  TNoiseSamples samples;
  samples.Calibration = calibration;
  samples.CalibrationMean = calibration;
  return samples;
}

TEST(NoiseVerdict, ASteadyCalibrationIsNoNoise) {
  const TNoiseSamples steady = Steady(std::vector<double>(30, 81.5));
  EXPECT_EQ(SpecifiedModeNoise(steady), 0);
  EXPECT_EQ(PreciseModeNoise(steady, 6, 0.1), 0);
}

TEST(NoiseVerdict, SpecifiedNoiseComparesTheEntriesCalibrationTotals) {
  // Two entries: calibration totals 300 and 330, a spread of 100 * 30 / 315.
  EXPECT_NEAR(SpecifiedModeNoise(Steady({100, 100, 100, 110, 110, 110})), 9.5238, 1e-4);
  // One entry: its three calibrations; pairs of 0, 9.52 and 9.52 %, one in ten beyond 9.52.
  EXPECT_NEAR(SpecifiedModeNoise(Steady({100, 100, 110})), 9.5238, 1e-4);
}

TEST(NoiseVerdict, ASpecifiedRunSlowerAllTheTimeIsNoisyThoughItsCalibrationAgrees) {
  // Another program shares the processor for the whole run: every visit's fastest slice is the
  // machine's own speed, the same in every visit, but on the whole the slices took twice as long.
  TNoiseSamples samples = Steady(std::vector<double>(9, 40));
  samples.CalibrationMean.assign(9, 80);
  EXPECT_NEAR(SpecifiedModeNoise(samples), 100, 1e-9);
  // A slight excess over the fastest slices is a slight noise.
  samples.CalibrationMean.assign(9, 40.2);
  EXPECT_NEAR(SpecifiedModeNoise(samples), 0.5, 1e-9);
}

TEST(NoiseVerdict, PreciseNoiseIsTheRangeOfTheMiddleBlocks) {
  // Blocks of two, each estimated by its lowest value: 100, 102, 104, 106, 150. The quartiles
  // 102 and 106 lie 4 apart around the median 104; the slow last block does not count.
  const TNoiseSamples samples = Steady({100, 101, 102, 103, 104, 104, 106, 107, 150, 150});
  EXPECT_NEAR(PreciseModeNoise(samples, 5, 0), 100 * 4.0 / 104, 1e-9);
}

TEST(NoiseVerdict, PreciseNoiseSeesEntriesWhoseVisitsDisagreeUnderAQuietCalibration) {
  TNoiseSamples samples = Steady(std::vector<double>(30, 81.5));
  // Ten entries: nine with visits that agree, one that the processor learns differently from
  // visit to visit. One in ten may go beyond the noise: 0.2 % plus nine tenths of the way to 8.
  samples.EntryDispersion = {0.2, 0.2, 0.2, 0.2, 0.2, 0.2, 0.2, 0.2, 0.2, 8};
  EXPECT_NEAR(PreciseModeNoise(samples, 6, 0.1), 0.2 + 0.1 * 7.8, 1e-9);
  samples.EntryDispersion.assign(10, 4);
  EXPECT_NEAR(PreciseModeNoise(samples, 6, 0.1), 4, 1e-9);
}

TEST(NoiseVerdict, SamplesOfSeveralRunsAreJudgedTogether) {
  TNoiseSamples first = Steady({100, 100, 100});
  first.EntryDispersion = {1};
  TNoiseSamples second = Steady({110, 110, 110});
  second.EntryDispersion = {2};
  first.Append(second);
  EXPECT_EQ(first.Calibration, (std::vector<double>{100, 100, 100, 110, 110, 110}));
  EXPECT_EQ(first.CalibrationMean, first.Calibration);
  EXPECT_EQ(first.EntryDispersion, (std::vector<double>{1, 2}));
  EXPECT_NEAR(SpecifiedModeNoise(first), 9.5238, 1e-4);
}

}  // namespace
