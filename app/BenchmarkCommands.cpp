#include "app/BenchmarkCommands.h"

#include <pthread.h>
#include <sched.h>

#include <optional>
#include <span>

#include "benchmark/BenchmarkLine.h"
#include "progress/EngineProgress.h"
#include "results/EngineResults.h"
#include "results/RunLog.h"

namespace {

constexpr int kBenchTestPasses = 3;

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

// The benchmark settings of a command, taken from the window when it starts.
TBenchmarkSettings SettingsOf(const TMainFormController& form) {
  const TWindowOptions& options = form.Options();
  TBenchmarkSettings settings;
  settings.Mode = options.PreciseBenchmark     ? TBenchmarkMode::Precise
                  : options.UnpredictableInput ? TBenchmarkMode::Unpredictable
                                               : TBenchmarkMode::Specified;
  settings.Relative = options.PreciseBenchmark && options.RelativeFigures;
  for (const TFunctionEntry& entry : RegisteredFunctions) {
    if (entry.Name == options.Baseline) settings.Baseline = entry;
  }
  if (settings.Relative && options.UntilPercent > 0) {
    settings.UntilPercent = options.UntilPercent;
    settings.MaxSeconds = options.MaxTimeSeconds;
  }
  settings.CheckCalls.TimeoutSeconds = options.CallTimeoutSeconds;
  return settings;
}

// One benchmark command: its settings, its progress, and what its engine runs measured of the
// machine, so that the command's noise verdict covers all of them.
class TBenchmarkCommand {
 public:
  TBenchmarkCommand(TMainFormController& form, TCommandRun& run, int passCount)
      : form_(form), run_(run), passCount_(passCount) {
    run.OnUserInterface([&] {
      settings_ = SettingsOf(form);
      settings_.DecimalSeparator = form.Report().DecimalSeparator;
      entryCount_ = form.FunctionSelection().Count();
      form.View().ShowBenchmarkNotes({});
      form.LastRun().Start(TLastRunResults::TKind::Benchmark);
      form.LastRun().Benchmark.Precise = Precise();
      form.LastRun().Benchmark.Unpredictable = settings_.Mode == TBenchmarkMode::Unpredictable;
      form.LastRun().Benchmark.Relative = settings_.Relative;
      if (settings_.Relative) form.LastRun().Benchmark.Baseline = settings_.Baseline.Name;
    });
  }

  TMainFormController& Form() { return form_; }
  TCommandRun& Run() { return run_; }
  bool Precise() const { return settings_.Mode == TBenchmarkMode::Precise; }
  int EntryCount() const { return entryCount_; }

  // The progress of `entryCount` entries in each pass.
  void StartProgress(int entryCount) {
    entryCount_ = entryCount;
    run_.Progress().Reset(
        BenchmarkCommandProgress(passCount_, static_cast<std::size_t>(entryCount), Precise()));
  }

  // `entries` through the engine on this thread; its run's calibration joins the command's.
  // `entry`: where the first of them stands in the pass, for the progress.
  TBenchmarkRunResult Benchmark(std::span<const TFunctionEntry> entries, int pass, int entry);

  // The verdict over every engine run of the command; unmeasured when nothing was timed.
  TNoiseVerdict Noise() const {
    if (samples_.Calibration.empty()) return UnmeasuredNoise();
    const double percent = Precise() ? PreciseModeNoise(samples_, settings_.Schedule.Blocks * runs_,
                                                        settings_.Schedule.Quantile)
                                     : SpecifiedModeNoise(samples_);
    return Precise() ? PreciseNoiseVerdictOf(percent, seconds_, settings_.DecimalSeparator)
                     : NoiseVerdictOf(percent, seconds_, settings_.DecimalSeparator);
  }

