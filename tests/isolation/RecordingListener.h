#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "validation/ValidationEngine.h"

// "Passed", or "Failed in test N: detail".
inline std::string VerdictText(const TValidationVerdict& verdict) {
  if (verdict.Passed) return "Passed";
  return "Failed in test " + std::to_string(verdict.FailingTest) + ": " + verdict.Detail;
}

inline std::vector<std::string> VerdictTexts(const std::vector<TValidationVerdict>& verdicts) {
  std::vector<std::string> texts;
  for (const TValidationVerdict& verdict : verdicts) texts.push_back(VerdictText(verdict));
  return texts;
}

// Writes down every call of the engine; the hooks, when set, run after each call is written down.
class TRecordingListener : public TValidationListener {
 public:
  // Failure reports ("report CAPTION: MESSAGE") and verdicts ("entry I: VERDICT"), in order.
  std::vector<std::string> Calls;
  std::vector<TValidationProgress> ProgressCalls;
  std::function<void()> OnReport;
  std::function<void(std::size_t entry)> OnVerdict;
  std::function<void(const TValidationProgress&)> OnProgress;

  void ShowFailureReport(const std::string& caption, const std::string& message) override {
    Calls.push_back("report " + caption + ": " + message);
    if (OnReport) OnReport();
  }
  void EntryValidated(std::size_t entry, const TValidationVerdict& verdict) override {
    Calls.push_back("entry " + std::to_string(entry) + ": " + VerdictText(verdict));
    if (OnVerdict) OnVerdict(entry);
  }
  void Progress(const TValidationProgress& progress) override {
    ProgressCalls.push_back(progress);
    if (OnProgress) OnProgress(progress);
  }
};
