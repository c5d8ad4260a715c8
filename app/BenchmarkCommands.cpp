#include "app/BenchmarkCommands.h"

#include "app/MainFormController.h"
#include "app/RunLog.h"
#include "benchmark/BenchmarkLine.h"
#include "validation/FaultGuard.h"

namespace {

constexpr int kBenchTestPasses = 3;

void ClearValidationLines(TReport& report) {
  if (ReportHoldsValidationLines(report.Lines)) report.Clear();
}

void SortIfSeveralLines(TReport& report) {
  if (report.Count() > 1) SortReportByTotal(report);
}

}  // namespace

void BenchmarkSelectedFunction(TMainFormController& form) {
  TReport& report = form.Report();
  const std::string name = form.FunctionSelection().SelectedText();
  try {
    const char digit = PlacementDigit();
    report.Repaint();
    double figures[3] = {};
    TEngineOperations& engine = form.Engine();
    // A processor fault inside a candidate fails its benchmark like any other error.
    RunWithFaultGuard([&engine, &figures] {
      figures[0] = engine.SubBench1();
      figures[1] = engine.SubBench2();
      figures[2] = engine.SubBench3();
    });
    report.Add(FormatBenchmarkLine(name, digit, figures[0], figures[1], figures[2]));
    report.Repaint();
  } catch (...) {
    report.Add(FormatBenchmarkFailureLine(name));
  }
}

bool ReportHoldsValidationLines(const std::vector<std::string>& lines) {
  for (const std::string& line : lines) {
    if (line.find("Passed") != std::string::npos || line.find("Failed") != std::string::npos)
      return true;
  }
  return false;
}

void BenchmarkButtonClick(TMainFormController& form) {
  TReport& report = form.Report();
  TRunningCaption caption(form.View(), TFormButton::Benchmark);
  ClearValidationLines(report);
  BenchmarkSelectedFunction(form);
  SortIfSeveralLines(report);
  ComputeSpread(report);
  ComputeAlignSpread(report);
  caption.Finish();
}

void BenchmarkAllButtonClick(TMainFormController& form, bool hasSender) {
  TReport& report = form.Report();
  TFunctionSelection& selection = form.FunctionSelection();
  TRunningCaption caption(form.View(), TFormButton::BenchmarkAll);
  ClearValidationLines(report);
  report.Repaint();
  for (int entry = 0; entry < selection.Count(); ++entry) {
    selection.SetItemIndex(entry);
    BenchmarkSelectedFunction(form);
    ComputeSpread(report);
    ComputeAlignSpread(report);
    SortIfSeveralLines(report);
    report.Show();
    form.View().ScrollReportToTop();
  }
  caption.Finish();
  if (hasSender) form.AppendRunLog(form.BenchmarkLogName(), BenchmarkLogHeader);
}

void BenchTestButtonClick(TMainFormController& form) {
  TRunningCaption caption(form.View(), TFormButton::BenchTest);
  form.Report().Repaint();
  for (int pass = 0; pass < kBenchTestPasses; ++pass) BenchmarkAllButtonClick(form, false);
  caption.Finish();
}
