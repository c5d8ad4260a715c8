#include <unistd.h>

#include <atomic>
#include <ctime>
#include <exception>
#include <iostream>
#include <span>
#include <string>
#include <vector>

#include "benchmark/BenchmarkData.h"
#include "benchmark/BenchmarkLine.h"
#include "benchmark/SubBench.h"
#include "cli/CliCommands.h"
#include "cli/CliExitCodes.h"
#include "cli/CliStreams.h"
#include "registry/EngineForm.h"
#include "registry/FunctionRegistry.h"
#include "results/CsvWriter.h"
#include "results/RunResults.h"
#include "sysinfo/QuilvarCPUID.h"
#include "sysinfo/SystemInfoUnit.h"
#include "validation/FailureReport.h"
#include "validation/FaultGuard.h"
#include "validation/ValidationEngine.h"
#include "validation/ValidationSets.h"
#include "validation/ValidationTests.h"

namespace {

// Progress goes to standard error, and only when a person is watching it.
class TProgress {
 public:
  TProgress() : shown_(isatty(STDERR_FILENO) == 1) {}
  ~TProgress() { Clear(); }
  TProgress(const TProgress&) = delete;
  TProgress& operator=(const TProgress&) = delete;

  void Show(const std::string& text) {
    if (!shown_) return;
    std::cerr << "\r\033[K" << text << std::flush;
    pending_ = true;
  }
  // Removes the progress text, so that a message can take the line.
  void Clear() {
    if (!pending_) return;
    std::cerr << "\r\033[K" << std::flush;
    pending_ = false;
  }

 private:
  const bool shown_;
  bool pending_ = false;
};

// What the window's creation prepares before any validation or benchmark.
void PrepareEngine() {
  BuildDataSets();
  ReadTimerFrequency();
  SortFunctions();
}

// The class and message of the exception being handled.
std::string CurrentExceptionText() {
  try {
    throw;
  } catch (const Exception& e) {
    return std::string(e.ClassName()) + ": " + e.Message();
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown exception";
  }
}

// "strtoint32-cli: <name> failed <what> (<detail>)" on standard error, NULs made visible.
void ReportFailure(const std::string& name, const std::string& what, const std::string& detail) {
  std::cerr << "strtoint32-cli: " << name << " failed " << what;
  if (!detail.empty()) std::cerr << " (" << MessageWithVisibleNuls(detail) << ")";
  std::cerr << '\n';
}

enum class TFormat { Text, Json, Csv };

TFormat FormatOption(const TCliArguments& args) {
  const std::string format = args.Value("--format", "text");
  if (format == "text") return TFormat::Text;
  if (format == "json") return TFormat::Json;
  if (format == "csv") return TFormat::Csv;
  throw TUsageError("--format is text, json or csv, not '" + format + "'");
}

// The machine, program and time of a run that starts now.
TRunContext CurrentRunContext() {
  return {"strtoint32-cli",       ProgramVersionText(),
          ProcessorDescription(), OperatingSystemDescription(),
          TargetText(),           Iso8601Utc(std::time(nullptr))};
}

// Results in the format chosen: text lines and CSV records as each result is known, the JSON
// document at the end.
template <typename TContext, typename TResult>
class TResultsOutput {
 public:
  TResultsOutput(TFormat format, const TContext& context,
                 std::string (*textLine)(const TResult& result))
      : format_(format), context_(context), textLine_(textLine) {
    if (format_ == TFormat::Csv) std::cout << CsvHeader(context_);
  }

  void Add(const TResult& result) {
    switch (format_) {
      case TFormat::Text:
        std::cout << textLine_(result) << '\n';
        break;
      case TFormat::Csv:
        std::cout << CsvRow(context_, result);
        break;
      case TFormat::Json:
        results_.push_back(result);
        break;
    }
  }

  void Finish() {
    if (format_ == TFormat::Json)
      WriteJson(std::cout, context_, std::span<const TResult>(results_));
  }

 private:
  const TFormat format_;
  const TContext context_;
  std::string (*const textLine_)(const TResult& result);
  std::vector<TResult> results_;
};

// --- validate

std::string ValidationTextLine(const TValidationResult& result) {
  return FormatValidationLine(result.Name, result.Placement, result.Passed);
}

using TValidationOutput = TResultsOutput<TValidationContext, TValidationResult>;

// Writes each verdict as the engine reports it, and stops the run once standard output fails.
class TCliValidationListener : public TValidationListener {
 public:
  TCliValidationListener(std::span<const TFunctionEntry> entries, TValidationOutput& output,
                         TProgress& progress, std::atomic<bool>& stop)
      : entries_(entries), output_(output), progress_(progress), stop_(stop) {}

