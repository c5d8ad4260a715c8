/*
 * Carries out the benchmark command: parsed arguments become engine settings, the engine runs the
 * selected entries, and the results go to standard output in the chosen format. BenchmarkCommand
 * hands control to RunBenchmark, which settles the options first and then gives the engine a
 * listener. The engine calls that listener back as results and progress arrive, and the listener
 * passes them to the output and the progress display. One atomic stop flag is shared by the
 * listener, the signal handling and the engine. After the run the signal number tells a stop by
 * signal from a stop by failed output, and that decides the exit code.
 */
#include <atomic>
#include <iostream>
#include <span>
#include <string>
#include <vector>

#include "benchmark/BenchmarkEngine.h"
#include "benchmark/BenchmarkLine.h"
#include "cli/CliCommands.h"
#include "cli/CliExitCodes.h"
#include "cli/CliOutput.h"
#include "cli/CliStreams.h"
#include "progress/EngineProgress.h"
#include "registry/FunctionRegistry.h"
#include "results/EngineResults.h"
#include "supervision/StopSignals.h"
#include "supervision/SupervisedBenchmark.h"

namespace {

using TBenchmarkOutput = TResultsOutput<TBenchmarkContext, TBenchmarkResultFields>;

TBenchmarkSettings BenchmarkSettings(const TCliArguments& args) {
  TBenchmarkSettings settings;
  if (args.Has("--precise")) settings.Mode = TBenchmarkMode::Precise;
  if (args.Has("--shuffled")) {
    // Works only because --precise has already been applied to Mode above; the two modes share one
    // field, so the later option would otherwise silently replace the earlier.
    if (settings.Mode == TBenchmarkMode::Precise) {
      throw TUsageError("--shuffled and --precise cannot be combined");
    }
    settings.Mode = TBenchmarkMode::Unpredictable;
  }
  // Runs after Mode is final, so these options are refused in the standard mode and with
  // --shuffled alike.
  for (const char* option : {"--relative", "--baseline", "--until", "--max-time"}) {
    if (args.Has(option) && settings.Mode != TBenchmarkMode::Precise) {
      throw TUsageError(std::string(option) + " needs --precise");
    }
  }
  // --baseline and --until imply a relative run: "--precise --until 1" is relative without
  // --relative being given.
  settings.Relative = args.Has("--relative") || args.Has("--baseline") || args.Has("--until");
  if (args.Has("--until")) {
    settings.UntilPercent = NonNegativePercent("--until", args.Value("--until", ""));
    // An explicit 0 is refused here, in addition to what NonNegativePercent checks.
    if (settings.UntilPercent == 0) throw TUsageError("--until needs a percentage above 0");
  }
  if (args.Has("--max-time")) {
    settings.MaxSeconds = NonNegativeSeconds("--max-time", args.Value("--max-time", ""));
  }
  if (args.Has("--call-timeout")) {
    // Without the option the default that TBenchmarkSettings carries stays in force.
    settings.CheckCalls.TimeoutSeconds =
        NonNegativeSeconds("--call-timeout", args.Value("--call-timeout", ""));
  }
  return settings;
}

// The baseline named by --baseline; the reference otherwise.
TFunctionEntry BaselineEntry(const TCliArguments& args) {
  // The default is read from freshly constructed settings, so the choice of reference is not
  // repeated here.
  if (!args.Has("--baseline")) return TBenchmarkSettings().Baseline;
  // front() relies on SelectEntries returning at least one entry for the name.
  return SelectEntries({args.Value("--baseline", "")}).front();
}

// The report line; in a relative run followed by the relative line's figures, in the same layout,
// and the verdict on the total.
std::string BenchmarkTextLine(const TBenchmarkResult& result) {
  // An empty relative line means there are no relative figures to append, so the report line
  // stands alone.
  if (result.RelativeLine.empty()) return result.Line;
  // The relative line repeats the name and the placement digit: its fields from the third.
  std::size_t figures = result.RelativeLine.find('\t');
  // Finds the second tab and keeps it as the separator: from "N\t4\t99\t98" the part "\t99\t98" is
  // appended. The relative line must hold two tabs, as substr throws std::out_of_range when the
  // search ends at npos.
  figures = result.RelativeLine.find('\t', figures + 1);
  const std::string verdict = BaselineVerdict(result);
  return result.Line + result.RelativeLine.substr(figures) +
         (verdict.empty() ? "" : '\t' + verdict);
}

// Writes each result as the engine tells it, and stops the run once standard output fails.
class TCliBenchmarkListener : public TBenchmarkListener {
 public:
  // The listener owns none of what it is given: the entries, output, progress and stop flag must
  // outlive it. The entries must be the same sequence, in the same order, as the engine receives,
  // because results come back by index.
  TCliBenchmarkListener(std::span<const TFunctionEntry> entries, bool precise,
                        TBenchmarkOutput& output, TProgress& progress, std::atomic<bool>& stop)
      : entries_(entries), precise_(precise), output_(output), progress_(progress), stop_(stop) {}

