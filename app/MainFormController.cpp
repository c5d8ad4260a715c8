/*
 * Runs the main window's commands, one at a time, on a worker thread while the user-interface
 * thread keeps the window alive. A click hands a command body to StartCommand, which prepares the
 * shared state and starts the thread; RunCommand executes the body there and posts its outcome
 * back, and EndCommand joins the thread, restores the window and calls the end handler. The stop
 * flag, the progress record and the task queue are what both threads share. Short actions run
 * directly on the user-interface thread through HandleEvent, which turns exceptions into error
 * boxes.
 */
#include "app/MainFormController.h"

#include <algorithm>
#include <clocale>
#include <cstring>

#include "app/BenchmarkCommands.h"
#include "app/CommandLine.h"
#include "app/Settings.h"
#include "app/ValidationCommands.h"
#include "benchmark/SubBench.h"
#include "candidates/SysUtils.h"
#include "data/BenchmarkData.h"
#include "results/RunLog.h"
#include "startup/CandidateLibraries.h"
#include "supervision/IsolatedValidation.h"
#include "supervision/SupervisedBenchmark.h"
#include "sysinfo/QuilvarCPUID.h"
#include "sysinfo/SystemInfoUnit.h"
#include "sysinfo/TextFormat.h"
#include "validation/ValidationSets.h"

namespace {

// ClearEdits blanks exactly these fields, so an edit field left out of the list keeps its text
// when the form is created.
constexpr TFormEdit kAllEdits[] = {
    TFormEdit::SpreadBench1,
    TFormEdit::SpreadBench2,
    TFormEdit::FunctionName,
    TFormEdit::MaxSpreadBenchPercentage,
    TFormEdit::AlignSpreadBench1,
    TFormEdit::AlignSpreadBench2,
    TFormEdit::AlignMaxSpreadBenchPercentage,
    TFormEdit::AlignFunctionName1,
    TFormEdit::AlignFunctionName2,
    TFormEdit::AlignCheck,
    TFormEdit::Result,
};

constexpr std::string_view kStoppedStatus = "Stopped";

// The decimal point of the numeric locale that the front end has taken from the user; "." when
// that is not a single character.
char UserDecimalSeparator() {
  // The length is counted in bytes: a separator that takes several bytes in UTF-8 also falls back
  // to ".".
  const char* point = std::localeconv()->decimal_point;
  return point != nullptr && std::strlen(point) == 1 ? point[0] : '.';
}

std::string WindowCaption() {
  return FormatText("%s   (%s with %s) (%s : %s)", std::string(DesignedCaption).c_str(),
                    CompilerNameText().c_str(), CompilerSettingsText().c_str(),
                    TargetNames[ProcessorTarget], ProcessorFeatureText().c_str());
}

// The outcome of a body that raised.
TCommandOutcome FailedOutcome(std::exception_ptr error) {
  // ERunLogFailed is tried first so that it keeps its own outcome: an unattended run then prints
  // the unlogged block and exits with 3 instead of 1. A body may throw only the types caught here;
  // anything else leaves this function and ends the program, because it runs on the worker thread.
  try {
    std::rethrow_exception(error);
  } catch (const ERunLogFailed& e) {
    return {TCommandEnd::RunLogFailed, e.Message()};
  } catch (const Exception& e) {
    return {TCommandEnd::Failed, e.Message()};
  } catch (const std::exception& e) {
    return {TCommandEnd::Failed, e.what()};
  }
}

}  // namespace

// The functions are matched to the members of TEngineOperations by position. The first two have
// the same signature, so exchanging them would still compile: supervised validation comes first,
// isolated validation second.
TEngineOperations SystemEngineOperations() {
  return TEngineOperations{
      [](std::span<const TFunctionEntry> entries, const TValidationSettings& settings,
         TValidationListener& listener, const std::atomic<bool>* stop) {
        return ValidateEntriesSupervised(entries, settings, listener, stop);
      },
      [](std::span<const TFunctionEntry> entries, const TValidationSettings& settings,
         TValidationListener& listener, const std::atomic<bool>* stop) {
        return ValidateEntriesIsolated(entries, settings, listener, stop);
      },
      [](std::span<const TFunctionEntry> entries, const TBenchmarkSettings& settings,
         TBenchmarkListener& listener, const std::atomic<bool>* stop) {
        return BenchmarkEntriesSupervised(entries, settings, listener, stop);
      },
  };
}

void TCommandRun::ShowRunningCaption(TFormButton button) {
  OnUserInterface([this, button] { view_.SetButtonCaption(button, std::string(RunningCaption)); });
  // Recorded only once the caption has changed. Whatever is still in this list when the body ends,
  // by a stop or an exception, is handed to EndCommand, which puts the designed captions back.
  runningCaptions_.push_back(button);
}