  // Shows the command's notes: its noise verdict, the failures and the relative lines gathered.
  void ShowNotes() {
    TBenchmarkNotes notes{Noise(), failures_, relativeLines_};
    if (settings_.Relative) notes.Baseline = settings_.Baseline.Name;
    notes.Verdicts = verdicts_;
    notes.EndTexts = endTexts_;
    run_.OnUserInterface([&] {
      form_.View().ShowBenchmarkNotes(notes);
      form_.LastRun().Benchmark.Noise = NoiseFields(notes.Noise);
      form_.LastRun().Benchmark.Rounds = rounds_;
      form_.LastRun().Benchmark.EndedBy = RunEndKey(end_);
    });
  }
  // Keeps what the report's line of `result` does not say.
  void NoteResult(const std::string& name, const TBenchmarkResult& result) {
    if (!result.Benchmarked && !result.FailureReason.empty())
      failures_.push_back(name + ": " + result.FailureReason);
    if (!result.RelativeLine.empty()) relativeLines_.push_back(result.RelativeLine);
    const std::string verdict = BaselineVerdict(result);
    if (!verdict.empty()) verdicts_.push_back(name + ": " + verdict);
  }

 private:
  TMainFormController& form_;
  TCommandRun& run_;
  const int passCount_;
  int entryCount_ = 0;
  TBenchmarkSettings settings_;
  TNoiseSamples samples_;
  double seconds_ = 0;
  int runs_ = 0;
  std::vector<std::string> failures_;
  std::vector<std::string> relativeLines_;
  std::vector<std::string> verdicts_;
  std::vector<std::string> endTexts_;
  // The last engine run's rounds and what ended it.
  int rounds_ = 0;
  TRunEnd end_ = TRunEnd::Rounds;
};

// Keeps the user-interface thread off the processor that the engine holds its timed loops on,
// for as long as it lives, so that the window's painting never shares that processor's time.
class TUserInterfaceOffProcessor {
 public:
  explicit TUserInterfaceOffProcessor(TCommandRun& run) : run_(run) {}
  ~TUserInterfaceOffProcessor() {
    if (!moved_) return;
    try {
      run_.OnUserInterface([this] { pthread_setaffinity_np(thread_, sizeof before_, &before_); });
    } catch (...) {
      // The window has closed; its thread's affinity no longer matters.
    }
  }
  TUserInterfaceOffProcessor(const TUserInterfaceOffProcessor&) = delete;
  TUserInterfaceOffProcessor& operator=(const TUserInterfaceOffProcessor&) = delete;

  void Leave(int processor) {
    if (processor < 0 || processor >= CPU_SETSIZE || moved_) return;
    run_.OnUserInterface([this, processor] {
      thread_ = pthread_self();
      if (pthread_getaffinity_np(thread_, sizeof before_, &before_) != 0) return;
      cpu_set_t others = before_;
      CPU_CLR(processor, &others);
      // A thread allowed on that processor alone stays where it is.
      if (CPU_COUNT(&others) == 0) return;
      moved_ = pthread_setaffinity_np(thread_, sizeof others, &others) == 0;
    });
  }

 private:
  TCommandRun& run_;
  pthread_t thread_{};
  cpu_set_t before_{};
  bool moved_ = false;
};

// The engine's progress in the command's progress display. Called between timed loops on the
// command's thread: it only writes the progress state, which the window's timer reads.
class TProgressListener : public TBenchmarkListener {
 public:
  TProgressListener(TBenchmarkCommand& command, std::span<const TFunctionEntry> entries, int pass,
                    int entry)
      : command_(command),
        entries_(entries),
        pass_(pass),
        entry_(entry),
        offProcessor_(command.Run()) {}

  void RunStarting(int processor) override { offProcessor_.Leave(processor); }

  void Progress(const TBenchmarkProgress& told) override {
    const std::string name = told.Entry < entries_.size() ? entries_[told.Entry].Name : "";
    const TBenchmarkRunPlace place = {pass_, static_cast<std::size_t>(entry_), command_.Precise()};
    command_.Run().Progress().Update(
        [&](TCommandProgress& progress) { ApplyBenchmarkProgress(progress, told, name, place); });
  }