  void RunStarting(int processor) override { progress_.LeaveProcessor(processor); }

  void EntryBenchmarked(std::size_t index, const TBenchmarkResult& result) override {
    // The progress line is cleared before anything is written, so that messages and rows do not
    // run into it on a terminal.
    progress_.Clear();
    const TFunctionEntry& entry = entries_[index];
    if (!result.Benchmarked) ReportFailure(entry.Name, "the benchmark", result.FailureReason);
    if (!result.Note.empty())
      std::cerr << "strtoint32-cli: " << entry.Name << ": " << result.Note << '\n';
    // A failed entry gets its row too, after its reason has gone to standard error.
    output_.Add(BenchmarkTextLine(result), BenchmarkResultFields(entry.Name, result, precise_));
    // Only requests the stop; the engine sees it through the pointer RunBenchmark passes. No
    // signal is recorded in this case, which RunBenchmark later uses to recognise failed output.
    if (!StandardOutputWritten()) stop_ = true;
  }

  void Progress(const TBenchmarkProgress& told) override {
    // The index may lie outside the entries, in which case the name is left empty.
    const std::string name = told.Entry < entries_.size() ? entries_[told.Entry].Name : "";
    progress_.Update([&](TCommandProgress& progress) {
      ApplyBenchmarkProgress(progress, told, name, {0, 0, precise_});
    });
  }

 private:
  const std::span<const TFunctionEntry> entries_;
  const bool precise_;
  TBenchmarkOutput& output_;
  TProgress& progress_;
  std::atomic<bool>& stop_;
};

int RunBenchmark(const TCliArguments& args) {
  // Options are evaluated before PrepareEngine, so a usage error ends the command before any
  // engine work.
  TBenchmarkSettings settings = BenchmarkSettings(args);
  const TFormat format = FormatOption(args);
  const bool showProgress = ProgressWanted(args);
  PrepareEngine();
  const std::vector<TFunctionEntry> entries = SelectEntries(args.Operands);
  // Assigned even without --baseline: this replaces the default that settings took before
  // PrepareEngine ran.
  settings.Baseline = BaselineEntry(args);
  const bool precise = settings.Mode == TBenchmarkMode::Precise;
  TBenchmarkContext context;
  context.Precise = precise;
  context.Unpredictable = settings.Mode == TBenchmarkMode::Unpredictable;
  context.Relative = settings.Relative;
  if (settings.Relative) context.Baseline = settings.Baseline.Name;
  if (format != TFormat::Text) context.Run = CurrentRunContext();
  // The noise verdict that every row carries is known only at the end of the run.
  TBenchmarkOutput output(format, context, TBenchmarkOutput::TCsvRows::AtTheEnd);
  // Checked before the run, so that no time is spent measuring for an output that has already
  // failed.
  if (!StandardOutputWritten()) return kExitOutputFailed;
  // Declared before the signal guard and the listener, which both refer to it and so are destroyed
  // first.
  std::atomic<bool> stop = false;
  const TStopOnSignals signals(stop);
  TBenchmarkRunResult run;
  {
    // The inner block ends the progress display before the closing messages are written to
    // standard error.
    TProgress progress(showProgress, BenchmarkCommandProgress(1, entries.size(), precise));
    TCliBenchmarkListener listener(entries, precise, output, progress, stop);
    const auto benchmark = args.Has("--in-process") ? BenchmarkEntries : BenchmarkEntriesSupervised;
    run = benchmark(entries, settings, listener, &stop);
  }
  // Stopped without a signal means the listener set the flag after a failed write, so no closing
  // output is attempted.
  if (run.Stopped && signals.Signal() == 0) return kExitOutputFailed;
  if (run.Stopped && precise && run.Results.empty()) {
    std::cerr << "strtoint32-cli: too few rounds were run for a figure\n";
  }
  // Standard output stays parseable: the verdict goes with the other messages.
  std::cerr << "strtoint32-cli: " << run.Noise.Text << '\n';
  if (!run.EndText.empty()) std::cerr << "strtoint32-cli: " << run.EndText << '\n';
  // These values exist only once the run is over; Finish receives the completed context, after a
  // stop by signal as well.
  context.Rounds = run.Rounds;
  context.EndedBy = RunEndKey(run.End);
  context.Noise = NoiseFields(run.Noise);
  context.Run.Stopped = run.Stopped;
  output.Finish(context);
  ReportStop(signals.Signal());
  // A signal takes precedence over the verdict on the entries.
  if (signals.Signal() != 0) return StoppedExitCode(signals.Signal());
  // A missing result counts as a failure: 2 results for 3 entries give kExitNegativeVerdict even
  // if both succeeded.
  bool allBenchmarked = run.Results.size() == entries.size();
  for (const TBenchmarkResult& result : run.Results) {
    allBenchmarked = allBenchmarked && result.Benchmarked;
  }
  return allBenchmarked ? kExitSuccess : kExitNegativeVerdict;
}

// A null second member marks an option that takes no value. The code above looks options up by
// these same strings, so a renamed option must change in both places.
const TCliOption kBenchmarkOptions[] = {
    {"--precise", nullptr, "interleaved warm visits: one decimal and its uncertainty"},
    {"--relative", nullptr,
     "with --precise: also in percent of the baseline's figures, measured beside it"},
    {"--baseline", "NAME",
     "with --precise: relative to this entry (default the reference), with a verdict each"},
    {"--until", "PERCENT",
     "with --precise: relative, adding rounds until every total's interval is within PERCENT"},
    {"--max-time", "SECONDS", "with --precise: start no round that would end after SECONDS"},
    {"--shuffled", nullptr, "unpredictable input: every pass over a set in a fresh random order"},
    {"--call-timeout", "SECONDS",
     "a checked call that has not returned by then fails (default 10, 0 none)"},
    {"--in-process", nullptr,
     "without the supervised child process: a candidate that ends or hangs it ends the run"},
    {"--format", "FORMAT", "text (default), json or csv"},
    {"--progress", nullptr, "the progress line on standard error even when it is no terminal"},
    {"--no-progress", nullptr, "no progress line, even on a terminal"},
};

}  // namespace

