#include <unistd.h>

#include <array>
#include <exception>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "benchmark/BenchmarkData.h"
#include "benchmark/BenchmarkLine.h"
#include "benchmark/SubBench.h"
#include "cli/CliCommands.h"
#include "cli/CliEngineCommands.h"
#include "registry/EngineForm.h"
#include "registry/FunctionRegistry.h"
#include "validation/FailureReport.h"
#include "validation/FaultGuard.h"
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

// The window's stand-in: the two check boxes from the options, the failure report's dialog on
// standard error.
class TCliEngineForm : public TEngineForm {
 public:
  TCliEngineForm(bool fasterValidation, bool showErrors, TProgress& progress)
      : fasterValidation_(fasterValidation), showErrors_(showErrors), progress_(progress) {}

  bool FasterValidationChecked() const override { return fasterValidation_; }
  bool ShowErrorDialogChecked() const override { return showErrors_; }
  void SetResultEditText(const std::string&) override {}
  void ShowMessageBox(const std::string& caption, const std::string& message) override {
    progress_.Clear();
    std::cerr << caption << ": " << MessageWithVisibleNuls(message) << '\n';
  }

 private:
  const bool fasterValidation_;
  const bool showErrors_;
  TProgress& progress_;
};

// Installs the form for the lifetime of a command.
class TEngineFormScope {
 public:
  explicit TEngineFormScope(TEngineForm& form) { EngineForm = &form; }
  ~TEngineFormScope() { EngineForm = nullptr; }
  TEngineFormScope(const TEngineFormScope&) = delete;
  TEngineFormScope& operator=(const TEngineFormScope&) = delete;
};

// What the window's creation prepares before any validation or benchmark.
void PrepareEngine() {
  BuildDataSets();
  ReadTimerFrequency();
  SortFunctions();
}

// The class and message of the exception being handled, NULs made visible.
std::string CurrentExceptionText() {
  try {
    throw;
  } catch (const Exception& e) {
    return std::string(e.ClassName()) + ": " + MessageWithVisibleNuls(e.Message());
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown exception";
  }
}

// Runs the driver on the current candidate under the fault guard; an exception that leaves it
// counts as a failure. On failure, tells standard error which test failed.
bool ValidateCurrentCandidate(const std::string& name, TProgress& progress) {
  int currentTest = 0;
  const TValidationObserver onTestStart = [&](int test) {
    currentTest = test;
    progress.Show(name + ": validation test " + std::to_string(test));
  };
  bool passed = false;
  std::string exceptionText;
  try {
    RunWithFaultGuard([&] { passed = ValidateSelectedFunction(onTestStart); });
  } catch (...) {
    exceptionText = CurrentExceptionText();
  }
  progress.Clear();
  if (!passed) {
    std::cerr << "strtoint32-cli: " << name << " failed validation test " << currentTest;
    if (!exceptionText.empty()) std::cerr << " (" << exceptionText << ")";
    std::cerr << '\n';
  }
  return passed;
}

// The three figures of the current candidate; none when anything raised or faulted.
std::optional<std::array<double, 3>> SubBenchmarkFigures(const std::string& name,
                                                         TProgress& progress) {
  double (*const subBenchmarks[3])() = {SubBench1, SubBench2, SubBench3};
  std::array<double, 3> figures{};
  try {
    RunWithFaultGuard([&] {
      for (std::size_t k = 0; k < figures.size(); ++k) {
        progress.Show(name + ": SubBench" + std::to_string(k + 1));
        figures[k] = subBenchmarks[k]();
      }
    });
  } catch (...) {
    progress.Clear();
    return std::nullopt;
  }
  progress.Clear();
  return figures;
}

}  // namespace

int CliSets(const std::vector<std::string>& args) {
  if (args.size() != 1 || (args[0] != "1" && args[0] != "2" && args[0] != "3")) {
    std::cerr << "strtoint32-cli: sets takes one of 1, 2, 3\n";
    return 2;
  }
  PrepareEngine();
  const std::vector<AnsiString>* const sets[] = {&BenchmarkStrings1, &BenchmarkStrings2,
                                                 &BenchmarkStrings3};
  for (const AnsiString& text : *sets[args[0][0] - '1']) std::cout << text.str() << '\n';
  return 0;
}

int CliValidate(const std::vector<std::string>& args) {
  bool faster = false;
  bool showErrors = false;
  std::vector<std::string> names;
  for (const std::string& arg : args) {
    if (arg == "--faster") {
      faster = true;
    } else if (arg == "--show-errors") {
      showErrors = true;
    } else if (arg.starts_with("--")) {
      std::cerr << "strtoint32-cli: unknown option '" << arg << "'\n";
      return 2;
    } else {
      names.push_back(arg);
    }
  }
  PrepareEngine();
  std::vector<TFunctionEntry> entries;
  if (!SelectEntries(names, entries)) return 2;
  TProgress progress;
  TCliEngineForm form(faster, showErrors, progress);
  const TEngineFormScope scope(form);
  bool allPassed = true;
  for (const TFunctionEntry& entry : entries) {
    StrToInt32Function = entry.Func;
    const char digit = PlacementDigit();
    const bool passed = ValidateCurrentCandidate(entry.Name, progress);
    allPassed = allPassed && passed;
    std::cout << FormatValidationLine(entry.Name, digit, passed) << std::endl;
  }
  return allPassed ? 0 : 1;
}

int CliBenchmark(const std::vector<std::string>& args) {
  for (const std::string& arg : args) {
    if (arg.starts_with("--")) {
      std::cerr << "strtoint32-cli: unknown option '" << arg << "'\n";
      return 2;
    }
  }
  PrepareEngine();
  std::vector<TFunctionEntry> entries;
  if (!SelectEntries(args, entries)) return 2;
  TProgress progress;
  TCliEngineForm form(false, false, progress);
  const TEngineFormScope scope(form);
  bool allBenchmarked = true;
  for (const TFunctionEntry& entry : entries) {
    StrToInt32Function = entry.Func;
    const char digit = PlacementDigit();
    const auto figures = SubBenchmarkFigures(entry.Name, progress);
    allBenchmarked = allBenchmarked && figures.has_value();
    std::cout << (figures ? FormatBenchmarkLine(entry.Name, digit, (*figures)[0], (*figures)[1],
                                                (*figures)[2])
                          : FormatBenchmarkFailureLine(entry.Name))
              << std::endl;
  }
  return allBenchmarked ? 0 : 1;
}
