#include "app/ValidationCommands.h"

#include "app/MainFormController.h"
#include "app/RunLog.h"
#include "validation/FaultGuard.h"
#include "validation/ValidationTests.h"

namespace {

void ShowCaption(TMainFormController& form, TFormButton button, std::string_view caption) {
  form.View().SetButtonCaption(button, std::string(caption));
}

void LowerThreadPriority(TMainFormController& form, TThreadPriority priority) {
  if (!form.Engine().SetThreadPriority(priority)) RaiseThreadPriorityFailed(priority);
}

// The driver's verdict; a processor fault inside it raises like any other failure.
bool ValidateGuarded(TMainFormController& form) {
  bool passed = false;
  RunWithFaultGuard([&form, &passed] { passed = form.Engine().ValidateSelectedFunction(); });
  return passed;
}

std::string ProgressText(int entry, int count, const std::string& name) {
  return "Validating " + std::to_string(entry + 1) + " of " + std::to_string(count) + ": " + name;
}

}  // namespace

void ValidateButtonClick(TMainFormController& form) {
  TFunctionSelection& selection = form.FunctionSelection();
  try {
    LowerThreadPriority(form, TThreadPriority::Lowest);
    ShowCaption(form, TFormButton::Validate, RunningCaption);
    const std::string name = selection.SelectedText();
    const char digit = PlacementDigit();
    form.Report().Add(FormatValidationLine(name, digit, ValidateGuarded(form)));
    form.Report().Repaint();
  } catch (...) {
    // Any failure of the run is the candidate's verdict, without a message.
    form.Report().Add(FormatValidationLine(selection.SelectedText(), PlacementDigit(), false));
  }
  form.View().SetStatusText("Validate Completed");
  ShowCaption(form, TFormButton::Validate, DesignedButtonCaption(TFormButton::Validate));
}

void ValidateAllButtonClick(TMainFormController& form) {
  TFunctionSelection& selection = form.FunctionSelection();
  TReport& report = form.Report();
  ShowCaption(form, TFormButton::ValidateAll, RunningCaption);
  LowerThreadPriority(form, TThreadPriority::Idle);
  for (int entry = 0; entry < selection.Count(); ++entry) {
    selection.SetItemIndex(entry);
    const std::string name = selection.SelectedText();
    // Faster Validation validates only the first placement copy of each candidate.
    if (form.View().FasterValidationChecked() && (name.empty() || name.back() != 'a')) continue;
    const char digit = PlacementDigit();
    form.View().SetStatusText(ProgressText(entry, selection.Count(), name));
    report.Repaint();
    try {
      report.Add(FormatValidationLine(name, digit, ValidateGuarded(form)));
      report.Repaint();
    } catch (...) {
      report.Add(FormatValidationLine(name, digit, false));
    }
  }
  form.View().SetStatusText("Validate All Completed");
  ShowCaption(form, TFormButton::ValidateAll, DesignedButtonCaption(TFormButton::ValidateAll));
  form.AppendRunLog(form.ValidationLogName(), ValidationLogHeader);
}
