#pragma once

#include <string>
#include <vector>

#include "results/ResultFiles.h"

// One self-contained HTML page (no scripts, no external files or fonts) of benchmark and
// validation runs from one or more machines:
// - per target (processor class), each benchmark run with its context (file, processor, date,
//   mode, noise verdict), a table of its entries (figures with their uncertainties, the ratio of
//   the total to the reference's, the benchmark failure and the validation verdict of the same
//   target where a validation run names the entry), and an inline SVG chart of the totals: a
//   group per candidate, a bar per placement copy, the intervals as whiskers;
// - validation runs of a target without benchmark runs, as a table of verdicts;
// - a table across targets of every entry's total relative to the reference (the last benchmark
//   run of each target), so that one sees which candidate wins on which processor.
std::string HtmlReport(const std::vector<TBenchmarkRun>& benchmarks,
                       const std::vector<TValidationRun>& validations);

// The name of the reference, whose total the ratios are taken to.
inline constexpr const char* ReportBaseline = "StrToInt32_RTL_Pas_1_a";
