#pragma once

#include <atomic>
#include <functional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "app/MainFormView.h"
#include "app/ReportAnalysis.h"
#include "app/RunResultsCsv.h"
#include "app/UserInterfaceTasks.h"
#include "benchmark/BenchmarkEngine.h"
#include "progress/CommandProgress.h"
#include "registry/EngineForm.h"
#include "registry/FunctionRegistry.h"
#include "validation/ValidationEngine.h"

// The engine operations that the commands run: by default the real validation engine (in a
// supervised child process, and with a process per entry) and the benchmark engine (in a
// supervised child process); tests put stand-ins in their place.
struct TEngineOperations {
  using TValidate = std::function<std::vector<TValidationVerdict>(
      std::span<const TFunctionEntry>, const TValidationSettings&, TValidationListener&,
      const std::atomic<bool>*)>;
  TValidate ValidateEntries;
  TValidate ValidateEntriesIsolated;
  std::function<TBenchmarkRunResult(std::span<const TFunctionEntry>, const TBenchmarkSettings&,
                                    TBenchmarkListener&, const std::atomic<bool>*)>
      BenchmarkEntries;
};

// The window's choices beyond its two designed check boxes, kept in the settings file. The window
// shows the four check boxes and tells every change; the other two live in the file only.
struct TWindowOptions {
  // The extended tests after the 43 (Validate, Validate All, -V).
  bool ExtendedValidation = true;
  // Validate All and -V validate each entry in a child process.
  bool IsolatedValidation = false;
  // The benchmark commands measure in the precise mode.
  bool PreciseBenchmark = false;
  // Precise mode only: each entry's figures as percent of the baseline's, beside the lines, with
  // a verdict per entry.
  bool RelativeFigures = false;
  // Without the precise mode: every pass over a set in a fresh pseudo-random order.
  bool UnpredictableInput = false;
  // Validation worker threads; 0 for one per processor.
  int ValidationJobs = 0;
  // Whole seconds after which a candidate's call fails (validation and the check before timing);
  // 0 for no limit.
  int CallTimeoutSeconds = 10;
  // The entry the relative figures are measured against, by name; the reference when no entry has
  // that name.
  std::string Baseline = ReferenceEntryName;
  // Relative figures: rounds are added until every entry's interval is within this many percent,
  // for at most MaxTimeSeconds; 0 for the schedule's rounds.
  double UntilPercent = 0;
  int MaxTimeSeconds = 300;
};

TEngineOperations SystemEngineOperations();

// How a command ended. A stopped command writes no run log; a failed one ended with an error;
// RunLogFailed: the run itself completed but its run log could not be written.
enum class TCommandEnd { Completed, Stopped, Failed, RunLogFailed };

struct TCommandOutcome {
  TCommandEnd End = TCommandEnd::Completed;
  // The error's message when the command failed.
  std::string Error;
};

// The error of a run log that could not be written.
class ERunLogFailed : public Exception {
 public:
  using Exception::Exception;
};

// What a command's body, which runs on a worker thread, uses of its run.
class TCommandRun {
 public:
  TCommandRun(TUserInterfaceTasks& tasks, TMainFormView& view, const std::atomic<bool>& stop,
              TProgressState& progress)
      : tasks_(tasks), view_(view), stop_(stop), progress_(progress) {}

  // Runs `task` on the user-interface thread, which alone touches the window and the report, and
  // waits for it; its exception is raised here.
  void OnUserInterface(const std::function<void()>& task) { tasks_.Invoke(task); }
  bool StopRequested() const { return stop_.load(); }
  const std::atomic<bool>& StopFlag() const { return stop_; }
  TProgressState& Progress() { return progress_; }

  // Shows "Running" on `button` (on the user-interface thread); the designed caption comes back
  // with FinishCaption, or when the command ends otherwise (stopped, or by an error).
  void ShowRunningCaption(TFormButton button);
  void FinishCaption(TFormButton button);
  const std::vector<TFormButton>& RunningCaptions() const { return runningCaptions_; }

 private:
  TUserInterfaceTasks& tasks_;
  TMainFormView& view_;
  const std::atomic<bool>& stop_;
  TProgressState& progress_;
  std::vector<TFormButton> runningCaptions_;
};

// A command's work on its worker thread: Completed or Stopped, or an exception for a failure.
using TCommandBody = std::function<TCommandEnd(TCommandRun&)>;

// The main window's state and commands, free of any widget toolkit. The window implements
// TMainFormView and hands every event to the handler of the same name. The selection list is
// bound to FunctionSelection(): the window builds its items from it, follows its
// OnItemIndexChanged, and passes a click on item i to SetItemIndex(i).
//
// The long commands (Validate, Validate All, Benchmark, Benchmark All, Bench Test) run on a worker
// thread, one at a time; everything they do to the window and the report runs on the user-interface
// thread, through Tasks(), whose wake call the view answers by running Tasks().RunPending().
class TMainFormController {
 public:
  // `arguments`: the command line without the program's name. Makes the controller the engine's
  // form; the thread that creates it is the user-interface thread.
  TMainFormController(TMainFormView& view, std::vector<std::string> arguments);
  // Stops a running command and waits for its worker.
  ~TMainFormController();
  TMainFormController(const TMainFormController&) = delete;
  TMainFormController& operator=(const TMainFormController&) = delete;

