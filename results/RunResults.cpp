/*
 * Turns validation and benchmark results into flat records of named fields and writes them as JSON
 * or CSV. The ResultRecord and ContextRecord overloads decide which fields exist and in what
 * order, and both formats are built from them, so a field added there appears in both. JSON holds
 * the context once beside the results, while each CSV row repeats the context's fields after the
 * result's. Nothing is kept between calls, so a caller must pass the same context for the header
 * and its rows.
 */
#include "results/RunResults.h"

#include <array>
#include <cmath>
#include <vector>

#include "results/CsvWriter.h"
#include "results/JsonWriter.h"
#include "results/RunComparison.h"

namespace {

TResultValue TextOrNull(const std::string& text) {
  if (text.empty()) return nullptr;
  return text;
}

// The fields both kinds of context begin with; callers append their own after them, so the order
// here is also the CSV column order.
TResultRecord RunFields(const TRunContext& run, std::string mode) {
  return {{"program", run.Program},     {"version", run.Version},
          {"processor", run.Processor}, {"operating_system", run.OperatingSystem},
          {"target", run.Target},       {"mode", std::move(mode)}};
}

// Indexed like TBenchmarkFigures and Ratios: 0 to 2 are the sub-benchmarks and the last is the
// total, which AddRatioFields relies on.
const std::array<std::string, 4> kFigureNames = {"subbench1", "subbench2", "subbench3", "total"};

// Where the entry's code lies within a cache line and within a page: placement effects beyond
// the 16-byte copies show in these.
void AddAddressFields(TResultRecord& record, const std::optional<std::uintptr_t>& address) {
  // An address of 0x401050 gives 16 for 64 and 80 for 4096. An unknown address still yields both
  // fields, as null, so the columns stay the same.
  const auto modulo = [&](std::uintptr_t divisor) {
    return address ? TResultValue(double(*address % divisor)) : TResultValue(nullptr);
  };
  record.push_back({"address_mod_64", modulo(64)});
  record.push_back({"address_mod_4096", modulo(4096)});
}

// A ratio without an interval has NaN bounds: these become null here while the ratio itself is
// still written.
TResultValue Number(double value) {
  return std::isfinite(value) ? TResultValue(value) : TResultValue(nullptr);
}

// ratio, ratio_low, ratio_high and verdict of the total, then of each sub-benchmark; the
// baseline's own are 1 and "baseline".
void AddRatioFields(TResultRecord& record, const TBenchmarkResultFields& result) {
  // A failure outranks both cases, so a failed baseline gets nulls instead of ones.
  const bool baseline = !result.Failed && result.IsBaseline;
  const bool known = !result.Failed && result.Ratios.has_value();
  // Each branch pushes the same four names in the same order; otherwise rows would no longer line
  // up with the header.
  const auto add = [&](const std::string& prefix, std::size_t k) {
    const std::array<std::string, 3> names = {prefix + "ratio", prefix + "ratio_low",
                                              prefix + "ratio_high"};
    if (baseline) {
      for (const std::string& name : names) record.push_back({name, 1.0});
      record.push_back({prefix + "verdict", std::string("baseline")});
    } else if (known) {
      const TFigureChange& ratio = (*result.Ratios)[k];
      record.push_back({names[0], Number(ratio.Ratio)});
      record.push_back({names[1], Number(ratio.Low)});
      record.push_back({names[2], Number(ratio.High)});
      record.push_back({prefix + "verdict", ChangeVerdictKey(ratio)});
    } else {
      for (const std::string& name : names) record.push_back({name, nullptr});
      record.push_back({prefix + "verdict", nullptr});
    }
  };
  // The total, index 3, comes first and without a prefix; then indexes 0 to 2 follow as
  // "subbench1_" to "subbench3_".
  add("", kFigureNames.size() - 1);
  for (std::size_t k = 0; k + 1 < kFigureNames.size(); ++k) add(kFigureNames[k] + "_", k);
}

TResultRecord Joined(TResultRecord first, const TResultRecord& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

// `recordOf` gives each result's fields.
template <typename TContext, typename TResult, typename TRecordOf>
void WriteJsonOf(std::ostream& out, const TContext& context, std::span<const TResult> results,
                 const TRecordOf& recordOf) {
  std::vector<TResultRecord> records;
  records.reserve(results.size());
  for (const TResult& result : results) records.push_back(recordOf(result));
  TResultRecord contextRecord = ContextRecord(context);
  // Added here and not in ContextRecord, which the CSV functions also use: there it would give
  // stopped runs an extra column.
  if (context.Run.Stopped) contextRecord.push_back({"stopped", true});
  WriteJsonResults(out, contextRecord, records);
}

}  // namespace

TResultRecord ResultRecord(const TValidationResult& result) {
  // Passed alone decides: a FailingTest left in a passed result is not written, and a failure
  // outside any test gives 0, distinct from null.
  TResultRecord record = {
      {"name", result.Name},
      {"placement", std::string(1, result.Placement)},
      {"verdict", std::string(result.Passed ? "Passed" : "Failed")},
      {"failing_test",
       result.Passed ? TResultValue(nullptr) : TResultValue(double(result.FailingTest))}};
  AddAddressFields(record, result.Address);
  record.push_back({"detail", TextOrNull(result.Detail)});
  record.push_back({"library", TextOrNull(result.Library)});
  return record;
}

// The context's flags, never the result's content, decide which fields exist; missing values
// become null. A standard run has 11 fields, the precise mode adds 4 and a relative run 24.
TResultRecord ResultRecord(const TBenchmarkContext& context, const TBenchmarkResultFields& result) {
  TResultRecord record = {{"name", result.Name},
                          {"placement", std::string(1, result.Placement)},
                          {"failed", result.Failed}};
  // `part` selects the value or the uncertainty, so one loop serves every group: suffix
  // "_relative" at index 3 gives "total_relative".
  const auto add = [&](const std::string& suffix, const std::optional<TBenchmarkFigures>& figures,
                       double TFigureFields::*part) {
    for (std::size_t k = 0; k < kFigureNames.size(); ++k) {
      const bool known = !result.Failed && figures.has_value();
      record.push_back({kFigureNames[k] + suffix,
                        known ? TResultValue((*figures)[k].*part) : TResultValue(nullptr)});
    }
  };
  // Figures is not optional itself; wrapped, it fits the same lambda as Relative, and only Failed
  // can then turn it into null.
  const std::optional<TBenchmarkFigures> measured = result.Figures;
  add("", measured, &TFigureFields::Value);
  if (context.Precise) add("_uncertainty", measured, &TFigureFields::Uncertainty);
  if (context.Relative) {
    add("_relative", result.Relative, &TFigureFields::Value);
    add("_relative_uncertainty", result.Relative, &TFigureFields::Uncertainty);
    AddRatioFields(record, result);
  }
  AddAddressFields(record, result.Address);
  record.push_back({"detail", TextOrNull(result.Detail)});
  record.push_back({"library", TextOrNull(result.Library)});
  return record;
}

TResultRecord ContextRecord(const TValidationContext& context) {
  TResultRecord record = RunFields(context.Run, context.FasterValidation ? "faster" : "full");
  record.push_back({"extended", context.ExtendedValidation});
  record.push_back({"date", context.Run.Date});
  return record;
}

TResultRecord ContextRecord(const TBenchmarkContext& context) {
  // Precise wins when both flags are set.
  TResultRecord record = RunFields(context.Run, context.Precise         ? "precise"
                                                : context.Unpredictable ? "unpredictable"
                                                                        : "standard");
  record.push_back({"relative", context.Relative});
  if (context.Relative) record.push_back({"baseline", context.Baseline});
  if (context.Precise) {
    record.push_back({"rounds", double(context.Rounds)});
    record.push_back({"ended_by", context.EndedBy});
  }
  record.push_back({"noise_level", context.Noise.Level});
  record.push_back({"noise_percent", context.Noise.Percent});
  record.push_back({"noise_text", TextOrNull(context.Noise.Text)});
  record.push_back({"date", context.Run.Date});
  return record;
}

void WriteJson(std::ostream& out, const TValidationContext& context,
               std::span<const TValidationResult> results) {
  // A lambda, because the template could not deduce its parameter from the name of an overloaded
  // function.
  WriteJsonOf(out, context, results,
              [](const TValidationResult& result) { return ResultRecord(result); });
}

void WriteJson(std::ostream& out, const TBenchmarkContext& context,
               std::span<const TBenchmarkResultFields> results) {
  WriteJsonOf(out, context, results,
              [&](const TBenchmarkResultFields& result) { return ResultRecord(context, result); });
}

// The names depend on the context only, so any result gives the header.
std::string CsvHeader(const TValidationContext& context) {
  return CsvHeaderLine(Joined(ResultRecord(TValidationResult{}), ContextRecord(context)));
}

std::string CsvHeader(const TBenchmarkContext& context) {
  return CsvHeaderLine(
      Joined(ResultRecord(context, TBenchmarkResultFields{}), ContextRecord(context)));
}

std::string CsvRow(const TValidationContext& context, const TValidationResult& result) {
  return CsvValuesLine(Joined(ResultRecord(result), ContextRecord(context)));
}

std::string CsvRow(const TBenchmarkContext& context, const TBenchmarkResultFields& result) {
  // The join order must match CsvHeader's. Against a header from a context without them, Precise
  // would add 6 columns (4 uncertainties, rounds, ended_by) and Relative 25 (24 result fields and
  // the baseline).
  return CsvValuesLine(Joined(ResultRecord(context, result), ContextRecord(context)));
}

std::string Iso8601Utc(std::time_t time) {
  std::tm utc{};
  // Fills the local `utc` instead of the static buffer that gmtime shares between callers.
  gmtime_r(&time, &utc);
  // A four-digit year needs 20 characters and the terminating null.
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}
