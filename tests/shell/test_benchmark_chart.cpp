/*
 * Checks how benchmark report lines become chart groups. Each test hands tab-separated lines and a
 * decimal separator to `BenchmarkChartGroups` and looks at the groups, their bars and, in two
 * tests, the scale from `LargestChartFigure`. Between them they cover grouping by base name,
 * failed and repeated runs, names without a copy letter, and the empty report.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/BenchmarkChart.h"

namespace {

TEST(BenchmarkChart, OneGroupPerCandidateWithItsCopiesInLetterOrder) {
  // The copies arrive as c, a, b, so finding them as a, b, c below shows that bars are sorted
  // within their group.
  const std::vector<std::string> report = {
      "StrToInt32_GAV_Pas_24_c\t8\t90\t100\t104\t294",
      "StrToInt32_GAV_Pas_24_a\t0\t100\t100\t100\t300",
      "StrToInt32_RTL_Pas_1_a\t4\t300\t300\t300\t900",
      "StrToInt32_GAV_Pas_24_b\t4\t100\t100\t112\t312",
      "StrToInt32_TST_Pas_2_a\tFailed\t9999\t9999\t9999\t9999",
      // Validation and Align Check lines are not benchmark lines.
      "StrToInt32_NEB_IA32_4_a\t0\tPassed",
      "StrToInt32_NEB_IA32_4_b\tC",
  };
  const std::vector<TChartGroup> groups = BenchmarkChartGroups(report, '.');
  ASSERT_EQ(groups.size(), 3u);
  EXPECT_EQ(groups[0].Base, "StrToInt32_GAV_Pas_24");
  EXPECT_EQ(groups[1].Base, "StrToInt32_RTL_Pas_1");
  EXPECT_EQ(groups[2].Base, "StrToInt32_TST_Pas_2");

  const std::vector<TChartBar>& copies = groups[0].Bars;
  ASSERT_EQ(copies.size(), 3u);
  EXPECT_EQ(copies[0].Copy, 'a');
  EXPECT_EQ(copies[1].Copy, 'b');
  EXPECT_EQ(copies[2].Copy, 'c');
  EXPECT_EQ(copies[2].Figures, (std::array<double, 3>{90, 100, 104}));
  EXPECT_DOUBLE_EQ(copies[2].Total, 294);
  // The copies' spread, as the alignment spread: 100 * 18 / 303.
  ASSERT_TRUE(groups[0].Spread.has_value());
  EXPECT_NEAR(*groups[0].Spread, 5.94, 0.01);
  // A single copy has nothing to differ from, so there is no spread at all rather than a spread of
  // 0.
  EXPECT_FALSE(groups[1].Spread.has_value());

  ASSERT_EQ(groups[2].Bars.size(), 1u);
  EXPECT_TRUE(groups[2].Bars[0].Failed);
  // -1 selects the totals and 0 to 2 a single figure. The 9999 of the failed line is left out of
  // both; otherwise it would set the scale.
  EXPECT_DOUBLE_EQ(LargestChartFigure(groups, -1), 900);
  EXPECT_DOUBLE_EQ(LargestChartFigure(groups, 2), 300);
}

TEST(BenchmarkChart, RepeatedRunsShowTheFastestAndReachTheSlowest) {
  const std::vector<std::string> report = {
      "StrToInt32_GAV_Pas_24_a\t0\t100\t100\t100\t300",
      "StrToInt32_GAV_Pas_24_a\t0\t99\t100\t100\t299",
      "StrToInt32_GAV_Pas_24_a\t0\t101\t100\t105\t306",
      "StrToInt32_GAV_Pas_24_a\tFailed\t9999\t9999\t9999\t9999",
  };
  const std::vector<TChartGroup> groups = BenchmarkChartGroups(report, '.');
  ASSERT_EQ(groups.size(), 1u);
  ASSERT_EQ(groups[0].Bars.size(), 1u);
  const TChartBar& bar = groups[0].Bars[0];
  // One good run is enough for the bar not to count as failed, and the failure line is not counted
  // among the three runs.
  EXPECT_FALSE(bar.Failed);
  EXPECT_EQ(bar.Runs, 3);
  EXPECT_DOUBLE_EQ(bar.Total, 299);
  EXPECT_EQ(bar.Figures[0], 99);
  // The bar shows the 299 run but also remembers 306, and the scale must follow the slower value
  // so that both fit.
  EXPECT_DOUBLE_EQ(bar.SlowestTotal, 306);
  EXPECT_DOUBLE_EQ(LargestChartFigure(groups, -1), 306);
}

TEST(BenchmarkChart, NamesWithoutACopyLetterAndOtherSeparators) {
  const std::vector<TChartGroup> groups =
      BenchmarkChartGroups({"Plain\t3\t1,5\t2\t3\t6,5", "Plain_x\t3\t1\t2\t3\t6"}, ',');
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups[0].Base, "Plain");
  // Copy 0 means the name has no copy letter. The comma separator turns "1,5" into 1.5.
  EXPECT_EQ(groups[0].Bars[0].Copy, 0);
  EXPECT_DOUBLE_EQ(groups[0].Bars[0].Figures[0], 1.5);
  // The ending "_x" is not split off as a copy, so this name forms its own group beside "Plain".
  EXPECT_EQ(groups[1].Base, "Plain_x");
  EXPECT_TRUE(BenchmarkChartGroups({}, '.').empty());
}

}  // namespace
