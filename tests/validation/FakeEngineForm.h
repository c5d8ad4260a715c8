#pragma once

#include <functional>
#include <string>
#include <vector>

#include "registry/EngineForm.h"

// A window stand-in: check boxes set by the test, and a record of everything shown or written.
class TFakeEngineForm : public TEngineForm {
 public:
  struct TShownMessage {
    std::string caption;
    std::string message;
    bool operator==(const TShownMessage&) const = default;
  };

  bool FasterValidationChecked() const override {
    if (onFasterValidationRead) onFasterValidationRead();
    return fasterValidation;
  }
  bool ShowErrorDialogChecked() const override { return showErrorDialog; }
  void SetResultEditText(const std::string& text) override { resultEdit = text; }
  void ShowMessageBox(const std::string& caption, const std::string& message) override {
    shown.push_back({caption, message});
  }

  bool fasterValidation = true;
  bool showErrorDialog = true;
  std::function<void()> onFasterValidationRead;
  std::string resultEdit;
  std::vector<TShownMessage> shown;
};

// Makes a fake form the engine's form for the lifetime of a test.
class TFakeEngineFormScope {
 public:
  explicit TFakeEngineFormScope(TFakeEngineForm& form) { EngineForm = &form; }
  ~TFakeEngineFormScope() { EngineForm = nullptr; }
  TFakeEngineFormScope(const TFakeEngineFormScope&) = delete;
  TFakeEngineFormScope& operator=(const TFakeEngineFormScope&) = delete;
};
