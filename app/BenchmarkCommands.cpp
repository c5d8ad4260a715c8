#include "app/BenchmarkCommands.h"

#include <array>
#include <optional>

#include "app/RunLog.h"
#include "benchmark/BenchmarkLine.h"
#include "validation/FaultGuard.h"

namespace {

constexpr int kBenchTestPasses = 3;
constexpr int kSubBenchmarkCount = 3;
constexpr const char* kSubBenchmarkNames[kSubBenchmarkCount] = {"SubBench1", "SubBench2",
                                                                "SubBench3"};
constexpr const char* kActivity = "Benchmarking";

void ClearValidationLines(TReport& report) {
  if (ReportHoldsValidationLines(report.Lines)) report.Clear();
}

void SortIfSeveralLines(TReport& report) {
  if (report.Count() > 1) SortReportByTotal(report);
}

// The progress at 100 % and, in place of its text, the command's last status text.
void Complete(TMainFormController& form, const char* status) {
  form.CompleteProgress();
  form.View().SetStatusText(status);
}

// The progress of a benchmark command: each sub-benchmark of each entry of each pass is one step.
void StartProgress(TCommandRun& run, int entryCount, int passCount) {
  TCommandProgress progress;
  progress.Activity = kActivity;
  progress.PassCount = passCount > 1 ? passCount : 0;
  progress.EntryCount = static_cast<std::size_t>(entryCount);
  const int steps = entryCount * kSubBenchmarkCount * passCount;
  progress.StepShare = steps > 0 ? 1.0 / steps : 0;
  run.Progress().Reset(progress);
}

// Where a benchmark of one candidate is, for the progress.
struct TBenchmarkStep {
  int Pass = 0;   // from 0
  int Entry = 0;  // from 0, -1 for the current candidate alone
  int SubBenchmark = 0;
};

void ShowStep(TCommandRun& run, const TBenchmarkStep& step, const std::string& name) {
  run.Progress().Update([&](TCommandProgress& progress) {
    const std::size_t entry = step.Entry < 0 ? 0 : static_cast<std::size_t>(step.Entry);
    progress.Pass = progress.PassCount > 0 ? step.Pass + 1 : 0;
    progress.Entry = entry + 1;
    progress.EntryName = name;
    progress.Step = kSubBenchmarkNames[step.SubBenchmark];
    const std::size_t stepsBefore =
        (static_cast<std::size_t>(step.Pass) * progress.EntryCount + entry) * kSubBenchmarkCount +
        static_cast<std::size_t>(step.SubBenchmark);
    progress.RunFraction = progress.StepShare * static_cast<double>(stepsBefore);
    progress.StepStarted = TCommandProgress::TClock::now();
  });
}

// The three figures of the current candidate, timed on this thread; none when anything raised or
// faulted. Stop is honoured between the sub-benchmarks (nullopt in `figures` and true returned).
bool TimeSubBenchmarks(TMainFormController& form, TCommandRun& run, TBenchmarkStep step,
                       const std::string& name,
                       std::optional<std::array<double, kSubBenchmarkCount>>& figures) {
  TEngineOperations& engine = form.Engine();
  const std::function<double()>* const subBenchmarks[kSubBenchmarkCount] = {
      &engine.SubBench1, &engine.SubBench2, &engine.SubBench3};
  std::array<double, kSubBenchmarkCount> measured{};
  figures.reset();
  for (int k = 0; k < kSubBenchmarkCount; ++k) {
    if (run.StopRequested()) return true;
    step.SubBenchmark = k;
    ShowStep(run, step, name);
    try {
      // A processor fault inside a candidate fails its benchmark like any other error.
      RunWithFaultGuard([&measured, k, subBenchmarks] { measured[k] = (*subBenchmarks[k])(); });
    } catch (...) {
      return false;
    }
  }
  figures = measured;
  return false;
}

// BenchmarkSelectedFunction: times the current candidate and adds its benchmark line, or its
// failure line when anything goes wrong. False when stopped before its line.
bool BenchmarkSelectedFunction(TMainFormController& form, TCommandRun& run, TBenchmarkStep step) {
  TReport& report = form.Report();
  std::string name;
  char digit = '0';
  run.OnUserInterface([&] {
    name = form.FunctionSelection().SelectedText();
    digit = PlacementDigit();
    report.Repaint();
  });
  std::optional<std::array<double, kSubBenchmarkCount>> figures;
  if (TimeSubBenchmarks(form, run, step, name, figures)) return false;
  run.OnUserInterface([&] {
    if (!figures) {
      report.Add(FormatBenchmarkFailureLine(name));
      return;
    }
    report.Add(FormatBenchmarkLine(name, digit, (*figures)[0], (*figures)[1], (*figures)[2]));
    report.Repaint();
  });
  return true;
}

TCommandEnd Benchmark(TMainFormController& form, TCommandRun& run) {
  TReport& report = form.Report();
  run.ShowRunningCaption(TFormButton::Benchmark);
  StartProgress(run, 1, 1);
  run.OnUserInterface([&] { ClearValidationLines(report); });
  if (!BenchmarkSelectedFunction(form, run, TBenchmarkStep{0, -1, 0})) return TCommandEnd::Stopped;
  run.OnUserInterface([&] {
    SortIfSeveralLines(report);
    ComputeSpread(report);
    ComputeAlignSpread(report);
    Complete(form, "Benchmark Completed");
  });
  run.FinishCaption(TFormButton::Benchmark);
  return TCommandEnd::Completed;
}

// One pass of Benchmark All; Stopped as soon as Stop is seen.
TCommandEnd BenchmarkAllPass(TMainFormController& form, TCommandRun& run, int pass) {
  TReport& report = form.Report();
  TFunctionSelection& selection = form.FunctionSelection();
  run.ShowRunningCaption(TFormButton::BenchmarkAll);
  int count = 0;
  run.OnUserInterface([&] {
    ClearValidationLines(report);
    report.Repaint();
    count = selection.Count();
  });
  for (int entry = 0; entry < count; ++entry) {
    if (run.StopRequested()) return TCommandEnd::Stopped;
    run.OnUserInterface([&] { selection.SetItemIndex(entry); });
    if (!BenchmarkSelectedFunction(form, run, TBenchmarkStep{pass, entry, 0}))
      return TCommandEnd::Stopped;
    run.OnUserInterface([&] {
      ComputeSpread(report);
      ComputeAlignSpread(report);
      SortIfSeveralLines(report);
      report.Show();
      form.View().ScrollReportToTop();
    });
  }
  run.FinishCaption(TFormButton::BenchmarkAll);
  return TCommandEnd::Completed;
}

TCommandEnd BenchmarkAll(TMainFormController& form, TCommandRun& run, bool hasSender) {
  int count = 0;
  run.OnUserInterface([&] { count = form.FunctionSelection().Count(); });
  StartProgress(run, count, 1);
  if (BenchmarkAllPass(form, run, 0) == TCommandEnd::Stopped) return TCommandEnd::Stopped;
  run.OnUserInterface([&] { Complete(form, "Benchmark All Completed"); });
  if (hasSender) {
    run.OnUserInterface([&] { form.AppendRunLog(form.BenchmarkLogName(), BenchmarkLogHeader); });
  }
  return TCommandEnd::Completed;
}

TCommandEnd BenchTest(TMainFormController& form, TCommandRun& run) {
  run.ShowRunningCaption(TFormButton::BenchTest);
  int count = 0;
  run.OnUserInterface([&] {
    form.Report().Repaint();
    count = form.FunctionSelection().Count();
  });
  StartProgress(run, count, kBenchTestPasses);
  for (int pass = 0; pass < kBenchTestPasses; ++pass) {
    if (BenchmarkAllPass(form, run, pass) == TCommandEnd::Stopped) return TCommandEnd::Stopped;
  }
  run.OnUserInterface([&] { Complete(form, "Bench Test Completed"); });
  run.FinishCaption(TFormButton::BenchTest);
  return TCommandEnd::Completed;
}

}  // namespace

bool ReportHoldsValidationLines(const std::vector<std::string>& lines) {
  for (const std::string& line : lines) {
    if (line.find("Passed") != std::string::npos || line.find("Failed") != std::string::npos)
      return true;
  }
  return false;
}

TCommandBody BenchmarkCommand(TMainFormController& form) {
  return [&form](TCommandRun& run) { return Benchmark(form, run); };
}

TCommandBody BenchmarkAllCommand(TMainFormController& form, bool hasSender) {
  return [&form, hasSender](TCommandRun& run) { return BenchmarkAll(form, run, hasSender); };
}

TCommandBody BenchTestCommand(TMainFormController& form) {
  return [&form](TCommandRun& run) { return BenchTest(form, run); };
}