  // Event handlers. An exception that leaves one of these is shown through View().ShowErrorBox;
  // a long command shows its error when it ends.
  void FormCreate();
  void WMCommandLine();
  void ValidateButtonClick();
  void ValidateAllButtonClick();
  void BenchmarkButtonClick();
  // `hasSender` is true for a click; only a run with a sender is logged.
  void BenchmarkAllButtonClick(bool hasSender);
  void BenchTestButtonClick();
  void AlignCheckButtonClick();
  void CleanButtonClick();
  void ClearButtonClick();
  // The Stop button and Escape: the running command ends at its next safe point.
  void StopButtonClick();
  // The flag that Stop sets, for a signal handler to set (a lock-free atomic); a command's start
  // clears it.
  std::atomic<bool>& StopFlag() { return stop_; }
  // These two raise their errors to the window: a failed FormClose keeps the window open.
  void FormClose();
  void SaveReport(const std::string& fileName);
  // The last validation or benchmark command's results as CSV in `fileName`; "Cannot create file"
  // on failure.
  void SaveResultsCsv(const std::string& fileName);

  // Runs `body` on a worker thread unless a command runs already (false then). When it has ended,
  // on the user-interface thread: captions restored, the error shown, "Stopped" in the status bar,
  // the controls enabled again, then `onEnd`.
  bool StartCommand(TCommandBody body, std::function<void(const TCommandOutcome&)> onEnd = {});
  bool CommandRunning() const { return running_; }
  // The window's timer, a few times a second while a command runs: shows its progress.
  void ShowProgress();
  // Called by a body's last step on the user-interface thread: the progress shows 100 % and the
  // status bar keeps the texts that the command sets from now on.
  void CompleteProgress();
  TUserInterfaceTasks& Tasks() { return tasks_; }

  // Empties the eleven single-line edits.
  void ClearEdits();
  // Appends one block with the header made from `headerFormat` and the whole report to `fileName`,
  // then `linesAfterBlock`; ERunLogFailed with the run log's error.
  void AppendRunLog(const std::string& fileName, const char* headerFormat,
                    const std::vector<std::string>& linesAfterBlock = {});

  TMainFormView& View() { return view_; }
  TReport& Report() { return report_; }
  const std::vector<std::string>& ReportLines() const { return report_.Lines; }
  TFunctionSelection& FunctionSelection() { return selection_; }
  const TFunctionSelection& FunctionSelection() const { return selection_; }
  const std::vector<std::string>& Arguments() const { return arguments_; }
  TEngineOperations& Engine() { return engine_; }
  TWindowOptions& Options() { return options_; }
  // User-interface thread only.
  TLastRunResults& LastRun() { return lastRun_; }
  const TWindowOptions& Options() const { return options_; }
  // Loads candidate libraries, remembers the loaded ones in the settings file and fills the
  // selection list again, keeping the selected entry; the lines of the problems, empty when none.
  std::string LoadCandidateLibraries(const std::vector<std::string>& files);
  // Takes the entries of every loaded library out of the list and forgets the libraries.
  void UnloadCandidateLibraries();

  // What ReadSettings said at start-up: why settings were not used, and which candidate libraries
  // could not be loaded; empty when all were.
  const std::string& SettingsMessage() const { return settingsMessage_; }

  // The per-user settings file unless set otherwise before FormCreate.
  const std::string& SettingsFileName() const { return settingsFileName_; }
  void SetSettingsFileName(std::string fileName) { settingsFileName_ = std::move(fileName); }

  // Set by FormCreate; no directory.
  const std::string& ValidationLogName() const { return validationLogName_; }
  const std::string& BenchmarkLogName() const { return benchmarkLogName_; }
  const std::string& ResultsFileName() const { return resultsFileName_; }
  // The content of the run log written last.
  const std::vector<std::string>& RunLogLines() const { return runLogLines_; }
  // The lines after the block of the last append, written or not.
  const std::vector<std::string>& LinesAfterLastBlock() const { return linesAfterLastBlock_; }

 private:
  // The engine's form: the window's, with the calls of a worker thread taken to the
  // user-interface thread; the check boxes as they were when the command started.
  class TWorkerEngineForm : public TEngineForm {
   public:
    explicit TWorkerEngineForm(TMainFormController& form) : form_(form) {}
    bool FasterValidationChecked() const override;
    bool ShowErrorDialogChecked() const override;
    void SetResultEditText(const std::string& text) override;
    void ShowMessageBox(const std::string& caption, const std::string& message) override;
    void TakeCheckBoxes();

   private:
    TMainFormController& form_;
    bool fasterValidation_ = false;
    bool showErrorDialog_ = false;
  };

  void HandleEvent(const std::function<void()>& handler);
  // The libraries of the settings file and of the environment; the lines of the problems.
  std::string LoadSavedCandidateLibraries();
  void RefillFunctionSelection();
  void RunCommand(const TCommandBody& body);
  void EndCommand(const TCommandOutcome& outcome, const std::vector<TFormButton>& captions);

  TMainFormView& view_;
  TReport report_;
  TFunctionSelection selection_;
  const std::vector<std::string> arguments_;
  TEngineOperations engine_;
  TWindowOptions options_;
  TLastRunResults lastRun_;
  std::string settingsFileName_;
  std::string settingsMessage_;
  std::string validationLogName_;
  std::string benchmarkLogName_;
  std::string resultsFileName_;
  std::vector<std::string> runLogLines_;
  std::vector<std::string> linesAfterLastBlock_;

  TUserInterfaceTasks tasks_;
  TWorkerEngineForm engineForm_;
  TProgressState progress_;
  TCommandProgress::TClock::time_point commandStarted_{};
  std::atomic<bool> stop_{false};
  // User-interface thread only.
  bool running_ = false;
  bool showingProgress_ = false;
  std::string statusBeforeCommand_;
  std::function<void(const TCommandOutcome&)> onEnd_;
  std::thread worker_;
};