 private:
  TBenchmarkCommand& command_;
  const std::span<const TFunctionEntry> entries_;
  const int pass_;
  const int entry_;
  TUserInterfaceOffProcessor offProcessor_;
};

TBenchmarkRunResult TBenchmarkCommand::Benchmark(std::span<const TFunctionEntry> entries, int pass,
                                                 int entry) {
  TProgressListener listener(*this, entries, pass, entry);
  TBenchmarkRunResult result =
      form_.Engine().BenchmarkEntries(entries, settings_, listener, &run_.StopFlag());
  samples_.Append(result.NoiseSamples);
  seconds_ += result.Seconds;
  ++runs_;
  rounds_ = result.Rounds;
  end_ = result.End;
  if (!result.EndText.empty()) endTexts_.push_back(result.EndText);
  return result;
}

// Adds an entry's line (and its record of the command's results); a benchmarked entry also shows
// the last value it returned.
void AddResultLine(TMainFormController& form, const std::string& name,
                   const TBenchmarkResult& result) {
  TReport& report = form.Report();
  report.Add(result.Line);
  TLastRunResults& results = form.LastRun();
  results.Benchmarks.push_back(BenchmarkResultFields(name, result, results.Benchmark.Precise));
  if (!result.Benchmarked) return;
  form.View().SetResultEditText(std::to_string(result.LastValues[SubBenchmarkCount - 1]));
  report.Repaint();
}

// BenchmarkSelectedFunction: times the current candidate (the specified mode) and adds its
// benchmark line, or its failure line when anything goes wrong. False when stopped before its
// line.
bool BenchmarkSelectedFunction(TBenchmarkCommand& command, int pass, int entry) {
  TMainFormController& form = command.Form();
  TCommandRun& run = command.Run();
  TFunctionEntry current;
  run.OnUserInterface([&] {
    current = {form.FunctionSelection().SelectedText(), StrToInt32Function};
    form.Report().Repaint();
  });
  std::optional<TBenchmarkResult> result;
  try {
    TBenchmarkRunResult measured = command.Benchmark({&current, 1}, pass, entry);
    if (measured.Results.empty()) return false;
    result = std::move(measured.Results.front());
  } catch (...) {
    // A timer that cannot be read fails the entry like anything else that goes wrong.
    result = TBenchmarkResult{};
    result->PlacementDigit = PlacementDigit(current.Func);
    result->Line = FormatBenchmarkFailureLine(current.Name);
  }
  command.NoteResult(current.Name, *result);
  run.OnUserInterface([&] { AddResultLine(form, current.Name, *result); });
  return true;
}

// The analysis after each entry of Benchmark All.
void AnalyseAfterEntry(TMainFormController& form) {
  TReport& report = form.Report();
  ComputeSpread(report);
  ComputeAlignSpread(report);
  SortIfSeveralLines(report);
  report.Show();
  form.View().ScrollReportToTop();
}

// The entries of the selection list, each with its function.
std::vector<TFunctionEntry> SelectionEntries(TFunctionSelection& selection) {
  std::vector<TFunctionEntry> entries;
  for (int entry = 0; entry < selection.Count(); ++entry) {
    entries.push_back({selection.Item(entry), RegisteredFunctions.at(entry).Func});
  }
  return entries;
}

// A precise pass over `entries`, measured together; then each entry's result, in order, goes to
// `showResult` on the user-interface thread.
TCommandEnd PrecisePass(
    TBenchmarkCommand& command, std::span<const TFunctionEntry> entries, int pass,
    const std::function<void(std::size_t index, const TBenchmarkResult&)>& showResult) {
  TBenchmarkRunResult measured;
  try {
    measured = command.Benchmark(entries, pass, 0);
  } catch (...) {
    for (const TFunctionEntry& entry : entries) {
      measured.Results.push_back({});
      measured.Results.back().Line = FormatBenchmarkFailureLine(entry.Name);
    }
  }
  if (measured.Stopped || measured.Results.size() < entries.size()) return TCommandEnd::Stopped;
  for (std::size_t index = 0; index < entries.size(); ++index) {
    const TBenchmarkResult& result = measured.Results[index];
    command.NoteResult(entries[index].Name, result);
    command.Run().OnUserInterface([&] { showResult(index, result); });
  }
  return TCommandEnd::Completed;
}

TCommandEnd Benchmark(TMainFormController& form, TCommandRun& run) {
  TReport& report = form.Report();
  run.ShowRunningCaption(TFormButton::Benchmark);
  TBenchmarkCommand command(form, run, 1);
  command.StartProgress(1);
  run.OnUserInterface([&] { ClearValidationLines(report); });
  if (command.Precise()) {
    TFunctionEntry current;
    run.OnUserInterface([&] {
      current = {form.FunctionSelection().SelectedText(), StrToInt32Function};
      report.Repaint();
    });
    const auto addLine = [&](std::size_t, const TBenchmarkResult& result) {
      AddResultLine(form, current.Name, result);
    };
    if (PrecisePass(command, {&current, 1}, 0, addLine) == TCommandEnd::Stopped)
      return TCommandEnd::Stopped;
  } else if (!BenchmarkSelectedFunction(command, 0, 0)) {
    return TCommandEnd::Stopped;
  }
  run.OnUserInterface([&] {
    SortIfSeveralLines(report);
    ComputeSpread(report);
    ComputeAlignSpread(report);
  });
  command.ShowNotes();
  run.OnUserInterface([&] { Complete(form, "Benchmark Completed"); });
  run.FinishCaption(TFormButton::Benchmark);
  return TCommandEnd::Completed;
}

// One pass of Benchmark All; Stopped as soon as Stop is seen.
TCommandEnd BenchmarkAllPass(TBenchmarkCommand& command, int pass) {
  TMainFormController& form = command.Form();
  TCommandRun& run = command.Run();
  TReport& report = form.Report();
  TFunctionSelection& selection = form.FunctionSelection();
  run.ShowRunningCaption(TFormButton::BenchmarkAll);
  int count = 0;
  std::vector<TFunctionEntry> entries;
  run.OnUserInterface([&] {
    ClearValidationLines(report);
    report.Repaint();
    count = selection.Count();
    if (command.Precise()) entries = SelectionEntries(selection);
  });
  if (command.Precise()) {
    const TCommandEnd end =
        PrecisePass(command, entries, pass, [&](std::size_t index, const TBenchmarkResult& result) {
          selection.SetItemIndex(static_cast<int>(index));
          AddResultLine(form, entries[index].Name, result);
          AnalyseAfterEntry(form);
        });
    if (end == TCommandEnd::Stopped) return end;
  } else {
    for (int entry = 0; entry < count; ++entry) {
      if (run.StopRequested()) return TCommandEnd::Stopped;
      run.OnUserInterface([&] { selection.SetItemIndex(entry); });
      if (!BenchmarkSelectedFunction(command, pass, entry)) return TCommandEnd::Stopped;
      run.OnUserInterface([&] { AnalyseAfterEntry(form); });
    }
  }
  run.FinishCaption(TFormButton::BenchmarkAll);
  return TCommandEnd::Completed;
}

TCommandEnd BenchmarkAll(TMainFormController& form, TCommandRun& run, bool hasSender) {
  TBenchmarkCommand command(form, run, 1);
  command.StartProgress(command.EntryCount());
  if (BenchmarkAllPass(command, 0) == TCommandEnd::Stopped) return TCommandEnd::Stopped;
  command.ShowNotes();
  run.OnUserInterface([&] { Complete(form, "Benchmark All Completed"); });
  if (hasSender) {
    const std::vector<std::string> afterBlock = {NoiseLogLine(command.Noise())};
    run.OnUserInterface(
        [&] { form.AppendRunLog(form.BenchmarkLogName(), BenchmarkLogHeader, afterBlock); });
  }
  return TCommandEnd::Completed;
}

TCommandEnd BenchTest(TMainFormController& form, TCommandRun& run) {
  run.ShowRunningCaption(TFormButton::BenchTest);
  run.OnUserInterface([&] { form.Report().Repaint(); });
  TBenchmarkCommand command(form, run, kBenchTestPasses);
  command.StartProgress(command.EntryCount());
  for (int pass = 0; pass < kBenchTestPasses; ++pass) {
    if (BenchmarkAllPass(command, pass) == TCommandEnd::Stopped) return TCommandEnd::Stopped;
  }
  command.ShowNotes();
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