// The help text spells out the line layouts, the option rules and the exit code, so a change to
// any of them has to be repeated here.
const TCliCommand BenchmarkCommand = {
    "benchmark",
    "[NAME]...",
    "benchmarks entries",
    "Benchmarks each named entry (every entry when none is named). Before it is timed, an entry\n"
    "converts every string of the three benchmark sets once through a checked call; a wrong\n"
    "value, a fault, a call that does not return or a broken calling convention fails it.\n"
    "Writes its benchmark line \"NAME<TAB>DIGIT<TAB>SB1<TAB>SB2<TAB>SB3<TAB>TOTAL\" (lower is\n"
    "faster) as soon as it is timed, or its failure line\n"
    "\"NAME<TAB>Failed<TAB>9999<TAB>9999<TAB>9999<TAB>9999\" with the reason on standard error.\n"
    "With --precise every entry is measured until the end of the run and the lines follow then:\n"
    "\"NAME<TAB>DIGIT<TAB>SB1+-U1<TAB>SB2+-U2<TAB>SB3+-U3<TAB>+-UT<TAB>TOTAL\", each U the\n"
    "half-width of a 95 % confidence interval. --relative (or --baseline NAME) measures every\n"
    "entry beside the baseline (the reference unless NAME is given) in every round and adds the\n"
    "same five fields in percent of the baseline's, from the rounds' ratios, and a verdict on\n"
    "the total: \"faster by 3.1 % (2.7 to 3.5 %)\", \"slower by ...\" or \"no difference beyond\n"
    "0.4 %\", a sign-test interval of the median ratio over the rounds, widened for the number of\n"
    "figures compared. --until PERCENT adds rounds until every total's interval is within\n"
    "PERCENT; --max-time SECONDS ends the run before a round that would end later; what ended it\n"
    "goes to standard error. With --shuffled the runs are the standard ones, but every pass over "
    "a\n"
    "set takes its strings in a fresh pseudo-random order (seeded, so runs repeat): the cost of\n"
    "input whose sequence the processor cannot learn, in the same unit. After the run, how\n"
    "noisy the machine was goes to standard error.\n"
    "Exit code 1 when an entry failed.\n",
    kBenchmarkOptions,
    RunBenchmark};
