#pragma once

#include <ctime>
#include <ostream>
#include <span>
#include <string>

#include "results/ResultRecord.h"

// Validation and benchmark results with the context they were measured in, as JSON and CSV.
//
// JSON: {"context": {...}, "results": [...]}, one object per entry in "results".
// CSV: one header record, then one record per entry: the result's fields followed by the
// context's, so that files from many machines can be put together and compared.

// Where and how a run was made.
struct TRunContext {
  std::string Program;          // the front end: "strtoint32-cli", "StrToInt32"
  std::string Version;          // ProgramVersionText()
  std::string Processor;        // ProcessorDescription()
  std::string OperatingSystem;  // OperatingSystemDescription()
  std::string Target;           // TargetText()
  std::string Date;             // when the run began, Iso8601Utc
};

struct TValidationContext {
  TRunContext Run;
  bool FasterValidation = false;  // mode "faster", else "full"
  bool ExtendedValidation = true;
};

struct TBenchmarkContext {
  TRunContext Run;
  // How noisy the machine was during the run; null until the benchmark measures it.
  TResultValue Noise = nullptr;
};

struct TValidationResult {
  std::string Name;
  char Placement = '0';  // the placement digit
  bool Passed = false;
  int FailingTest = 0;  // 0 when it passed
  std::string Detail;   // what more is known of a failure; empty for an ordinary failed check
};

struct TBenchmarkResult {
  std::string Name;
  char Placement = '0';
  bool Failed = false;  // the figures then mean nothing and are written as null
  double SubBench1 = 0;
  double SubBench2 = 0;
  double SubBench3 = 0;
  std::string Detail;  // why it failed, when known
};

// Fields, in order:
//   validation result: name, placement, verdict ("Passed"/"Failed"), failing_test (null when it
//     passed), detail (null when empty)
//   benchmark result: name, placement, failed, subbench1, subbench2, subbench3, total (null when
//     failed), detail (null when empty)
//   validation context: program, version, processor, operating_system, target, mode
//     ("full"/"faster"), extended, date
//   benchmark context: program, version, processor, operating_system, target, mode ("standard"),
//     noise, date
TResultRecord ResultRecord(const TValidationResult& result);
TResultRecord ResultRecord(const TBenchmarkResult& result);
TResultRecord ContextRecord(const TValidationContext& context);
TResultRecord ContextRecord(const TBenchmarkContext& context);

void WriteJson(std::ostream& out, const TValidationContext& context,
               std::span<const TValidationResult> results);
void WriteJson(std::ostream& out, const TBenchmarkContext& context,
               std::span<const TBenchmarkResult> results);

std::string CsvHeader(const TValidationContext& context);
std::string CsvHeader(const TBenchmarkContext& context);
std::string CsvRow(const TValidationContext& context, const TValidationResult& result);
std::string CsvRow(const TBenchmarkContext& context, const TBenchmarkResult& result);

// "2024-05-01T10:34:56Z".
std::string Iso8601Utc(std::time_t time);
