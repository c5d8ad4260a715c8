#pragma once

#include <ctime>
#include <string>
#include <vector>

#include "results/RunResults.h"

// The results of the window's last validation or benchmark command, kept as data so that Save can
// write them as CSV, with the fields and context of `strtoint32-cli ... --format csv`.
struct TLastRunResults {
  enum class TKind { None, Validation, Benchmark };

  TKind Kind = TKind::None;
  // When the command started.
  std::time_t Started = 0;
  // The context of each kind; its run fields are filled when the CSV is written.
  TValidationContext Validation;
  TBenchmarkContext Benchmark;
  std::vector<TValidationResult> Validations;
  std::vector<TBenchmarkResultFields> Benchmarks;

  bool Empty() const { return Validations.empty() && Benchmarks.empty(); }
  // A new command of `kind` starts now.
  void Start(TKind kind);
};

// The CSV text: one header record, then one record per result, each followed by the run's
// context (program "StrToInt32", version, processor, operating system, target, mode, ..., date).
std::string LastRunCsv(const TLastRunResults& results);
