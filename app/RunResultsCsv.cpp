/*
 * Keeps the results of the last command and turns them into CSV text. Start empties the record for
 * a new run, the command then fills in its rows and context, and LastRunCsv adds the run's details
 * and writes the records.
 */
#include "app/RunResultsCsv.h"

#include "sysinfo/QuilvarCPUID.h"
#include "sysinfo/SystemInfoUnit.h"

namespace {

constexpr const char* kProgram = "StrToInt32";

TRunContext RunContextOf(const TLastRunResults& results) {
  return {kProgram,
          ProgramVersionText(),
          ProcessorDescription(),
          OperatingSystemDescription(),
          TargetText(),
          Iso8601Utc(results.Started)};
}

}  // namespace

void TLastRunResults::Start(TKind kind) {
  *this = {};
  // Set after the reset above, which would otherwise put both fields back to their defaults.
  Kind = kind;
  Started = std::time(nullptr);
}

std::string LastRunCsv(const TLastRunResults& results) {
  std::string csv;
  if (results.Kind == TLastRunResults::TKind::Validation) {
    // A copy, because `results` is const and its run fields are filled only now.
    TValidationContext context = results.Validation;
    context.Run = RunContextOf(results);
    csv = CsvHeader(context);
    for (const TValidationResult& result : results.Validations) csv += CsvRow(context, result);
  } else if (results.Kind == TLastRunResults::TKind::Benchmark) {
    TBenchmarkContext context = results.Benchmark;
    context.Run = RunContextOf(results);
    csv = CsvHeader(context);
    for (const TBenchmarkResultFields& result : results.Benchmarks) csv += CsvRow(context, result);
  }
  return csv;
}