void TCommandRun::FinishCaption(TFormButton button) {
  OnUserInterface([this, button] {
    view_.SetButtonCaption(button, std::string(DesignedButtonCaption(button)));
  });
  runningCaptions_.erase(std::remove(runningCaptions_.begin(), runningCaptions_.end(), button),
                         runningCaptions_.end());
}

// The view is read directly only on the user-interface thread; a worker gets the value that
// TakeCheckBoxes stored when the command started.
bool TMainFormController::TWorkerEngineForm::FasterValidationChecked() const {
  return form_.tasks_.OnUserInterfaceThread() ? form_.view_.FasterValidationChecked()
                                              : fasterValidation_;
}

bool TMainFormController::TWorkerEngineForm::ShowErrorDialogChecked() const {
  return form_.tasks_.OnUserInterfaceThread() ? form_.view_.ShowErrorDialogChecked()
                                              : showErrorDialog_;
}

void TMainFormController::TWorkerEngineForm::SetResultEditText(const std::string& text) {
  TMainFormView& view = form_.view_;
  if (form_.tasks_.OnUserInterfaceThread()) {
    view.SetResultEditText(text);
  } else {
    // Posted without waiting, so the text is captured by value: the caller's string may be gone
    // when the task runs.
    form_.tasks_.Post([&view, text] { view.SetResultEditText(text); });
  }
}

// Modal: a worker waits until the user has closed the box. A window that has gone shows nothing.
void TMainFormController::TWorkerEngineForm::ShowMessageBox(const std::string& caption,
                                                            const std::string& message) {
  TMainFormView& view = form_.view_;
  try {
    // Capturing by reference is enough here because the call waits for the box, which keeps both
    // strings alive.
    form_.tasks_.Invoke([&] { view.ShowMessageBox(caption, message); });
  } catch (const TUserInterfaceTasks::TClosed&) {
  }
}

// Called by StartCommand before the worker exists, so the worker reads both fields without a lock.
// Ticking a box during a run does not change what that worker sees.
void TMainFormController::TWorkerEngineForm::TakeCheckBoxes() {
  fasterValidation_ = form_.view_.FasterValidationChecked();
  showErrorDialog_ = form_.view_.ShowErrorDialogChecked();
}

// The report takes the decimal separator here, once, so the numeric locale must be set before the
// controller is constructed.
TMainFormController::TMainFormController(TMainFormView& view, std::vector<std::string> arguments)
    : view_(view),
      report_(view, UserDecimalSeparator()),
      arguments_(std::move(arguments)),
      engine_(SystemEngineOperations()),
      settingsFileName_(UserSettingsFileName()),
      engineForm_(*this) {
  tasks_.SetWake([&view] { view.WakeUserInterface(); });
  EngineForm = &engineForm_;
}

TMainFormController::~TMainFormController() {
  // The order matters: the flag asks the body to end, closing the queue releases a worker that
  // waits for this thread, and only then can the join return. Joining first could leave both
  // threads waiting for each other.
  stop_ = true;
  tasks_.Close();
  if (worker_.joinable()) worker_.join();
  // Cleared only while it still points to this form, so that an engine form installed later by
  // someone else stays in place.
  if (EngineForm == &engineForm_) EngineForm = nullptr;
}

void TMainFormController::HandleEvent(const std::function<void()>& handler) {
  try {
    handler();
  } catch (const Exception& error) {
    view_.ShowErrorBox(error.Message());
  } catch (const std::exception& error) {
    view_.ShowErrorBox(error.what());
  }
  // Outside the try block, so lines that a handler added before it failed are shown too.
  report_.Show();
}

void TMainFormController::FormCreate() {
  // A failing step skips the rest; the window then opens as far as it was prepared.
  HandleEvent([this] {
    ClearEdits();
    report_.Clear();
    BuildDataSets();
    ReadTimerFrequency();
    // Libraries are loaded before sorting and filling, so that the selection is built with their
    // functions.
    const std::string loadProblems = LoadSavedCandidateLibraries();
    SortFunctions();
    selection_.Fill();
    settingsMessage_ = ReadSettings(*this);
    // The line break goes in only between two texts that both exist; either one alone stands
    // without it.
    if (!settingsMessage_.empty() && !loadProblems.empty()) settingsMessage_ += '\n';
    settingsMessage_ += loadProblems;
    view_.SetCaption(WindowCaption());
    validationLogName_ = RunFileName(ValidationLogNameFormat);
    benchmarkLogName_ = RunFileName(BenchmarkLogNameFormat);
    resultsFileName_ = RunFileName(ResultsFileNameFormat);
    runLogLines_.clear();
    // Posted rather than called, so the switches take effect after this handler has returned and
    // the window can show first.
    if (!arguments_.empty()) view_.PostCommandLineMessage();
  });
}

