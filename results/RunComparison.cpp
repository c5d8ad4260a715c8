/*
 * Judges for each entry and figure whether a newer benchmark run is faster or slower than an older
 * one. CompareRuns first gives every entry a status, then works out ratios and intervals for the
 * compared ones, since the interval width depends on how many there are. A ratio is new over old,
 * so below 1 means faster. The verdict functions turn a finished TFigureChange into text or a key,
 * and the record functions lay the same results out as named fields, with null where nothing was
 * computed.
 */
#include "results/RunComparison.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace {

// Marks a missing error or bound. It spreads through the arithmetic, so the code tests with
// isfinite before it relies on a result.
constexpr double NoValue = std::numeric_limits<double>::quiet_NaN();
// The two-sided 95 % quantile of the normal distribution, which the runs' half-widths use.
constexpr double RunQuantile = 1.959963984540054;

// The z with P(|Z| > z) = alpha, by bisection on erfc: exact enough for any count of comparisons.
double TwoSidedNormalQuantile(double alpha) {
  // erfc(z / sqrt(2)) equals P(|Z| > z) and falls as z grows, so a value still above alpha means
  // the answer lies higher and `low` moves up. For alpha 0.0125 the result is about 2.50.
  double low = 0, high = 40;
  for (int step = 0; step < 200; ++step) {
    const double middle = (low + high) / 2;
    (std::erfc(middle / std::sqrt(2.0)) > alpha ? low : high) = middle;
  }
  return (low + high) / 2;
}

const TRunEntry* FindEntry(const TBenchmarkRun& run, const std::string& name) {
  // The name alone is the key; the placement is not looked at, and the first entry of that name is
  // returned.
  for (const TRunEntry& entry : run.Entries) {
    if (entry.Name == name) return &entry;
  }
  return nullptr;
}

// The standard error of the logarithm of one figure: its half-width over the run's quantile,
// relative to the figure; from the machine noise where the run gives no half-width.
double RelativeError(double figure, double halfWidth, double noisePercent) {
  // A half-width of 2 on a figure of 100 gives 0.02 / 1.96, about 0.0102. The test for a positive
  // figure keeps zero out of the division.
  if (std::isfinite(halfWidth) && figure > 0) return halfWidth / figure / RunQuantile;
  if (std::isfinite(noisePercent)) return noisePercent / 100 / RunQuantile;
  return NoValue;
}

TFigureChange Change(const TBenchmarkRun& older, const TRunEntry& old, const TBenchmarkRun& newer,
                     const TRunEntry& now, std::size_t k, bool ratios, double quantile) {
  const double oldFigure = ratios ? old.Relative[k] : old.Figures[k];
  const double newFigure = ratios ? now.Relative[k] : now.Figures[k];
  const double oldError = RelativeError(
      oldFigure, ratios ? old.RelativeUncertainties[k] : old.Uncertainties[k], older.NoisePercent);
  const double newError = RelativeError(
      newFigure, ratios ? now.RelativeUncertainties[k] : now.Uncertainties[k], newer.NoisePercent);
  TFigureChange change{newFigure / oldFigure, NoValue, NoValue};
  // Independent errors add in quadrature. If either one is NaN the sum is not finite, and the
  // change keeps its ratio but gets no interval.
  const double error = std::hypot(oldError, newError);
  if (std::isfinite(error)) {
    // The interval is symmetric in the logarithm, hence factors rather than sums. With ratio 0.97,
    // both errors 0.01 and quantile 2.5, the combined error is 0.01414 and the bounds are about
    // 0.936 and 1.005.
    change.Low = change.Ratio * std::exp(-quantile * error);
    change.High = change.Ratio * std::exp(quantile * error);
  }
  return change;
}

std::string Percent(double fraction) {
  char text[32];
  const auto [end, error] =
      std::to_chars(text, text + sizeof text, fraction * 100, std::chars_format::fixed, 1);
  // Takes a fraction and gives one decimal, 0.031 as "3.1"; a number too long for the buffer
  // becomes "?".
  return error == std::errc{} ? std::string(text, end) : "?";
}

bool HasInterval(const TFigureChange& change) {
  return std::isfinite(change.Low) && std::isfinite(change.High);
}

