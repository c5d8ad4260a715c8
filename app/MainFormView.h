#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "benchmark/NoiseVerdict.h"
#include "progress/CommandProgress.h"
#include "registry/EngineForm.h"

// The eleven single-line edits of the main window (ResultEdit included).
enum class TFormEdit {
  SpreadBench1,
  SpreadBench2,
  FunctionName,
  MaxSpreadBenchPercentage,
  AlignSpreadBench1,
  AlignSpreadBench2,
  AlignMaxSpreadBenchPercentage,
  AlignFunctionName1,
  AlignFunctionName2,
  AlignCheck,
  Result,
};

// Background colours the analysis gives to MaxSpreadBenchPercentageEdit and AlignCheckEdit.
enum class TEditColour { InfoBackground, Green, Yellow, Red };

// The command buttons whose captions read "Running" while their command runs.
enum class TFormButton { Validate, ValidateAll, Benchmark, BenchmarkAll, BenchTest };

inline constexpr std::string_view RunningCaption = "Running";

// The caption a command button shows while its command is not running.
inline std::string_view DesignedButtonCaption(TFormButton button) {
  switch (button) {
    case TFormButton::Validate:
      return "Validate";
    case TFormButton::ValidateAll:
      return "Validate All";
    case TFormButton::Benchmark:
      return "Benchmark";
    case TFormButton::BenchmarkAll:
      return "Benchmark All";
    case TFormButton::BenchTest:
      return "Bench Test";
  }
  return {};
}

// What a benchmark command says beside its report lines, kept out of the lines so that the
// analysis and the run log's block see only what they always saw: how noisy the machine was,
// why entries failed, and, with relative figures, each entry's figures as percent of the
// baseline's and its verdict.
struct TBenchmarkNotes {
  // Unmeasured when no benchmark command has completed since the last one started.
  TNoiseVerdict Noise;
  // "<name>: <why>" for each failure line whose reason is known, in the order they were added.
  std::vector<std::string> Failures;
  std::vector<std::string> RelativeLines;
  // With relative figures: the baseline's name, "<name>: <verdict>" for every entry compared with
  // it, and what ended each run that did not run the schedule's rounds.
  std::string Baseline = {};
  std::vector<std::string> Verdicts = {};
  std::vector<std::string> EndTexts = {};
};

// The window's caption until start-up has composed the full one.
inline constexpr std::string_view DesignedCaption = "Norvik for Quilvar Version 1.0.7";

// What the window's commands read and write of the window. The Qt window implements it; the tests
// and other front ends provide their own. The report's lines and the selection live in the
// Qt-free controller; the view only shows them.
class TMainFormView : public TEngineForm {
 public:
  // Shows the report's current lines (the report changed).
  virtual void ShowReport(const std::vector<std::string>& lines) = 0;
  // Puts the report's caret at the start and scrolls its first line to the top.
  virtual void ScrollReportToTop() = 0;

  virtual void SetEditText(TFormEdit edit, const std::string& text) = 0;
  virtual std::string EditText(TFormEdit edit) const = 0;
  virtual void SetEditColour(TFormEdit edit, TEditColour colour) = 0;

  virtual void SetButtonCaption(TFormButton button, const std::string& caption) = 0;
  virtual void SetStatusText(const std::string& text) = 0;
  virtual std::string StatusText() const = 0;
  virtual void SetCaption(const std::string& caption) = 0;

  virtual void SetFasterValidationChecked(bool checked) = 0;
  virtual void SetShowErrorDialogChecked(bool checked) = 0;

  // The notes of the last benchmark command; empty notes when a new one starts.
  virtual void ShowBenchmarkNotes(const TBenchmarkNotes& notes) = 0;

  // Paints the window now, processing no user input.
  virtual void Repaint() = 0;

  // A long command starts (true) or has ended (false). While one runs, the controls that could
  // change the selection, the report or the settings are disabled, Stop is enabled, and the
  // window calls the controller's ShowProgress a few times a second.
  virtual void SetCommandRunning(bool running) = 0;
  // The progress bar of the running or last command.
  virtual void ShowProgress(const TProgressDisplay& progress) = 0;
  // Called from any thread when tasks wait for the user-interface thread: the window then runs
  // the controller's Tasks().RunPending() on that thread, soon, from its event loop.
  virtual void WakeUserInterface() = 0;
  // The platform's standard error box for an exception that escaped a command.
  virtual void ShowErrorBox(const std::string& message) = 0;

  // Posts the command-line message to the window itself; it is handled once the event loop runs.
  virtual void PostCommandLineMessage() = 0;
  // Before an unattended run: show the window, disable it, process pending events so that it is
  // painted, enable it again. From then on no message waits for a click: error boxes and failure
  // reports go to standard error.
  virtual void PrepareForUnattendedRun() = 0;
  // An unattended run's results when they could not go where they belong; false when standard
  // output could not take them.
  virtual bool WriteStandardOutput(const std::string& text) = 0;
  // Ends the program at once with `exitCode`, without running the close handler.
  virtual void EndProgram(int exitCode) = 0;
};
