#pragma once

#include <array>
#include <string>
#include <vector>

#include "results/ResultFiles.h"
#include "results/ResultRecord.h"
#include "results/RunResults.h"

// Two benchmark runs compared entry by entry: for every figure the ratio of the new run's to the
// old run's, with a 95 % interval from the two runs' uncertainties, widened for the number of
// comparisons made at once (Bonferroni), so that a run of many entries does not find differences
// by chance.
//
// The figures compared are the ratios to the reference when both runs measured them: they are
// the only figures that a slow phase of a shared machine does not move, and the only ones that
// compare across processors. Otherwise the absolute figures, with a warning. A standard-mode run
// gives no uncertainty per figure; its machine-noise percentage stands in for one.

enum class TComparisonStatus {
  Compared,
  OnlyInOld,
  OnlyInNew,
  FailedInOld,
  FailedInNew,
  NotCompared
};

struct TEntryComparison {
  std::string Name;
  std::string Placement;
  TComparisonStatus Status = TComparisonStatus::NotCompared;
  std::array<TFigureChange, FigureCount> Changes{};  // valid when Compared
};

struct TRunComparison {
  bool Ratios = false;  // the figures compared are the ratios to the reference
  std::vector<std::string> Warnings;
  std::vector<TEntryComparison> Entries;  // the old run's order, then the entries only in the new
};

TRunComparison CompareRuns(const TBenchmarkRun& older, const TBenchmarkRun& newer);

// "faster by 3.1 % (2.7 to 3.5 %)", "slower by 2.0 % (1.1 to 2.9 %)", "no difference beyond
// 0.4 %", or without an interval "faster by 3.1 % (no interval)".
std::string ChangeVerdict(const TFigureChange& change);

// "faster", "slower", "no_difference" or "unknown" (no interval), for results as data.
std::string ChangeVerdictKey(const TFigureChange& change);

// "only in OLD", "failed in NEW", ... with the files' names; empty for a compared entry.
std::string StatusText(const TEntryComparison& entry, const std::string& older,
                       const std::string& newer);

// The new figure is slower than the old by more than `percent`, beyond its interval.
bool SignificantlySlowerBy(const TFigureChange& change, double percent);

// The comparison as results records: the context (the two files, which figures were compared,
// the warnings joined by "; ") and per entry name, placement, status, ratio, ratio_low,
// ratio_high and verdict of the total, then the same four fields for each sub-benchmark.
TResultRecord ComparisonContextRecord(const TRunComparison& comparison, const std::string& older,
                                      const std::string& newer);
TResultRecord ComparisonResultRecord(const TEntryComparison& entry, const std::string& older,
                                     const std::string& newer);