  void ShowFailureReport(const std::string& caption, const std::string& message) override {
    progress_.Clear();
    std::cerr << caption << ": " << MessageWithVisibleNuls(message) << '\n';
  }

  void EntryValidated(std::size_t index, const TValidationVerdict& verdict) override {
    progress_.Clear();
    const TFunctionEntry& entry = entries_[index];
    if (!verdict.Passed) {
      ReportFailure(entry.Name, "validation test " + std::to_string(verdict.FailingTest),
                    verdict.Detail);
    }
    output_.Add({entry.Name, PlacementDigit(entry.Func), verdict.Passed, verdict.FailingTest,
                 verdict.Detail});
    if (!StandardOutputWritten()) stop_ = true;
  }

  void Progress(const TValidationProgress& progress) override {
    std::string text = entries_[progress.Entry].Name + " (" + std::to_string(progress.Entry + 1) +
                       "/" + std::to_string(progress.EntryCount) + ")";
    if (progress.Test > 0) text += ": validation test " + std::to_string(progress.Test);
    progress_.Show(text);
  }

 private:
  const std::span<const TFunctionEntry> entries_;
  TValidationOutput& output_;
  TProgress& progress_;
  std::atomic<bool>& stop_;
};

TValidationSettings ValidationSettings(const TCliArguments& args) {
  TValidationSettings settings;
  settings.FasterValidation = args.Has("--faster");
  settings.ShowErrorDialog = args.Has("--show-errors");
  settings.ExtendedValidation = !args.Has("--spec-only");
  if (args.Has("--jobs")) settings.Jobs = NonNegativeInteger("--jobs", args.Value("--jobs", ""));
  if (args.Has("--call-timeout")) {
    settings.Calls.TimeoutSeconds =
        NonNegativeSeconds("--call-timeout", args.Value("--call-timeout", ""));
  }
  return settings;
}

int RunValidate(const TCliArguments& args) {
  const TValidationSettings settings = ValidationSettings(args);
  const TFormat format = FormatOption(args);
  PrepareEngine();
  const std::vector<TFunctionEntry> entries = SelectEntries(args.Operands);
  TValidationContext context;
  if (format != TFormat::Text) {
    context = {CurrentRunContext(), settings.FasterValidation, settings.ExtendedValidation};
  }
  TValidationOutput output(format, context, ValidationTextLine);
  if (!StandardOutputWritten()) return kExitOutputFailed;
  TProgress progress;
  std::atomic<bool> stop = false;
  TCliValidationListener listener(entries, output, progress, stop);
  const std::vector<TValidationVerdict> verdicts =
      ValidateEntries(entries, settings, listener, &stop);
  output.Finish();
  bool allPassed = verdicts.size() == entries.size();
  for (const TValidationVerdict& verdict : verdicts) allPassed = allPassed && verdict.Passed;
  return allPassed ? kExitSuccess : kExitNegativeVerdict;
}

const TCliOption kValidateOptions[] = {
    {"--faster", nullptr, "Faster Validation: leave out the 2^32 enumerations (tests 31 to 36)"},
    {"--spec-only", nullptr, "exactly the 43 tests, without the extended tests (44 on)"},
    {"--show-errors", nullptr, "write each failure report's message to standard error"},
    {"--jobs", "N", "worker threads: 0 (default) one per processor, 1 a sequential run"},
    {"--call-timeout", "SECONDS",
     "a call that has not returned by then fails (default 10, 0 none)"},
    {"--format", "FORMAT", "text (default), json or csv"},
};

// --- benchmark

std::string BenchmarkTextLine(const TBenchmarkResult& result) {
  if (result.Failed) return FormatBenchmarkFailureLine(result.Name);
  return FormatBenchmarkLine(result.Name, result.Placement, result.SubBench1, result.SubBench2,
                             result.SubBench3);
}

// The window's stand-in for the sub-benchmarks: no check box is checked, and a message box goes
// to standard error.
class TBenchmarkForm : public TEngineForm {
 public:
  explicit TBenchmarkForm(TProgress& progress) : progress_(progress) {}

  bool FasterValidationChecked() const override { return false; }
  bool ShowErrorDialogChecked() const override { return false; }
  void SetResultEditText(const std::string&) override {}
  void ShowMessageBox(const std::string& caption, const std::string& message) override {
    progress_.Clear();
    std::cerr << caption << ": " << MessageWithVisibleNuls(message) << '\n';
  }

