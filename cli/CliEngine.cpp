/*
 * Runs the validate and sets commands, from parsed arguments to an exit code. For validate, the
 * options become settings, the entries are selected, and one of three engine functions reports its
 * verdicts to a listener, which writes failures to standard error and hands results to the output.
 * One atomic stop flag is shared by the listener, the signal handling and the engine function, so
 * a failed output and a signal ask for the end of the run in the same way. The option table and
 * command records describe both commands to the parser and the help.
 */
#include <atomic>
#include <iostream>
#include <span>
#include <string>
#include <vector>

#include "cli/CliCommands.h"
#include "cli/CliExitCodes.h"
#include "cli/CliOutput.h"
#include "cli/CliStreams.h"
#include "data/BenchmarkData.h"
#include "progress/EngineProgress.h"
#include "registry/FunctionRegistry.h"
#include "results/EngineResults.h"
#include "supervision/IsolatedValidation.h"
#include "supervision/StopSignals.h"
#include "validation/FailureReport.h"
#include "validation/ValidationEngine.h"
#include "validation/ValidationTests.h"
#include "validation/WorkerLimit.h"

namespace {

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
    progress_.Update([&](TCommandProgress& progress) {
      ApplyValidationVerdict(progress, index, entries_.size());
    });
    // Update has just let the progress line be drawn again, so Clear must come after it and before
    // any text is written. The line then stays away until the next Update.
    progress_.Clear();
    const TFunctionEntry& entry = entries_[index];
    if (!verdict.Passed) {
      // No test is known when the process that validated the entry died.
      ReportFailure(entry.Name,
                    verdict.FailingTest == 0
                        ? "validation"
                        : "validation test " + std::to_string(verdict.FailingTest),
                    verdict.Detail);
    }
    const TValidationResult result = {
        entry.Name,     PlacementDigit(entry.Func),    verdict.Passed,       verdict.FailingTest,
        verdict.Detail, RegisteredAddress(entry.Name), LibraryOf(entry.Name)};
    output_.Add(ValidationTextLine(result), result);
    if (!StandardOutputWritten()) stop_ = true;
  }

  void Progress(const TValidationProgress& told) override {
    if (told.Entry >= entries_.size()) return;
    progress_.Update([&](TCommandProgress& progress) {
      ApplyValidationProgress(progress, told, entries_[told.Entry].Name);
    });
  }

 private:
  const std::span<const TFunctionEntry> entries_;
  TValidationOutput& output_;
  TProgress& progress_;
  std::atomic<bool>& stop_;
};

// Raises TUsageError for a bad number. Without --jobs or --call-timeout the defaults of
// TValidationSettings stay in place, which is why Has is asked first and the empty fallback is
// never used.
TValidationSettings ValidationSettings(const TCliArguments& args) {
  TValidationSettings settings;
  settings.FasterValidation = args.Has("--faster");
  settings.ShowErrorDialog = args.Has("--show-errors");
  settings.ExtendedValidation = !args.Has("--spec-only");
  if (args.Has("--jobs")) {
    settings.Jobs = NonNegativeInteger("--jobs", args.Value("--jobs", ""), MaximumValidationJobs());
  }
  if (args.Has("--call-timeout")) {
    settings.Calls.TimeoutSeconds =
        NonNegativeSeconds("--call-timeout", args.Value("--call-timeout", ""));
  }
  return settings;
}

int RunValidate(const TCliArguments& args) {
  const TValidationSettings settings = ValidationSettings(args);
  const TFormat format = FormatOption(args);
  const bool showProgress = ProgressWanted(args);
  PrepareEngine();
  const std::vector<TFunctionEntry> entries = SelectEntries(args.Operands);
  TValidationContext context;
  // Text output uses no context, in Add or in Finish, so the machine and program texts are
  // gathered for JSON and CSV alone.
  if (format != TFormat::Text) {
    context = {CurrentRunContext(), settings.FasterValidation, settings.ExtendedValidation};
  }
  TValidationOutput output(format, context);
  // A CSV run has already written its header in the constructor above, so an output that cannot be
  // written is noticed before the first entry is validated.
  if (!StandardOutputWritten()) return kExitOutputFailed;
  std::atomic<bool> stop = false;
  const TStopOnSignals signals(stop);
  std::vector<TValidationVerdict> verdicts;
  {
    // The inner block ends the progress line before anything else is written: its destructor joins
    // the drawing thread and erases the line. The verdicts are declared outside because the exit
    // code needs them afterwards.
    TProgress progress(showProgress, ValidationCommandProgress(entries.size()));
    TCliValidationListener listener(entries, output, progress, stop);
    // --isolate is tested first and so wins when --in-process is given too; with neither, the
    // supervised function runs.
    const auto validate = args.Has("--isolate")      ? ValidateEntriesIsolated
                          : args.Has("--in-process") ? ValidateEntries
                                                     : ValidateEntriesSupervised;
    verdicts = validate(entries, settings, listener, &stop);
  }
  // A stopped run shows in the count: 3 verdicts for 5 entries set Stopped. The output holds its
  // own copy of the earlier context, so the changed one has to be passed to Finish.
  context.Run.Stopped = verdicts.size() < entries.size();
  output.Finish(context);
  ReportStop(signals.Signal());
  if (signals.Signal() != 0) return StoppedExitCode(signals.Signal());
  // A run cut short without a signal counts as not passed, even if each verdict it has is a pass.
  // With no entries, 0 equals 0 and the result is success.
  bool allPassed = verdicts.size() == entries.size();
  for (const TValidationVerdict& verdict : verdicts) allPassed = allPassed && verdict.Passed;
  return allPassed ? kExitSuccess : kExitNegativeVerdict;
}

// Each option that RunValidate and its helpers ask about needs a row here, since Has and Value
// raise std::logic_error for a name outside the table.
const TCliOption kValidateOptions[] = {
    {"--faster", nullptr, "Faster Validation: leave out the 2^32 enumerations (tests 31 to 36)"},
    {"--spec-only", nullptr, "the 43 tests and the state test, without the extended tests (44 on)"},
    {"--show-errors", nullptr, "write each failure report's message to standard error"},
    {"--jobs", "N", "threads: 0 (default) one per processor, 1 a sequential run, at most 1024"},
    {"--call-timeout", "SECONDS",
     "a call that has not returned by then fails (default 10, 0 none)"},
    {"--isolate", nullptr,
     "each entry in a process of its own; one that dies or hangs fails alone"},
    {"--in-process", nullptr,
     "without the supervised child process: a candidate that ends or hangs it ends the run"},
    {"--format", "FORMAT", "text (default), json or csv"},
    {"--progress", nullptr, "the progress line on standard error even when it is no terminal"},
    {"--no-progress", nullptr, "no progress line, even on a terminal"},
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
  // The check above admits just the one-character operands 1 to 3, so the digit minus '1' is a
  // valid index: "3" gives 2, which is BenchmarkStrings3.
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
