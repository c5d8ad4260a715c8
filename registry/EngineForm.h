#pragma once

#include <string>

// The few pieces of the main window that validation and the sub-benchmarks read and write:
// the check boxes, the hidden ResultEdit and the modal message box of the failure report.
// The window implements it; the command-line front end and the tests provide their own.
class TEngineForm {
 public:
  virtual ~TEngineForm() = default;
  virtual bool FasterValidationChecked() const = 0;
  virtual bool ShowErrorDialogChecked() const = 0;
  // Whether the driver runs the extended tests after the 43; on unless a form says otherwise.
  virtual bool ExtendedValidationChecked() const { return true; }
  virtual void SetResultEditText(const std::string& text) = 0;
  // Modal, one OK button; returns once the user has dismissed it. `message` may hold NULs.
  virtual void ShowMessageBox(const std::string& caption, const std::string& message) = 0;
};

// The form the engine talks to; set by the front end before any validation or benchmark runs.
extern TEngineForm* EngineForm;
