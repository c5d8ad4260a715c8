#pragma once

#include <functional>
#include <string>
#include <vector>

#include "app/MainFormView.h"
#include "app/ReportAnalysis.h"
#include "registry/FunctionRegistry.h"
#include "validation/ThreadPriority.h"

// The engine operations that the commands run: by default the real validation driver,
// sub-benchmarks and thread priority; tests put stand-ins in their place.
struct TEngineOperations {
  std::function<bool()> ValidateSelectedFunction;
  std::function<double()> SubBench1;
  std::function<double()> SubBench2;
  std::function<double()> SubBench3;
  std::function<bool(TThreadPriority)> SetThreadPriority;
};

TEngineOperations SystemEngineOperations();

// The main window's state and commands, free of any widget toolkit. The window implements
// TMainFormView and hands every event to the handler of the same name. The selection list is
// bound to FunctionSelection(): the window builds its items from it, follows its
// OnItemIndexChanged, and passes a click on item i to SetItemIndex(i).
class TMainFormController {
 public:
  // `arguments`: the command line without the program's name. Makes `view` the engine's form.
  TMainFormController(TMainFormView& view, std::vector<std::string> arguments);
  ~TMainFormController();
  TMainFormController(const TMainFormController&) = delete;
  TMainFormController& operator=(const TMainFormController&) = delete;

  // Event handlers. An exception that leaves one of these is shown through View().ShowErrorBox.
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
  // These two raise their errors to the window: a failed FormClose keeps the window open.
  void FormClose();
  void SaveReport(const std::string& fileName);

  // Empties the eleven single-line edits.
  void ClearEdits();
  // Appends one block with the header made from `headerFormat` and the whole report to `fileName`.
  void AppendRunLog(const std::string& fileName, const char* headerFormat);

  TMainFormView& View() { return view_; }
  TReport& Report() { return report_; }
  const std::vector<std::string>& ReportLines() const { return report_.Lines; }
  TFunctionSelection& FunctionSelection() { return selection_; }
  const TFunctionSelection& FunctionSelection() const { return selection_; }
  const std::vector<std::string>& Arguments() const { return arguments_; }
  TEngineOperations& Engine() { return engine_; }

  // The per-user settings file unless set otherwise before FormCreate.
  const std::string& SettingsFileName() const { return settingsFileName_; }
  void SetSettingsFileName(std::string fileName) { settingsFileName_ = std::move(fileName); }

  // Set by FormCreate; no directory.
  const std::string& ValidationLogName() const { return validationLogName_; }
  const std::string& BenchmarkLogName() const { return benchmarkLogName_; }
  const std::string& ResultsFileName() const { return resultsFileName_; }
  // The content of the run log written last.
  const std::vector<std::string>& RunLogLines() const { return runLogLines_; }

 private:
  void HandleEvent(const std::function<void()>& handler);

  TMainFormView& view_;
  TReport report_;
  TFunctionSelection selection_;
  const std::vector<std::string> arguments_;
  TEngineOperations engine_;
  std::string settingsFileName_;
  std::string validationLogName_;
  std::string benchmarkLogName_;
  std::string resultsFileName_;
  std::vector<std::string> runLogLines_;
};

// Shows "Running" on a command's button while alive. Finish() puts the designed caption back where
// the command does; when the command ends early by an exception the destructor does, so that a
// command stopped by an error does not keep showing "Running".
class TRunningCaption {
 public:
  TRunningCaption(TMainFormView& view, TFormButton button);
  ~TRunningCaption();
  TRunningCaption(const TRunningCaption&) = delete;
  TRunningCaption& operator=(const TRunningCaption&) = delete;
  void Finish();

 private:
  TMainFormView& view_;
  TFormButton button_;
  bool running_ = true;
};