namespace {

// Joins the problems of all loads with line breaks and none at the end: "a" and "b" give "a\nb",
// and no problems give an empty string, which callers take as success.
std::string ProblemLines(const std::vector<TLibraryLoad>& loads) {
  std::string lines;
  for (const TLibraryLoad& load : loads) {
    for (const std::string& problem : load.Problems) lines += (lines.empty() ? "" : "\n") + problem;
  }
  return lines;
}

}  // namespace

// Files from the environment come before the saved ones, and all go to the loader in one call. The
// settings file is only read here.
std::string TMainFormController::LoadSavedCandidateLibraries() {
  std::vector<std::string> files = CandidateLibrariesFromEnvironment();
  const std::vector<std::string> saved =
      ExpandLibraryPaths(ReadCandidateLibraries(settingsFileName_));
  files.insert(files.end(), saved.begin(), saved.end());
  return ProblemLines(::LoadCandidateLibraries(files));
}

std::string TMainFormController::LoadCandidateLibraries(const std::vector<std::string>& files) {
  const std::string problems = ProblemLines(::LoadCandidateLibraries(files));
  // Saves what is loaded now, not the files asked for, so a file that failed to load is not
  // remembered by this call.
  WriteCandidateLibraries(settingsFileName_, LoadedCandidateLibraries());
  RefillFunctionSelection();
  return problems;
}

void TMainFormController::UnloadCandidateLibraries() {
  for (const std::string& file : LoadedCandidateLibraries()) UnloadCandidateLibrary(file);
  WriteCandidateLibraries(settingsFileName_, {});
  RefillFunctionSelection();
}

// The selected entry is found again by its text, because sorting a changed set of functions can
// move it to another index. When the text has gone, the selection stays as Fill left it; with
// equal texts the last one wins.
void TMainFormController::RefillFunctionSelection() {
  const std::string selected = selection_.SelectedText();
  SortFunctions();
  selection_.Clear();
  selection_.Fill();
  for (int index = 0; index < selection_.Count(); ++index) {
    if (selection_.Item(index) == selected) selection_.SetItemIndex(index);
  }
}

void TMainFormController::WMCommandLine() {
  HandleEvent([this] { ::WMCommandLine(*this); });
}

// The result of StartCommand is ignored in these click handlers: a click during a running command
// has no effect.
void TMainFormController::ValidateButtonClick() {
  StartCommand(ValidateCommand(*this));
}

void TMainFormController::ValidateAllButtonClick() {
  StartCommand(ValidateAllCommand(*this));
}

void TMainFormController::BenchmarkButtonClick() {
  StartCommand(BenchmarkCommand(*this));
}

void TMainFormController::BenchmarkAllButtonClick(bool hasSender) {
  StartCommand(BenchmarkAllCommand(*this, hasSender));
}

void TMainFormController::BenchTestButtonClick() {
  StartCommand(BenchTestCommand(*this));
}

void TMainFormController::AlignCheckButtonClick() {
  // The running command changes the same report, so this action and the two below do nothing until
  // it has ended.
  if (running_) return;
  HandleEvent([this] { ::AlignCheckButtonClick(report_, selection_); });
}

void TMainFormController::CleanButtonClick() {
  if (running_) return;
  HandleEvent([this] { ::CleanButtonClick(report_); });
}

void TMainFormController::ClearButtonClick() {
  if (running_) return;
  HandleEvent([this] { report_.Clear(); });
}

void TMainFormController::StopButtonClick() {
  // Only requests the end: the flag is set here and the window stays in its running state until
  // EndCommand. While idle nothing is set.
  if (running_) stop_ = true;
}

void TMainFormController::FormClose() {
  WriteSettings(*this);
}

void TMainFormController::SaveReport(const std::string& fileName) {
  SaveReportLines(fileName, report_.Lines);
}

void TMainFormController::SaveResultsCsv(const std::string& fileName) {
  constexpr mode_t kNewResultsMode = 0666;
  // A result of zero means the file was written; any other value is the error whose text goes into
  // the exception. The caller must handle that exception, as HandleEvent is not involved here.
  if (const int error = ReplaceFileContent(fileName, LastRunCsv(lastRun_), kNewResultsMode)) {
    throw Exception("Cannot create file \"" + fileName + "\". " + FileErrorText(error));
  }
}

bool TMainFormController::StartCommand(TCommandBody body,
                                       std::function<void(const TCommandOutcome&)> onEnd) {
  // A refused start changes nothing: the running command keeps its own end handler, and the new
  // one is dropped without being called.
  if (running_) return false;
  running_ = true;
  showingProgress_ = true;
  onEnd_ = std::move(onEnd);
  // Everything the worker reads, this flag included, is set before the thread starts. A stop
  // requested earlier is erased here, so a caller that must honour one has to repeat it after the
  // start, as RunUnattended does.
  stop_ = false;
  progress_.Reset({});
  commandStarted_ = TCommandProgress::TClock::now();
  statusBeforeCommand_ = view_.StatusText();
  engineForm_.TakeCheckBoxes();
  view_.SetCommandRunning(true);
  worker_ = std::thread([this, body = std::move(body)] { RunCommand(body); });
  return true;
}

