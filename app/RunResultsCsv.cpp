#include "app/RunResultsCsv.h"

#include "results/CsvWriter.h"
#include "results/RunResults.h"
#include "sysinfo/QuilvarCPUID.h"
#include "sysinfo/SystemInfoUnit.h"

namespace {

constexpr const char* kProgram = "StrToInt32";

TRunContext RunContextOf(const TLastRunResults& results) {
  return {kProgram,     ProgramVersionText(), ProcessorDescription(), OperatingSystemDescription(),
          TargetText(), Iso8601Utc(results.Started)};
}

TResultRecord WithContext(TResultRecord record, const TResultRecord& context) {
  record.insert(record.end(), context.begin(), context.end());
  return record;
}

// The fields of ResultRecord for a benchmark result. The results library's benchmark result shares
// its type's name with the benchmark engine's, whose definitions may not meet in one program; so
// the record is made here, field for field.
TResultRecord BenchmarkRecord(const TLastRunResults::TBenchmarkRow& row) {
  const auto figure = [&](double value) {
    return row.Failed ? TResultValue(nullptr) : TResultValue(value);
  };
  return {{"name", row.Name},
          {"placement", std::string(1, row.Placement)},
          {"failed", row.Failed},
          {"subbench1", figure(row.Figures[0])},
          {"subbench2", figure(row.Figures[1])},
          {"subbench3", figure(row.Figures[2])},
          {"total", figure(row.Figures[0] + row.Figures[1] + row.Figures[2])},
          {"detail", row.Detail.empty() ? TResultValue(nullptr) : TResultValue(row.Detail)}};
}

std::string Csv(const std::vector<TResultRecord>& records) {
  std::string csv;
  for (const TResultRecord& record : records) {
    if (csv.empty()) csv = CsvHeaderLine(record);
    csv += CsvValuesLine(record);
  }
  return csv;
}

}  // namespace

void TLastRunResults::Start(TKind kind) {
  *this = {};
  Kind = kind;
  Started = std::time(nullptr);
}

std::string LastRunCsv(const TLastRunResults& results) {
  std::vector<TResultRecord> records;
  if (results.Kind == TLastRunResults::TKind::Validation) {
    TValidationContext context{RunContextOf(results), results.FasterValidation,
                               results.ExtendedValidation};
    const TResultRecord contextRecord = ContextRecord(context);
    for (const TLastRunResults::TValidationRow& row : results.Validations) {
      const TValidationResult result{row.Name, row.Placement, row.Passed, row.FailingTest,
                                     row.Detail};
      records.push_back(WithContext(ResultRecord(result), contextRecord));
    }
  } else if (results.Kind == TLastRunResults::TKind::Benchmark) {
    TBenchmarkContext context{RunContextOf(results), nullptr};
    if (results.NoisePercent) context.Noise = *results.NoisePercent;
    TResultRecord contextRecord = ContextRecord(context);
    for (TResultField& field : contextRecord) {
      if (field.Name == "mode" && results.Precise) field.Value = std::string("precise");
    }
    for (const TLastRunResults::TBenchmarkRow& row : results.Benchmarks) {
      records.push_back(WithContext(BenchmarkRecord(row), contextRecord));
    }
  }
  return Csv(records);
}