bool SameMachine(const TBenchmarkRun& older, const TBenchmarkRun& newer) {
  // A run that does not state its target matches any target, while the processor descriptions must
  // be equal.
  const bool sameTarget =
      older.Target.empty() || newer.Target.empty() || older.Target == newer.Target;
  return sameTarget && older.Processor == newer.Processor;
}

}  // namespace

TRunComparison CompareRuns(const TBenchmarkRun& older, const TBenchmarkRun& newer) {
  TRunComparison comparison;
  comparison.Ratios = older.HasRelative && newer.HasRelative;
  const bool sameMachine = SameMachine(older, newer);
  if (!sameMachine) {
    comparison.Warnings.push_back("the runs were made on different processors or targets (" +
                                  older.Processor + ", " + older.Target + "; " + newer.Processor +
                                  ", " + newer.Target + "): only ratios to the reference compare");
  }
  if (older.Mode != newer.Mode) {
    comparison.Warnings.push_back("the runs were measured in different modes (" + older.Mode +
                                  ", " + newer.Mode + ")");
  }
  // Ratios to the reference compare across machines, absolute figures only on the same one.
  const bool comparable = comparison.Ratios || sameMachine;
  if (!comparison.Ratios && comparable) {
    comparison.Warnings.push_back(
        "absolute figures compared: a slow phase of the machine moves every figure of a run; runs "
        "made with --precise --relative compare their ratios to the reference");
  }
  if (!comparable) comparison.Warnings.push_back("no figures to compare: neither run has ratios");

  for (const TRunEntry& old : older.Entries) {
    TEntryComparison entry{old.Name, old.Placement, TComparisonStatus::Compared, {}};
    const TRunEntry* now = FindEntry(newer, old.Name);
    // The order of these tests matters: the missing entry comes first because `now` is
    // dereferenced below, an entry that failed in both runs is reported as failed in the old one,
    // and a failure takes precedence over NotCompared.
    if (now == nullptr) {
      entry.Status = TComparisonStatus::OnlyInOld;
    } else if (old.Failed) {
      entry.Status = TComparisonStatus::FailedInOld;
    } else if (now->Failed) {
      entry.Status = TComparisonStatus::FailedInNew;
    } else if (!comparable) {
      entry.Status = TComparisonStatus::NotCompared;
    }
    comparison.Entries.push_back(entry);
  }
  for (const TRunEntry& now : newer.Entries) {
    if (FindEntry(older, now.Name) == nullptr) {
      comparison.Entries.push_back({now.Name, now.Placement, TComparisonStatus::OnlyInNew, {}});
    }
  }

  const std::size_t compared = std::count_if(
      comparison.Entries.begin(), comparison.Entries.end(),
      [](const TEntryComparison& entry) { return entry.Status == TComparisonStatus::Compared; });
  // Bonferroni: the 5 % is shared among all figures of the compared entries. Ten entries make 40
  // comparisons, alpha 0.00125 and a quantile of about 3.23. The minimum of 1 avoids a division by
  // zero when nothing is compared.
  const double quantile = TwoSidedNormalQuantile(
      0.05 / static_cast<double>(std::max<std::size_t>(1, compared * FigureCount)));
  for (TEntryComparison& entry : comparison.Entries) {
    if (entry.Status != TComparisonStatus::Compared) continue;
    // Both lookups succeed, because the status Compared is given only to names found in both runs.
    const TRunEntry& old = *FindEntry(older, entry.Name);
    const TRunEntry& now = *FindEntry(newer, entry.Name);
    for (std::size_t k = 0; k < FigureCount; ++k) {
      entry.Changes[k] = Change(older, old, newer, now, k, comparison.Ratios, quantile);
    }
  }
  return comparison;
}

std::string ChangeVerdictKey(const TFigureChange& change) {
  // Must come first: comparisons with NaN are false, so a change without an interval would
  // otherwise end as "no_difference". A bound of exactly 1 also counts as no difference.
  if (!HasInterval(change)) return "unknown";
  if (change.High < 1) return "faster";
  if (change.Low > 1) return "slower";
  return "no_difference";
}

