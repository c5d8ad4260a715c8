#include "validation/ValidationEngine.h"

#include "registry/EngineForm.h"
#include "validation/FaultGuard.h"
#include "validation/ValidationTests.h"

namespace {

// The engine's form for the length of a run: the check boxes from the settings, the failure
// report's box through the listener.
class TListenerForm : public TEngineForm {
 public:
  TListenerForm(const TValidationSettings& settings, TValidationListener& listener)
      : settings_(settings), listener_(listener) {}

  bool FasterValidationChecked() const override { return settings_.FasterValidation; }
  bool ShowErrorDialogChecked() const override { return settings_.ShowErrorDialog; }
  void SetResultEditText(const std::string&) override {}
  void ShowMessageBox(const std::string& caption, const std::string& message) override {
    listener_.ShowFailureReport(caption, message);
  }

 private:
  const TValidationSettings& settings_;
  TValidationListener& listener_;
};

class TEngineFormScope {
 public:
  explicit TEngineFormScope(TEngineForm& form) : outer_(EngineForm) { EngineForm = &form; }
  ~TEngineFormScope() { EngineForm = outer_; }
  TEngineFormScope(const TEngineFormScope&) = delete;
  TEngineFormScope& operator=(const TEngineFormScope&) = delete;

 private:
  TEngineForm* const outer_;
};

std::string ExceptionDetail(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const Exception& e) {
    return std::string(e.ClassName()) + ": " + e.Message();
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown exception";
  }
}

TValidationVerdict ValidateOne(const TFunctionEntry& entry, std::size_t index, std::size_t count,
                               TValidationListener& listener) {
  StrToInt32Function = entry.Func;
  TValidationVerdict verdict;
  int currentTest = 0;
  const TValidationObserver onTestStart = [&](int test) {
    currentTest = test;
    TValidationProgress progress;
    progress.Entry = index;
    progress.EntryCount = count;
    progress.Test = test;
    progress.RunFraction = static_cast<double>(index) / static_cast<double>(count);
    listener.Progress(progress);
  };
  try {
    RunWithFaultGuard([&] { verdict.Passed = ValidateSelectedFunction(onTestStart); });
  } catch (...) {
    verdict.Passed = false;
    verdict.Detail = ExceptionDetail(std::current_exception());
  }
  if (!verdict.Passed) verdict.FailingTest = currentTest;
  return verdict;
}

}  // namespace

std::vector<TValidationVerdict> ValidateEntries(std::span<const TFunctionEntry> entries,
                                                const TValidationSettings& settings,
                                                TValidationListener& listener,
                                                const std::atomic<bool>* stop) {
  if (settings.WorkerPriority && !SetCurrentThreadPriority(*settings.WorkerPriority)) {
    RaiseThreadPriorityFailed(*settings.WorkerPriority);
  }
  TListenerForm form(settings, listener);
  const TEngineFormScope scope(form);
  std::vector<TValidationVerdict> verdicts;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (stop != nullptr && stop->load()) break;
    verdicts.push_back(ValidateOne(entries[i], i, entries.size(), listener));
    listener.EntryValidated(i, verdicts.back());
  }
  return verdicts;
}
