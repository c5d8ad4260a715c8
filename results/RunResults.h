#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <optional>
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
  // A stop ended the run early: its results are those complete by then. Only a JSON document
  // says so, as "stopped": true in its context; the CSV columns are those of every run.
  bool Stopped = false;
};

struct TValidationContext {
  TRunContext Run;
  bool FasterValidation = false;  // mode "faster", else "full"
  bool ExtendedValidation = true;
};

// How noisy the machine was while a benchmark measured.
struct TNoiseFields {
  std::string Level = "unmeasured";  // "unmeasured", "quiet", "noisy" or "very_noisy"
  TResultValue Percent = nullptr;    // the noise in percent; null when unmeasured
  std::string Text;                  // the verdict in words, as the front end shows it
};

struct TBenchmarkContext {
  TRunContext Run;
  bool Precise = false;        // mode "precise"
  bool Unpredictable = false;  // mode "unpredictable"; neither: "standard"
  bool Relative = false;       // every result also holds its figures relative to the baseline
  std::string Baseline;        // a relative run: the baseline's name
  int Rounds = 0;              // the precise mode: the rounds the figures come from
  std::string EndedBy;         // the precise mode: "rounds", "until", "max_time" or "stop"
  TNoiseFields Noise;
};

struct TValidationResult {
  std::string Name;
  char Placement = '0';  // the placement digit
  bool Passed = false;
  int FailingTest = 0;  // 0 when it passed, or when it failed outside any test
  std::string Detail;   // what more is known of a failure; empty for an ordinary failed check
  // The entry's code address; none when unknown.
  std::optional<std::uintptr_t> Address = std::nullopt;
  std::string Library = {};  // the shared library of a loaded entry; empty for a built-in one
};

// A figure and the half-width of its 95 % confidence interval (0 in the standard mode).
struct TFigureFields {
  double Value = 0;
  double Uncertainty = 0;
};

// SubBench1 to SubBench3 and the total.
using TBenchmarkFigures = std::array<TFigureFields, 4>;

// One figure over another (new over old, an entry over the baseline): below 1 faster, with an
// interval; Low and High are NaN when there is none.
struct TFigureChange {
  double Ratio;
  double Low;
  double High;
};

struct TBenchmarkResultFields {
  std::string Name;
  char Placement = '0';
  bool Failed = false;  // the figures then mean nothing and are written as null
  TBenchmarkFigures Figures{};
  // In percent of the baseline's (a relative run only); none when they could not be had.
  std::optional<TBenchmarkFigures> Relative;
  // A relative run: the ratios to the baseline with their intervals, for the verdicts; none for
  // the baseline itself (IsBaseline) and when they could not be had.
  std::optional<std::array<TFigureChange, 4>> Ratios;
  bool IsBaseline = false;
  std::string Detail;  // why it failed, when known
  // The entry's code address; none when unknown.
  std::optional<std::uintptr_t> Address = std::nullopt;
  std::string Library = {};  // the shared library of a loaded entry; empty for a built-in one
};

// Fields, in order:
//   validation result: name, placement, verdict ("Passed"/"Failed"), failing_test (null when it
//     passed; 0 when it failed outside any test), address_mod_64, address_mod_4096 (the code
//     placement beyond the placement digit; null when the address is unknown), detail (null when
//     empty), library (the file of a loaded entry; null for a built-in one)
//   benchmark result: name, placement, failed, subbench1, subbench2, subbench3, total; in the
//     precise mode subbench1_uncertainty to total_uncertainty; in a relative run subbench1_relative
//     to total_relative and subbench1_relative_uncertainty to total_relative_uncertainty, then
//     ratio, ratio_low, ratio_high, verdict (of the total: "faster", "slower", "no_difference",
//     "unknown" without an interval, "baseline" for the baseline itself) and the same four for
//     each sub-benchmark (subbench1_ratio, ...);
//     address_mod_64, address_mod_4096; detail (null when empty), library (as for validation).
//     Every figure is null when the entry failed.
//   validation context: program, version, processor, operating_system, target, mode
//     ("full"/"faster"), extended, date
//   benchmark context: program, version, processor, operating_system, target, mode
//     ("standard"/"precise"/"unpredictable"), relative, in a relative run baseline, in the
//     precise mode rounds and ended_by, noise_level, noise_percent, noise_text, date
TResultRecord ResultRecord(const TValidationResult& result);
TResultRecord ResultRecord(const TBenchmarkContext& context, const TBenchmarkResultFields& result);
TResultRecord ContextRecord(const TValidationContext& context);
TResultRecord ContextRecord(const TBenchmarkContext& context);

void WriteJson(std::ostream& out, const TValidationContext& context,
               std::span<const TValidationResult> results);
void WriteJson(std::ostream& out, const TBenchmarkContext& context,
               std::span<const TBenchmarkResultFields> results);

std::string CsvHeader(const TValidationContext& context);
std::string CsvHeader(const TBenchmarkContext& context);
std::string CsvRow(const TValidationContext& context, const TValidationResult& result);
std::string CsvRow(const TBenchmarkContext& context, const TBenchmarkResultFields& result);

// "2024-05-01T10:34:56Z".
std::string Iso8601Utc(std::time_t time);