std::string ChangeVerdict(const TFigureChange& change) {
  const std::string key = ChangeVerdictKey(change);
  if (key == "no_difference") {
    // Names the bound farther from 1: for 0.936 to 1.005 that is 6.4 %.
    return "no difference beyond " + Percent(std::max(1 - change.Low, change.High - 1)) + " %";
  }
  // Without an interval the ratio alone decides the direction.
  const bool faster = key == "unknown" ? change.Ratio < 1 : key == "faster";
  const std::string by = faster ? "faster by " + Percent(1 - change.Ratio) + " %"
                                : "slower by " + Percent(change.Ratio - 1) + " %";
  if (key == "unknown") return by + " (no interval)";
  // For a gain the bounds swap, so that the smaller percentage stands first: Low 0.965 and High
  // 0.973 read "2.7 to 3.5".
  const std::string interval = faster ? Percent(1 - change.High) + " to " + Percent(1 - change.Low)
                                      : Percent(change.Low - 1) + " to " + Percent(change.High - 1);
  return by + " (" + interval + " %)";
}

std::string StatusText(const TEntryComparison& entry, const std::string& older,
                       const std::string& newer) {
  switch (entry.Status) {
    case TComparisonStatus::Compared:
      return "";
    case TComparisonStatus::OnlyInOld:
      return "only in " + older;
    case TComparisonStatus::OnlyInNew:
      return "only in " + newer;
    case TComparisonStatus::FailedInOld:
      return "failed in " + older;
    case TComparisonStatus::FailedInNew:
      return "failed in " + newer;
    case TComparisonStatus::NotCompared:
      return "not compared";
  }
  return "";
}

bool SignificantlySlowerBy(const TFigureChange& change, double percent) {
  // The interval only has to lie above 1; the threshold is tested against the ratio itself. With
  // `percent` 5, a ratio of 1.06 with Low 1.01 qualifies, one of 1.04 does not.
  return HasInterval(change) && change.Low > 1 && change.Ratio - 1 > percent / 100;
}

namespace {

TResultValue Number(double value) {
  // NaN and infinity both become null in the record.
  return std::isfinite(value) ? TResultValue(value) : TResultValue(nullptr);
}

std::string StatusKey(TComparisonStatus status) {
  switch (status) {
    case TComparisonStatus::Compared:
      return "compared";
    case TComparisonStatus::OnlyInOld:
      return "only_in_old";
    case TComparisonStatus::OnlyInNew:
      return "only_in_new";
    case TComparisonStatus::FailedInOld:
      return "failed_in_old";
    case TComparisonStatus::FailedInNew:
      return "failed_in_new";
    case TComparisonStatus::NotCompared:
      return "not_compared";
  }
  return "";
}

// A null `change` still adds all four fields, so every result record has the same fields in the
// same order.
void AddChange(TResultRecord& record, const std::string& prefix, const TFigureChange* change) {
  record.push_back({prefix + "ratio", change ? Number(change->Ratio) : nullptr});
  record.push_back({prefix + "ratio_low", change ? Number(change->Low) : nullptr});
  record.push_back({prefix + "ratio_high", change ? Number(change->High) : nullptr});
  record.push_back({prefix + "verdict",
                    change ? TResultValue(ChangeVerdictKey(*change)) : TResultValue(nullptr)});
}

}  // namespace

TResultRecord ComparisonContextRecord(const TRunComparison& comparison, const std::string& older,
                                      const std::string& newer) {
  std::string warnings;
  for (const std::string& warning : comparison.Warnings) {
    warnings += (warnings.empty() ? "" : "; ") + warning;
  }
  return {{"old", older},
          {"new", newer},
          {"figures", std::string(comparison.Ratios ? "ratios" : "absolute")},
          {"warnings", warnings}};
}

TResultRecord ComparisonResultRecord(const TEntryComparison& entry, const std::string& older,
                                     const std::string& newer) {
  const bool compared = entry.Status == TComparisonStatus::Compared;
  TResultRecord record = {
      {"name", entry.Name}, {"placement", entry.Placement}, {"status", StatusKey(entry.Status)}};
  // The total is the last figure but is written first and without a prefix; the loop below then
  // covers the others as subbench1_ to subbench3_.
  AddChange(record, "", compared ? &entry.Changes[FigureCount - 1] : nullptr);
  for (std::size_t k = 0; k + 1 < FigureCount; ++k) {
    AddChange(record, "subbench" + std::to_string(k + 1) + "_",
              compared ? &entry.Changes[k] : nullptr);
  }
  // Holds the total's verdict in words, or for an entry that was not compared the reason why.
  record.push_back({"detail", compared ? TResultValue(ChangeVerdict(entry.Changes[FigureCount - 1]))
                                       : TResultValue(StatusText(entry, older, newer))});
  return record;
}
