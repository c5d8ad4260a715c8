/*
 * Runs validation of one candidate or of a whole list and turns the engine's callbacks into report
 * lines, stored results and progress. A command first fills a TValidationRun on the user-interface
 * thread, then resets the progress and calls the engine with a TReportingListener that refers to
 * that same run. Verdicts come back twice: through the listener while the engine works, and as the
 * returned vector, whose size tells a finished run from a stopped one. Window and report access
 * goes through OnUserInterface, and an error raised there is held until the engine has returned.
 */
#include "app/ValidationCommands.h"

#include <algorithm>
#include <exception>
#include <string>
#include <vector>

#include "progress/EngineProgress.h"
#include "results/EngineResults.h"
#include "results/RunLog.h"
#include "validation/ValidationTests.h"

namespace {

// The entries of one run, with what their lines show.
struct TValidationRun {
  // Entries and Digits run in parallel: the engine's entry index is used for both, so they must
  // grow together, through Add.
  std::vector<TFunctionEntry> Entries;
  std::vector<char> Digits;
  TValidationSettings Settings;

  void Add(std::string name, TStrToInt32Function func) {
    Digits.push_back(PlacementDigit(func));
    Entries.push_back({std::move(name), func});
  }
};

// Reads the check boxes from the view, so it has to be called inside a user-interface task, as
// both commands do.
TValidationSettings SettingsOf(TMainFormController& form, TThreadPriority priority) {
  const TWindowOptions& options = form.Options();
  TValidationSettings settings;
  settings.FasterValidation = form.View().FasterValidationChecked();
  settings.ShowErrorDialog = form.View().ShowErrorDialogChecked();
  settings.ExtendedValidation = options.ExtendedValidation;
  settings.Jobs = options.ValidationJobs;
  settings.Calls.TimeoutSeconds = options.CallTimeoutSeconds;
  settings.WorkerPriority = priority;
  return settings;
}

// The engine's listener: each verdict becomes its line in the report, failure reports show their
// box, the progress goes to the command's progress. An error of the window does not go back into
// the engine's threads; the command raises it when the engine has returned.
class TReportingListener : public TValidationListener {
 public:
  // Keeps references only; the form, the run and the entries must outlive the engine call, and the
  // entries must not change during it.
  TReportingListener(TMainFormController& form, TCommandRun& run, const TValidationRun& entries)
      : form_(form), run_(run), entries_(entries) {}

  void ShowFailureReport(const std::string& caption, const std::string& message) override {
    OnUserInterface([&] { form_.View().ShowMessageBox(caption, message); });
  }

  void EntryValidated(std::size_t index, const TValidationVerdict& verdict) override {
    run_.Progress().Update([&](TCommandProgress& progress) {
      ApplyValidationVerdict(progress, index, entries_.Entries.size());
    });
    // The task captures locals by reference, which relies on the call not returning before the
    // task has run.
    OnUserInterface([&] {
      TReport& report = form_.Report();
      const std::string& name = entries_.Entries[index].Name;
      report.Add(FormatValidationLine(name, entries_.Digits[index], verdict.Passed));
      form_.LastRun().Validations.push_back({name, entries_.Digits[index], verdict.Passed,
                                             verdict.FailingTest, verdict.Detail,
                                             RegisteredAddress(name), LibraryOf(name)});
      report.Repaint();
    });
  }

  void Progress(const TValidationProgress& told) override {
    // An index past the last entry has no name to show, so such a report is dropped before the
    // lookup.
    if (told.Entry >= entries_.Entries.size()) return;
    const std::string& name = entries_.Entries[told.Entry].Name;
    run_.Progress().Update(
        [&](TCommandProgress& progress) { ApplyValidationProgress(progress, told, name); });
  }

  void RaiseWindowError() const {
    if (windowError_) std::rethrow_exception(windowError_);
  }

 private:
  void OnUserInterface(const std::function<void()>& task) {
    // After the first window error later tasks are skipped, so that error is the one raised at the
    // end; the progress updates do not pass through here and go on.
    if (windowError_) return;
    try {
      run_.OnUserInterface(task);
    } catch (...) {
      windowError_ = std::current_exception();
    }
  }