// On the worker thread: the body, then its end handed to the user-interface thread.
void TMainFormController::RunCommand(const TCommandBody& body) {
  TCommandRun run(tasks_, view_, stop_, progress_);
  TCommandOutcome outcome;
  try {
    outcome.End = body(run);
  } catch (const TUserInterfaceTasks::TClosed&) {
    // The queue is closed, so the form is being destroyed and there is nobody to report an end to.
    return;
  } catch (...) {
    outcome = FailedOutcome(std::current_exception());
  }
  // The outcome and captions are copied into the task, since `run` and the locals die with this
  // thread's function.
  tasks_.Post([this, outcome, captions = run.RunningCaptions()] { EndCommand(outcome, captions); });
}

void TMainFormController::EndCommand(const TCommandOutcome& outcome,
                                     const std::vector<TFormButton>& captions) {
  // The worker has already posted its last task, so this wait is short. It is also required:
  // assigning a new thread to a `worker_` that is still joinable would terminate the program.
  if (worker_.joinable()) worker_.join();
  for (const TFormButton button : captions) {
    view_.SetButtonCaption(button, std::string(DesignedButtonCaption(button)));
  }
  // False when CompleteProgress has already run for this command; then only a stop still changes
  // the status text.
  if (showingProgress_) {
    switch (outcome.End) {
      case TCommandEnd::Completed:
        CompleteProgress();
        break;
      case TCommandEnd::Stopped:
        ShowProgress();
        view_.SetStatusText(std::string(kStoppedStatus));
        break;
      case TCommandEnd::Failed:
      case TCommandEnd::RunLogFailed:
        // A command that failed before its end leaves the status bar as it found it.
        view_.SetStatusText(statusBeforeCommand_);
        break;
    }
  } else if (outcome.End == TCommandEnd::Stopped) {
    view_.SetStatusText(std::string(kStoppedStatus));
  }
  showingProgress_ = false;
  report_.Show();
  // Cleared before the error box and the end handler, because StartCommand refuses while it is set
  // and the handler may want to start the next command.
  running_ = false;
  view_.SetCommandRunning(false);
  if (outcome.End == TCommandEnd::Failed || outcome.End == TCommandEnd::RunLogFailed) {
    view_.ShowErrorBox(outcome.Error);
  }
  // The handler may start the next command or end the program.
  const std::function<void(const TCommandOutcome&)> onEnd = std::move(onEnd_);
  // The handler runs from the local object, so a StartCommand inside it can store a new handler
  // without destroying the one being executed. The explicit null is needed because a moved-from
  // std::function has an unspecified value.
  onEnd_ = nullptr;
  if (onEnd) onEnd(outcome);
}

void TMainFormController::ShowProgress() {
  if (!showingProgress_) return;
  const TProgressDisplay display =
      DisplayProgress(progress_.Read(), commandStarted_, TCommandProgress::TClock::now());
  // An empty status means there is nothing to say yet, and the text already shown stays.
  if (!display.Status.empty()) view_.SetStatusText(display.Status);
  view_.ShowProgress(display);
}

void TMainFormController::CompleteProgress() {
  // Moves the record to its end whatever the last update was: with 12 entries, Entry becomes 12,
  // and the zero step share leaves no partial step on top.
  progress_.Update([](TCommandProgress& progress) {
    progress.Entry = progress.EntryCount;
    progress.RunFraction = 1;
    progress.StepShare = 0;
  });
  TProgressDisplay display =
      DisplayProgress(progress_.Read(), commandStarted_, TCommandProgress::TClock::now());
  view_.ShowProgress(display);
  // From here on ShowProgress returns at once, so a later refresh cannot draw over the completed
  // display.
  showingProgress_ = false;
}

void TMainFormController::ClearEdits() {
  for (const TFormEdit edit : kAllEdits) view_.SetEditText(edit, "");
}

void TMainFormController::AppendRunLog(const std::string& fileName, const char* headerFormat,
                                       const std::vector<std::string>& linesAfterBlock) {
  // Stored before the write is tried: when it fails, an unattended run prints these lines after
  // the report in place of the log's block.
  linesAfterLastBlock_ = linesAfterBlock;
  try {
    ::AppendRunLog(runLogLines_, fileName, headerFormat, report_.Lines, linesAfterBlock);
  } catch (const Exception& error) {
    // Changing the type is what lets FailedOutcome tell a run whose log could not be written from
    // a run that failed.
    throw ERunLogFailed(error.Message());
  }
}
