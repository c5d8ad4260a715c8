/*
 * Checks how the lines of a text report become the data of a bar chart. ReadBenchmarkLine takes
 * one line apart or refuses it; BenchmarkChartGroups gathers the benchmark lines of a report into
 * groups of copies, one bar per copy. SeriesSpread and LargestChartFigure then work on those
 * groups, where series -1 is the total and 0 to 2 are the sub-benchmarks. The reports are literal
 * texts, so the expected numbers can be worked out by hand from the tab-separated fields.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/BenchmarkChart.h"

namespace {

TEST(BenchmarkChart, OneGroupPerCandidateWithItsCopiesInLetterOrder) {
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
  // Copy b has the largest total, 312, and copy c the smallest, 294: the difference is 18 and the
  // mean of the two is 303.
  EXPECT_NEAR(*groups[0].Spread, 5.94, 0.01);
  // A single copy has no spread at all, which is not the same as a spread of 0.
  EXPECT_FALSE(groups[1].Spread.has_value());

  ASSERT_EQ(groups[2].Bars.size(), 1u);
  EXPECT_TRUE(groups[2].Bars[0].Failed);
  // The 9999 of a failed bar stays out of the scale, or it would dwarf the real bars: the largest
  // total is RTL's 900, and its 300 is the largest third figure.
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
  EXPECT_FALSE(bar.Failed);
  // The failure line is not counted as a run and does not mark the bar as failed, because other
  // runs of the same copy have figures.
  EXPECT_EQ(bar.Runs, 3);
  EXPECT_DOUBLE_EQ(bar.Total, 299);
  EXPECT_EQ(bar.Figures[0], 99);
  EXPECT_DOUBLE_EQ(bar.SlowestTotal, 306);
  // The scale has to reach the slowest run, 306, not just the bar's own 299.
  EXPECT_DOUBLE_EQ(LargestChartFigure(groups, -1), 306);
}

TEST(BenchmarkChart, NamesWithoutACopyLetterAndOtherSeparators) {
  // The "_x" of a name outside the scheme is not split off as a copy letter, so Plain_x stays a
  // group of its own instead of joining Plain. With ',' as the separator "1,5" reads as 1.5.
  const std::vector<TChartGroup> groups =
      BenchmarkChartGroups({"Plain\t3\t1,5\t2\t3\t6,5", "Plain_x\t3\t1\t2\t3\t6"}, ',');
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups[0].Base, "Plain");
  EXPECT_EQ(groups[0].Bars[0].Copy, 0);
  EXPECT_DOUBLE_EQ(groups[0].Bars[0].Figures[0], 1.5);
  EXPECT_EQ(groups[1].Base, "Plain_x");
  EXPECT_TRUE(BenchmarkChartGroups({}, '.').empty());
}

}  // namespace

namespace {

// Standard, precise and failure lines by one rule: four figures after the placement field, the
// total last, each figure with the uncertainty it carries or the "+-U" field before it.
TEST(BenchmarkChart, ReadsStandardAndPreciseLinesByOneRule) {
  // For a line that is to be refused the loop looks at Read alone; the other fields are fillers.
  struct TCase {
    const char* Line;
    bool Read, Failure, Precise;
    std::array<double, 3> Figures, Uncertainties;
    double Total, TotalUncertainty;
  };
  const TCase cases[] = {
      {"N_a\t4\t100\t101\t102\t303", true, false, false, {100, 101, 102}, {0, 0, 0}, 303, 0},
      {"N_a\t4\t48.4+-0.4\t50.0+-1.5\t12.5+-0.1\t+-1.6\t110.9",
       true,
       false,
       true,
       {48.4, 50, 12.5},
       {0.4, 1.5, 0.1},
       110.9,
       1.6},
      {"N_a\tFailed\t9999\t9999\t9999\t9999",
       true,
       true,
       false,
       {9999, 9999, 9999},
       {0, 0, 0},
       9999,
       0},
      {"N_a\t4\tPassed", false, false, false, {}, {}, 0, 0},
      {"N_a\tC", false, false, false, {}, {}, 0, 0},
      {"N_a\t4\t1\t2\t3", false, false, false, {}, {}, 0, 0},
      {"N_a\t4\t1\t2\t3\t4\t5", false, false, false, {}, {}, 0, 0},
      // An uncertainty belongs to one figure, and one must follow it.
      {"N_a\t4\t1+-1\t2\t3\t+-0.5\t+-0.5\t6", false, false, false, {}, {}, 0, 0},
      {"N_a\t4\t1\t2\t3\t6\t+-0.5", false, false, false, {}, {}, 0, 0},
      {"N_a\t4\t1+-x\t2\t3\t6", false, false, false, {}, {}, 0, 0},
      {"N_a\t44\t1\t2\t3\t6", false, false, false, {}, {}, 0, 0},
  };
  for (const TCase& c : cases) {
    const std::optional<TBenchmarkLineFigures> read = ReadBenchmarkLine(c.Line, '.');
    // This has to be an ASSERT: a line refused by mistake would otherwise go on to the
    // expectations below, which read through the optional.
    ASSERT_EQ(read.has_value(), c.Read) << c.Line;
    if (!read) continue;
    EXPECT_EQ(read->Failure, c.Failure) << c.Line;
    EXPECT_EQ(read->Precise, c.Precise) << c.Line;
    EXPECT_EQ(read->Figures, c.Figures) << c.Line;
    EXPECT_EQ(read->Uncertainties, c.Uncertainties) << c.Line;
    EXPECT_DOUBLE_EQ(read->Total, c.Total) << c.Line;
    EXPECT_DOUBLE_EQ(read->TotalUncertainty, c.TotalUncertainty) << c.Line;
  }
  const std::optional<TBenchmarkLineFigures> comma =
      ReadBenchmarkLine("N_a\t4\t48,4+-0,4\t1,0+-0,1\t2,0+-0,2\t+-0,5\t51,4", ',');
  ASSERT_TRUE(comma.has_value());
  EXPECT_DOUBLE_EQ(comma->Uncertainties[0], 0.4);
  EXPECT_DOUBLE_EQ(comma->Total, 51.4);
}

// A precise bar keeps its fastest line's intervals; the largest figure reaches the end of the
// whisker; each sub-benchmark has its own spread.
TEST(BenchmarkChart, PreciseBarsCarryTheirIntervalsAndEachSeriesItsSpread) {
  const std::vector<std::string> report = {
      "StrToInt32_GAV_Pas_24_a\t0\t100.0+-0.5\t50.0+-0.5\t50.0+-0.5\t+-1.5\t200.0",
      "StrToInt32_GAV_Pas_24_b\t4\t101.0+-0.5\t60.0+-0.5\t50.0+-8.0\t+-9.0\t211.0",
  };
  const std::vector<TChartGroup> groups = BenchmarkChartGroups(report, '.');
  ASSERT_EQ(groups.size(), 1u);
  const TChartBar& a = groups[0].Bars[0];
  EXPECT_TRUE(a.Precise);
  EXPECT_EQ(a.Uncertainties, (std::array<double, 3>{0.5, 0.5, 0.5}));
  EXPECT_DOUBLE_EQ(a.TotalUncertainty, 1.5);
  // Copy b reaches furthest in the total, 211 + 9 = 220 against 200 + 1.5 for copy a, and in the
  // third series, 50 + 8 = 58.
  EXPECT_DOUBLE_EQ(LargestChartFigure(groups, -1), 220);
  EXPECT_DOUBLE_EQ(LargestChartFigure(groups, 2), 58);
  // Totals 200 and 211; SubBench1 100 and 101; SubBench2 50 and 60; SubBench3 equal.
  EXPECT_NEAR(*SeriesSpread(groups[0], -1), 100 * 11 / 205.5, 1e-9);
  // Series 0 is SubBench1. The spread is the difference over the mean of the two figures, and the
  // uncertainties do not enter it.
  EXPECT_NEAR(*SeriesSpread(groups[0], 0), 100 * 1 / 100.5, 1e-9);
  EXPECT_NEAR(*SeriesSpread(groups[0], 1), 100 * 10 / 55.0, 1e-9);
  EXPECT_DOUBLE_EQ(*SeriesSpread(groups[0], 2), 0);
}

}  // namespace
