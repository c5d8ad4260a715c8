#include "results/RunResults.h"

#include <vector>

#include "results/CsvWriter.h"
#include "results/JsonWriter.h"

namespace {

TResultValue TextOrNull(const std::string& text) {
  if (text.empty()) return nullptr;
  return text;
}

TResultRecord RunFields(const TRunContext& run, std::string mode) {
  return {{"program", run.Program},     {"version", run.Version},
          {"processor", run.Processor}, {"operating_system", run.OperatingSystem},
          {"target", run.Target},       {"mode", std::move(mode)}};
}

TResultRecord Joined(TResultRecord first, const TResultRecord& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

template <typename TContext, typename TResult>
void WriteJsonOf(std::ostream& out, const TContext& context, std::span<const TResult> results) {
  std::vector<TResultRecord> records;
  records.reserve(results.size());
  for (const TResult& result : results) records.push_back(ResultRecord(result));
  WriteJsonResults(out, ContextRecord(context), records);
}

}  // namespace

TResultRecord ResultRecord(const TValidationResult& result) {
  return {{"name", result.Name},
          {"placement", std::string(1, result.Placement)},
          {"verdict", std::string(result.Passed ? "Passed" : "Failed")},
          {"failing_test",
           result.Passed ? TResultValue(nullptr) : TResultValue(double(result.FailingTest))},
          {"detail", TextOrNull(result.Detail)}};
}

TResultRecord ResultRecord(const TBenchmarkResult& result) {
  const auto figure = [&](double value) {
    return result.Failed ? TResultValue(nullptr) : TResultValue(value);
  };
  return {{"name", result.Name},
          {"placement", std::string(1, result.Placement)},
          {"failed", result.Failed},
          {"subbench1", figure(result.SubBench1)},
          {"subbench2", figure(result.SubBench2)},
          {"subbench3", figure(result.SubBench3)},
          {"total", figure(result.SubBench1 + result.SubBench2 + result.SubBench3)},
          {"detail", TextOrNull(result.Detail)}};
}

TResultRecord ContextRecord(const TValidationContext& context) {
  TResultRecord record = RunFields(context.Run, context.FasterValidation ? "faster" : "full");
  record.push_back({"extended", context.ExtendedValidation});
  record.push_back({"date", context.Run.Date});
  return record;
}

TResultRecord ContextRecord(const TBenchmarkContext& context) {
  TResultRecord record = RunFields(context.Run, "standard");
  record.push_back({"noise", context.Noise});
  record.push_back({"date", context.Run.Date});
  return record;
}

void WriteJson(std::ostream& out, const TValidationContext& context,
               std::span<const TValidationResult> results) {
  WriteJsonOf(out, context, results);
}

void WriteJson(std::ostream& out, const TBenchmarkContext& context,
               std::span<const TBenchmarkResult> results) {
  WriteJsonOf(out, context, results);
}

// The names do not depend on the values, so any result gives the header.
std::string CsvHeader(const TValidationContext& context) {
  return CsvHeaderLine(Joined(ResultRecord(TValidationResult{}), ContextRecord(context)));
}

std::string CsvHeader(const TBenchmarkContext& context) {
  return CsvHeaderLine(Joined(ResultRecord(TBenchmarkResult{}), ContextRecord(context)));
}

std::string CsvRow(const TValidationContext& context, const TValidationResult& result) {
  return CsvValuesLine(Joined(ResultRecord(result), ContextRecord(context)));
}

std::string CsvRow(const TBenchmarkContext& context, const TBenchmarkResult& result) {
  return CsvValuesLine(Joined(ResultRecord(result), ContextRecord(context)));
}

std::string Iso8601Utc(std::time_t time) {
  std::tm utc{};
  gmtime_r(&time, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}