  TMainFormController& form_;
  TCommandRun& run_;
  const TValidationRun& entries_;
  std::exception_ptr windowError_;
};

// The command's results start empty, in the mode it runs.
void StartResults(TMainFormController& form, const TValidationSettings& settings) {
  TLastRunResults& results = form.LastRun();
  results.Start(TLastRunResults::TKind::Validation);
  results.Validation.FasterValidation = settings.FasterValidation;
  results.Validation.ExtendedValidation = settings.ExtendedValidation;
}

void StartProgress(TCommandRun& run, const TValidationRun& entries) {
  // Takes the entry count, so the entries must have been added before this call.
  run.Progress().Reset(ValidationCommandProgress(entries.Entries.size()));
}

// `isolated`: each entry in a child process of its own.
std::vector<TValidationVerdict> Validate(TMainFormController& form, TCommandRun& run,
                                         const TValidationRun& entries,
                                         TReportingListener& listener, bool isolated = false) {
  const TEngineOperations::TValidate& validate =
      isolated ? form.Engine().ValidateEntriesIsolated : form.Engine().ValidateEntries;
  std::vector<TValidationVerdict> verdicts =
      validate(entries.Entries, entries.Settings, listener, &run.StopFlag());
  // Comes before the return so that a run whose window failed ends in its error and not in a list
  // of verdicts.
  listener.RaiseWindowError();
  return verdicts;
}

TCommandEnd ValidateOne(TMainFormController& form, TCommandRun& run) {
  TValidationRun entries;
  run.ShowRunningCaption(TFormButton::Validate);
  run.OnUserInterface([&] {
    entries.Add(form.FunctionSelection().SelectedText(), StrToInt32Function);
    entries.Settings = SettingsOf(form, TThreadPriority::Lowest);
    StartResults(form, entries.Settings);
  });
  StartProgress(run, entries);
  TReportingListener listener(form, run, entries);
  bool validated = true;
  try {
    // An empty result means the run was stopped before the single entry had a verdict. If the call
    // throws, the assignment does not happen and validated stays true, so a failed run still ends
    // as completed.
    validated = !Validate(form, run, entries, listener).empty();
  } catch (const TUserInterfaceTasks::TClosed&) {
    // Must be caught ahead of the general handler, which would take the closing of the window for
    // a failure of the candidate and call into the window again.
    throw;
  } catch (...) {
    // Any failure of the run is the candidate's verdict, without a message.
    run.OnUserInterface([&] {
      form.Report().Add(FormatValidationLine(entries.Entries[0].Name, entries.Digits[0], false));
      form.LastRun().Validations.push_back({entries.Entries[0].Name, entries.Digits[0], false, 0,
                                            "", RegisteredAddress(entries.Entries[0].Name),
                                            LibraryOf(entries.Entries[0].Name)});
    });
  }
  if (!validated) return TCommandEnd::Stopped;
  run.OnUserInterface([&] {
    form.CompleteProgress();
    form.View().SetStatusText("Validate Completed");
  });
  run.FinishCaption(TFormButton::Validate);
  return TCommandEnd::Completed;
}

TCommandEnd ValidateAll(TMainFormController& form, TCommandRun& run) {
  TMainFormView& view = form.View();
  TFunctionSelection& selection = form.FunctionSelection();
  TValidationRun entries;
  TStrToInt32Function current = nullptr;
  bool isolated = false;
  // Not restored when the priority is refused: the button then keeps "Running".
  run.OnUserInterface([&] {
    view.SetButtonCaption(TFormButton::ValidateAll, std::string(RunningCaption));
    // Saved before the engine starts, because validating changes this global.
    current = StrToInt32Function;
    // Faster Validation validates only the first placement copy of each candidate.
    const bool firstCopiesOnly = view.FasterValidationChecked();
    for (int entry = 0; entry < selection.Count(); ++entry) {
      const std::string& name = selection.Item(entry);
      // With the names "Xa", "Xb" and "Ya" the run holds "Xa" as 0 and "Ya" as 1, so a verdict's
      // index counts within the run and not within the selection. The empty test comes first
      // because back() needs at least one character.
      if (firstCopiesOnly && (name.empty() || name.back() != 'a')) continue;
      // Looked up by position: the selection must list the registered functions in their order.
      // at() throws if the selection is the longer one.
      entries.Add(name, RegisteredFunctions.at(static_cast<std::size_t>(entry)).Func);
    }
    entries.Settings = SettingsOf(form, TThreadPriority::Idle);
    StartResults(form, entries.Settings);
    isolated = form.Options().IsolatedValidation;
  });
  StartProgress(run, entries);
  TReportingListener listener(form, run, entries);
  const std::vector<TValidationVerdict> verdicts = Validate(form, run, entries, listener, isolated);
  // With 12 entries, 7 verdicts mean a stopped run and 12 a finished one; with no entries 0 < 0 is
  // false, so an empty run counts as completed.
  const bool stopped = verdicts.size() < entries.Entries.size();

  run.OnUserInterface([&] {
    // The engine made each entry current in turn; the selection decides the current one again.
    StrToInt32Function = current;
    view.SetButtonCaption(TFormButton::ValidateAll,
                          std::string(DesignedButtonCaption(TFormButton::ValidateAll)));
    // The function and the caption are put back above this line, so a stopped run gets them too.
    if (stopped) return;
    selection.SetItemIndex(selection.Count() - 1);
    form.CompleteProgress();
    view.SetStatusText("Validate All Completed");
  });
  if (stopped) return TCommandEnd::Stopped;
  run.OnUserInterface([&] { form.AppendRunLog(form.ValidationLogName(), ValidationLogHeader); });
  return TCommandEnd::Completed;
}

}  // namespace

TCommandBody ValidateCommand(TMainFormController& form) {
  // The body holds a reference to the form, which must still exist when the command runs.
  return [&form](TCommandRun& run) { return ValidateOne(form, run); };
}

TCommandBody ValidateAllCommand(TMainFormController& form) {
  return [&form](TCommandRun& run) { return ValidateAll(form, run); };
}