 private:
  TProgress& progress_;
};

// Installs the form for the lifetime of a command.
class TEngineFormScope {
 public:
  explicit TEngineFormScope(TEngineForm& form) : outer_(EngineForm) { EngineForm = &form; }
  ~TEngineFormScope() { EngineForm = outer_; }
  TEngineFormScope(const TEngineFormScope&) = delete;
  TEngineFormScope& operator=(const TEngineFormScope&) = delete;

 private:
  TEngineForm* const outer_;
};

// The three figures of the entry, made the current candidate; Failed, with what went wrong, when
// anything raised or faulted.
TBenchmarkResult BenchmarkEntry(const TFunctionEntry& entry, TProgress& progress) {
  StrToInt32Function = entry.Func;
  TBenchmarkResult result;
  result.Name = entry.Name;
  result.Placement = PlacementDigit(entry.Func);
  double (*const subBenchmarks[3])() = {SubBench1, SubBench2, SubBench3};
  double* const figures[3] = {&result.SubBench1, &result.SubBench2, &result.SubBench3};
  try {
    RunWithFaultGuard([&] {
      for (std::size_t k = 0; k < 3; ++k) {
        progress.Show(entry.Name + ": SubBench" + std::to_string(k + 1));
        *figures[k] = subBenchmarks[k]();
      }
    });
  } catch (...) {
    result.Failed = true;
    result.Detail = CurrentExceptionText();
  }
  progress.Clear();
  return result;
}

int RunBenchmark(const TCliArguments& args) {
  const TFormat format = FormatOption(args);
  PrepareEngine();
  const std::vector<TFunctionEntry> entries = SelectEntries(args.Operands);
  TBenchmarkContext context;
  if (format != TFormat::Text) context.Run = CurrentRunContext();
  TResultsOutput<TBenchmarkContext, TBenchmarkResult> output(format, context, BenchmarkTextLine);
  if (!StandardOutputWritten()) return kExitOutputFailed;
  TProgress progress;
  TBenchmarkForm form(progress);
  const TEngineFormScope scope(form);
  bool allBenchmarked = true;
  for (const TFunctionEntry& entry : entries) {
    const TBenchmarkResult result = BenchmarkEntry(entry, progress);
    if (result.Failed) {
      ReportFailure(entry.Name, "the benchmark", result.Detail);
      allBenchmarked = false;
    }
    output.Add(result);
    if (!StandardOutputWritten()) return kExitOutputFailed;
  }
  output.Finish();
  return allBenchmarked ? kExitSuccess : kExitNegativeVerdict;
}

const TCliOption kBenchmarkOptions[] = {
    {"--format", "FORMAT", "text (default), json or csv"},
};

// --- sets

int RunSets(const TCliArguments& args) {
  const std::vector<std::string>& operands = args.Operands;
  if (operands.size() != 1 || (operands[0] != "1" && operands[0] != "2" && operands[0] != "3")) {
    throw TUsageError("the operand is one of 1, 2, 3");
  }
  PrepareEngine();
  const std::vector<AnsiString>* const sets[] = {&BenchmarkStrings1, &BenchmarkStrings2,
                                                 &BenchmarkStrings3};
  for (const AnsiString& text : *sets[operands[0][0] - '1']) std::cout << text.str() << '\n';
  return kExitSuccess;
}

}  // namespace

const TCliCommand SetsCommand = {"sets",
                                 "1|2|3",
                                 "a benchmark data set",
                                 "The benchmark data set, one string per line, in index order.\n",
                                 {},
                                 RunSets};

const TCliCommand ValidateCommand = {
    "validate",
    "[NAME]...",
    "validates entries",
    "Validates each named entry (every entry when none is named) and writes its validation line\n"
    "\"NAME<TAB>DIGIT<TAB>Passed|Failed\" as soon as its verdict is known. Which test failed, and\n"
    "why when more is known, goes to standard error. Exit code 1 when an entry failed.\n",
    kValidateOptions,
    RunValidate};

const TCliCommand BenchmarkCommand = {
    "benchmark",
    "[NAME]...",
    "benchmarks entries",
    "Benchmarks each named entry (every entry when none is named) and writes its benchmark line\n"
    "\"NAME<TAB>DIGIT<TAB>SB1<TAB>SB2<TAB>SB3<TAB>TOTAL\", or its failure line\n"
    "\"NAME<TAB>Failed<TAB>9999<TAB>9999<TAB>9999<TAB>9999\". Exit code 1 when an entry failed.\n",
    kBenchmarkOptions,
    RunBenchmark};
