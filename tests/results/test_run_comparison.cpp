// Benchmark runs read back from result documents and run logs, and compared.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "candidates/SysUtils.h"
#include "results/ResultFiles.h"
#include "results/RunComparison.h"

namespace {

// A results document of a precise relative run: every entry's figures are `scale` times the
// given ones, each with the relative uncertainty `relativeU` (in percent of the figure).
std::string PreciseDocument(const std::string& processor,
                            const std::vector<std::pair<std::string, double>>& totals, double scale,
                            double relativeU, bool relative = true) {
  // The text is assembled by hand, so the field names here must match what ReadBenchmarkRun looks
  // for. With `relative` false the context says so and the entries carry no `_relative` fields,
  // which leaves a comparison only absolute figures.
  std::string text = "{\"context\": {\"processor\": \"" + processor +
                     "\", \"target\": \"T\", \"mode\": \"precise\", \"relative\": " +
                     (relative ? "true" : "false") + ", \"noise_percent\": 1.0},\n\"results\": [";
  bool first = true;
  for (const auto& [name, total] : totals) {
    // `scale` moves the absolute figures only; the relative ones below keep the given total. A
    // total of 100 at scale 1.07 with 0.5 % gives figure 107, uncertainty 0.535, and a relative
    // figure of 100 with 0.5.
    const double figure = total * scale;
    const double u = figure * relativeU / 100;
    // The comma goes before each entry but the first, because JSON allows none after the last.
    text += first ? "" : ",";
    first = false;
    text += "{\"name\": \"" + name + "\", \"placement\": \"0\", \"failed\": false";
    // All four fields get the same figure, so the total is not the sum of the sub-benchmarks here.
    for (const char* field : {"subbench1", "subbench2", "subbench3", "total"}) {
      const std::string f = field;
      text += ", \"" + f + "\": " + std::to_string(figure) + ", \"" + f +
              "_uncertainty\": " + std::to_string(u);
      if (relative) {
        text += ", \"" + f + "_relative\": " + std::to_string(total) + ", \"" + f +
                "_relative_uncertainty\": " + std::to_string(total * relativeU / 100);
      }
    }
    text += "}";
  }
  return text + "]}";
}

TBenchmarkRun ReadRun(const std::string& text) {
  return ReadBenchmarkRun(text, "run.json");
}

// Returns the first entry of that name as a reference into `comparison`, which must therefore
// outlive it; the tests keep the comparison in a named local. A missing name throws, which ends
// the test as failed.
const TEntryComparison& Entry(const TRunComparison& comparison, const std::string& name) {
  for (const TEntryComparison& entry : comparison.Entries) {
    if (entry.Name == name) return entry;
  }
  throw std::out_of_range(name);
}

TEST(RunComparison, TheSameRatiosInASlowerRunShowNoDifference) {
  const auto totals = std::vector<std::pair<std::string, double>>{{"A", 100}, {"B", 50}};
  // The second run found the machine 7 % slower: its absolute figures moved, its ratios did not.
  const TRunComparison comparison = CompareRuns(ReadRun(PreciseDocument("P", totals, 1.0, 0.5)),
                                                ReadRun(PreciseDocument("P", totals, 1.07, 0.5)));
  EXPECT_TRUE(comparison.Ratios);
  EXPECT_TRUE(comparison.Warnings.empty());
  // Index 3 is the total; indices 0 to 2 are the three sub-benchmarks.
  for (const TEntryComparison& entry : comparison.Entries) {
    EXPECT_EQ(entry.Status, TComparisonStatus::Compared);
    EXPECT_EQ(ChangeVerdictKey(entry.Changes[3]), "no_difference") << entry.Name;
    // `rfind(prefix, 0)` can match at position 0 only, so it tests for a prefix without fixing the
    // percentage that follows.
    EXPECT_EQ(ChangeVerdict(entry.Changes[3]).rfind("no difference beyond ", 0), 0u);
  }
}

TEST(RunComparison, AChangeBeyondBothIntervalsIsNamedWithItsInterval) {
  // Two uncertainties of 0.2 % combine to about 0.28 %, far less than the 10 % changes, so neither
  // interval reaches 1.
  const TRunComparison comparison =
      CompareRuns(ReadRun(PreciseDocument("P", {{"A", 100}, {"B", 50}}, 1, 0.2)),
                  ReadRun(PreciseDocument("P", {{"A", 90}, {"B", 55}}, 1, 0.2)));
  const TFigureChange& faster = Entry(comparison, "A").Changes[3];
  EXPECT_DOUBLE_EQ(faster.Ratio, 0.9);
  EXPECT_LT(faster.Low, 0.9);
  EXPECT_GT(faster.High, 0.9);
  EXPECT_LT(faster.High, 1.0);
  EXPECT_EQ(ChangeVerdict(faster).rfind("faster by 10.0 % (", 0), 0u) << ChangeVerdict(faster);
  // B goes from 50 to 55, a ratio of 1.1.
  const TFigureChange& slower = Entry(comparison, "B").Changes[3];
  EXPECT_EQ(ChangeVerdict(slower).rfind("slower by 10.0 % (", 0), 0u) << ChangeVerdict(slower);
  // The threshold is held against the interval, not just the ratio: around 1.1 it lies wholly
  // above 1.05 but not above 1.11. A faster entry fails even a threshold of 0.
  EXPECT_TRUE(SignificantlySlowerBy(slower, 5));
  EXPECT_FALSE(SignificantlySlowerBy(slower, 11));
  EXPECT_FALSE(SignificantlySlowerBy(faster, 0));
}

// Comparing more entries at once widens each interval, so that chance finds no difference.
TEST(RunComparison, IntervalsWidenWithTheNumberOfComparisons) {
  // Both runs are identical, so the ratio is 1 and the logarithm of the upper bound is the
  // interval's half-width on the log scale. `entries` must be at least 1, as entry 0 is read.
  const auto halfWidth = [](std::size_t entries) {
    std::vector<std::pair<std::string, double>> totals;
    for (std::size_t i = 0; i < entries; ++i) totals.push_back({"E" + std::to_string(i), 100});
    const TRunComparison comparison = CompareRuns(ReadRun(PreciseDocument("P", totals, 1, 1)),
                                                  ReadRun(PreciseDocument("P", totals, 1, 1)));
    return std::log(comparison.Entries[0].Changes[3].High);
  };
  // One entry, four figures: z = 2.50 for 0.05 / 4; with both 1 % half-widths at z = 1.96.
  EXPECT_NEAR(halfWidth(1), 2.498 * std::hypot(0.01, 0.01) / 1.96, 1e-3);
  // By the same division 89 entries make 356 figures, and z for 0.05 / 356 is about 3.8, some 1.5
  // times the 2.50 of one entry; 1.3 leaves room below that.
  EXPECT_GT(halfWidth(89), halfWidth(1) * 1.3);
}

TEST(RunComparison, EntriesInOneRunOnlyOrFailedAreListedAsSuch) {
  std::string older = PreciseDocument("P", {{"A", 100}, {"Gone", 10}, {"Broke", 20}}, 1, 1);
  std::string newer = PreciseDocument("P", {{"A", 100}, {"New", 10}, {"Broke", 20}}, 1, 1);
  // Flips the flag of one entry by matching the exact text PreciseDocument writes. If that text
  // changes, `find` returns npos and `replace` throws instead of leaving the document unaltered.
  // The figures stay in place, so the status has to come from the flag.
  newer.replace(newer.find("\"name\": \"Broke\", \"placement\": \"0\", \"failed\": false"),
                std::string("\"name\": \"Broke\", \"placement\": \"0\", \"failed\": false").size(),
                "\"name\": \"Broke\", \"placement\": \"0\", \"failed\": true");
  const TRunComparison comparison = CompareRuns(ReadRun(older), ReadRun(newer));
  // The entries are the union of both runs by name: A, Gone and Broke from the older one, then
  // New, which the older one lacks.
  ASSERT_EQ(comparison.Entries.size(), 4u);
  EXPECT_EQ(Entry(comparison, "A").Status, TComparisonStatus::Compared);
  EXPECT_EQ(Entry(comparison, "Gone").Status, TComparisonStatus::OnlyInOld);
  EXPECT_EQ(Entry(comparison, "Broke").Status, TComparisonStatus::FailedInNew);
  EXPECT_EQ(comparison.Entries.back().Name, "New");
  EXPECT_EQ(comparison.Entries.back().Status, TComparisonStatus::OnlyInNew);
  // The two labels are given older first, and the status decides which of them the text names.
  EXPECT_EQ(StatusText(Entry(comparison, "Gone"), "old.json", "new.json"), "only in old.json");
  EXPECT_EQ(StatusText(Entry(comparison, "Broke"), "old.json", "new.json"), "failed in new.json");
}

TEST(RunComparison, AbsoluteFiguresAreComparedWithAWarningAndOnlyOnOneMachine) {
  const auto totals = std::vector<std::pair<std::string, double>>{{"A", 100}};
  // With `relative` false neither run has ratios, so the absolute figures are all there is to
  // compare.
  const TRunComparison same = CompareRuns(ReadRun(PreciseDocument("P", totals, 1, 1, false)),
                                          ReadRun(PreciseDocument("P", totals, 1, 1, false)));
  EXPECT_FALSE(same.Ratios);
  ASSERT_EQ(same.Warnings.size(), 1u);
  EXPECT_EQ(same.Warnings[0].rfind("absolute figures compared", 0), 0u);
  EXPECT_EQ(same.Entries[0].Status, TComparisonStatus::Compared);

  // The same figures from another processor are not compared at all, as absolute times of two
  // machines say nothing about the code.
  const TRunComparison across = CompareRuns(ReadRun(PreciseDocument("P", totals, 1, 1, false)),
                                            ReadRun(PreciseDocument("Q", totals, 1, 1, false)));
  EXPECT_EQ(across.Entries[0].Status, TComparisonStatus::NotCompared);
  EXPECT_EQ(across.Warnings.back(), "no figures to compare: neither run has ratios");

  // Scale 2 doubles the absolute figures on Q, yet the entry is still compared, because the ratios
  // need no common machine.
  const TRunComparison ratios = CompareRuns(ReadRun(PreciseDocument("P", totals, 1, 1)),
                                            ReadRun(PreciseDocument("Q", totals, 2, 1)));
  EXPECT_EQ(ratios.Entries[0].Status, TComparisonStatus::Compared);
  EXPECT_EQ(ratios.Warnings.size(), 1u);  // the processors differ, the ratios compare
}

TEST(BenchmarkRunFile, TheLastBlockOfARunLogWithItsNoiseLine) {
  // The first block differs from the second in processor, noise, placement and figures, so a value
  // taken from the wrong block would show. In the precise line the total's uncertainty has a
  // column of its own before the total: `+-0.4`, then `60.5`.
  const std::string log =
      "[1/2/27 10:00:00] Running \"StrToInt32\" benchmark version 1.0.7 with compiler settings: "
      "\"R- Q- O+\".\r\nOS: \"Debian\". CPU :\"Old CPU / AMD SSE2\".\r\n"
      "StrToInt32_A_Pas_1_a\t0\t1\t2\t3\t6\r\n\r\nMachine noise 9.0 %: too noisy\r\n"
      "[1/2/27 11:00:00] Running \"StrToInt32\" benchmark version 1.0.7 with compiler settings: "
      "\"R- Q- O+\".\r\nOS: \"Debian\". CPU :\"AMD EPYC (family 01A) / AMD SSE2\".\r\n"
      "StrToInt32_A_Pas_1_a\t4\t10.5+-0.1\t20.0+-0.2\t30.0+-0.3\t+-0.4\t60.5\r\n"
      "StrToInt32_B_Pas_1_a\tFailed\t9999\t9999\t9999\t9999\r\n"
      "\r\nMachine noise 0.7 %: quiet, the spread colours are meaningful\r\n";
  // The log text holds no target; it comes from the file name, as the part after `_Benchmark_`
  // without the extension.
  const TBenchmarkRun run =
      ReadBenchmarkRun(log, "logs/StrToInt32_1.0.7_Benchmark_Blended_SSE2_AMD_F26_M2.txt");
  // The processor ends at the ` / ` and the instruction set after it is dropped.
  EXPECT_EQ(run.Processor, "AMD EPYC (family 01A)");
  EXPECT_EQ(run.Target, "Blended_SSE2_AMD_F26_M2");
  EXPECT_EQ(run.Mode, "precise");
  EXPECT_DOUBLE_EQ(run.NoisePercent, 0.7);
  ASSERT_EQ(run.Entries.size(), 2u);
  EXPECT_EQ(run.Entries[0].Placement, "4");
  EXPECT_DOUBLE_EQ(run.Entries[0].Figures[0], 10.5);
  EXPECT_DOUBLE_EQ(run.Entries[0].Uncertainties[2], 0.3);
  EXPECT_DOUBLE_EQ(run.Entries[0].Figures[3], 60.5);
  EXPECT_DOUBLE_EQ(run.Entries[0].Uncertainties[3], 0.4);
  EXPECT_TRUE(run.Entries[1].Failed);
}

TEST(BenchmarkRunFile, StandardLinesTakeTheRunsNoiseAsTheirUncertainty) {
  // Builds a one-entry log whose figures carry no `+-`, so the noise line is the one source of
  // uncertainty.
  const auto log = [](int total, const char* noise) {
    return "[d t] Running \"StrToInt32\" benchmark version 1 with compiler settings: \"\".\r\n"
           "OS: \"x\". CPU :\"C / F\".\r\nStrToInt32_A_Pas_1_a\t0\t1\t2\t3\t" +
           std::to_string(total) + "\r\n\r\nMachine noise " + noise + " %: noisy\r\n";
  };
  const TRunComparison comparison = CompareRuns(ReadBenchmarkRun(log(100, "1.0"), "old"),
                                                ReadBenchmarkRun(log(80, "1.0"), "new"));
  const TFigureChange& total = comparison.Entries[0].Changes[3];
  EXPECT_EQ(ChangeVerdictKey(total), "faster");
  // The interval is symmetric on the log scale, so log(High / Ratio) is its half-width. The 1.0 %
  // noise of each run gives about 0.018, the same as one entry with 1 % uncertainties, although
  // the ratio is 0.8 here.
  EXPECT_NEAR(std::log(total.High / total.Ratio), 2.498 * std::hypot(0.01, 0.01) / 1.96, 1e-3);
}

TEST(BenchmarkRunFile, WhatIsNeitherADocumentNorALogIsRefusedWithTheReason) {
  const auto message = [](const std::string& text) {
    try {
      ReadBenchmarkRun(text, "f");
    } catch (const Exception& error) {
      return error.Message();
    }
    // Reached when nothing was thrown, so a text that is wrongly accepted fails the comparison
    // with "read".
    return std::string("read");
  };
  EXPECT_EQ(message("just text\n"), "f is neither a results document nor a benchmark run log");
  // The text is 30 characters long: the reader skips the last space and meets the end where a
  // comma or closing brace should follow.
  EXPECT_EQ(message("{\"context\": {}, \"results\": [] "),
            "f is not a results document: expected , at offset 30");
  // This is well-formed, but `extended` belongs to the context of a validation, not of a
  // benchmark.
  EXPECT_EQ(message("{\"context\": {\"extended\": true}, \"results\": []}"),
            "f holds no benchmark results");
  EXPECT_EQ(message("[d t] Running \"StrToInt32\" x\r\nOS: \"x\". CPU :\"C / F\".\r\n\r\n"),
            "f holds no benchmark lines in its last block");
}

}  // namespace
