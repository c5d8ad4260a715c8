#pragma once

#include <array>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

// The results of the window's last validation or benchmark command, kept as data so that Save can
// write them as CSV, with the fields and context of `strtoint32-cli ... --format csv`.
struct TLastRunResults {
  enum class TKind { None, Validation, Benchmark };

  struct TValidationRow {
    std::string Name;
    char Placement = '0';
    bool Passed = false;
    int FailingTest = 0;
    std::string Detail;
  };
  struct TBenchmarkRow {
    std::string Name;
    char Placement = '0';
    bool Failed = false;
    std::array<double, 3> Figures{};
    std::string Detail;
  };

  TKind Kind = TKind::None;
  // When the command started.
  std::time_t Started = 0;
  // Validation: the mode and the extended tests.
  bool FasterValidation = false;
  bool ExtendedValidation = true;
  // Benchmark: the precise mode, and the machine's noise in percent once the run has measured it.
  bool Precise = false;
  std::optional<double> NoisePercent;
  std::vector<TValidationRow> Validations;
  std::vector<TBenchmarkRow> Benchmarks;

  bool Empty() const { return Validations.empty() && Benchmarks.empty(); }
  // A new command of `kind` starts now.
  void Start(TKind kind);
};

// The CSV text: one header record, then one record per result, each followed by the run's
// context (program "StrToInt32", version, processor, operating system, target, mode, ..., date).
std::string LastRunCsv(const TLastRunResults& results);
