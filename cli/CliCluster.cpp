/*
 * Runs validation and benchmarks as Slurm jobs, from submission to merged results. RunCluster
 * dispatches on the first operand. The submit functions check the options, fill a TClusterPlan and
 * hand it to SubmitRun; later commands get that plan back from the results folder with ReadPlan.
 * RunTask carries out one task of the plan and leaves a JSON document and a result there, which
 * RunMerge combines, unless it submits tasks again first. A task and a merge both load the plan's
 * libraries before they look up entries, and the listeners send failures to standard error while a
 * task runs.
 */
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "benchmark/BenchmarkEngine.h"
#include "candidates/SysUtils.h"
#include "cli/CliCommands.h"
#include "cli/CliExitCodes.h"
#include "cli/CliOutput.h"
#include "cluster/ClusterFiles.h"
#include "cluster/ClusterJobs.h"
#include "cluster/ClusterValidation.h"
#include "cluster/Slurm.h"
#include "data/BenchmarkData.h"
#include "registry/FunctionRegistry.h"
#include "results/EngineResults.h"
#include "results/RunLog.h"
#include "startup/CandidateLibraries.h"
#include "supervision/StopSignals.h"
#include "supervision/SupervisedBenchmark.h"
#include "validation/FailureReport.h"
#include "validation/ValidationTests.h"
#include "validation/WorkerLimit.h"

namespace {

// Prefix of the messages on standard error, so that they can be told from result lines when both
// streams end up in one log.
constexpr const char* kProgram = "strtoint32-cli";

// Joins a relative path to the current directory without touching the file system otherwise: the
// path need not exist, and dots and symbolic links stay as they are. In /work, "runs/a" becomes
// "/work/runs/a" and "./a" becomes "/work/./a". Jobs may start in another directory, so a relative
// name would not do in a plan.
std::string AbsolutePath(const std::string& path) {
  if (path.starts_with("/")) return path;
  char here[PATH_MAX];
  if (getcwd(here, sizeof here) == nullptr) throw Exception("cannot name the current directory");
  return std::string(here) + "/" + path;
}

// The program the jobs run: this one, by the name the kernel knows it.
std::string ThisProgram() {
  char path[PATH_MAX];
  // readlink writes no terminating NUL, so the string is built from the returned length.
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) throw Exception("cannot name the running program");
  return std::string(path, static_cast<std::size_t>(length));
}

// The --results folder as an absolute path without trailing slashes: "/data/run//" becomes
// "/data/run", while "/" alone stays. File names are made by appending "/" and a name to it.
std::string ResultsFolder(const TCliArguments& args) {
  if (!args.Has("--results")) throw TUsageError("--results DIR is needed");
  std::string folder = AbsolutePath(args.Value("--results", ""));
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

// The folder of a command that works on a submitted run: its one operand.
std::string RunFolder(const TCliArguments& args) {
  // Operands[0] is the subcommand itself, such as "merge", so one folder makes two operands.
  if (args.Operands.size() != 2) throw TUsageError("the operand is the results folder, DIR");
  std::string folder = AbsolutePath(args.Operands[1]);
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

// Turns the operands after the subcommand into entry names. With no names given SelectEntries
// returns every entry, so the plan then lists them all by name and does not depend on what a task
// would select. There must be at least one operand, which RunCluster checks.
std::vector<std::string> EntryNames(const TCliArguments& args) {
  const std::vector<std::string> names(args.Operands.begin() + 1, args.Operands.end());
  std::vector<std::string> chosen;
  for (const TFunctionEntry& entry : SelectEntries(names)) chosen.push_back(entry.Name);
  return chosen;
}

// The libraries loaded now, as absolute names that every node can open.
std::vector<std::string> LoadedLibraries() {
  std::vector<std::string> libraries;
  for (const std::string& library : LoadedCandidateLibraries()) {
    // With a null buffer realpath allocates the result, which free releases below. Where it cannot
    // resolve the name it returns null; the plain absolute path is used then, and free(nullptr)
    // does nothing.
    char* resolved = realpath(library.c_str(), nullptr);
    libraries.push_back(resolved != nullptr ? resolved : AbsolutePath(library));
    std::free(resolved);
  }
  return libraries;
}

// Loads the plan's libraries that are not loaded already; a library that does not load here
// would leave its entries unknown, so it ends the command.
void LoadPlanLibraries(const TClusterPlan& plan) {
  // The comparison is by text. It works because NewPlan stored names from this same function, so
  // two links to one library resolve to the same name on both sides.
  const std::vector<std::string> loaded = LoadedLibraries();
  std::vector<std::string> missing;
  for (const std::string& library : plan.Libraries) {
    if (std::find(loaded.begin(), loaded.end(), library) == loaded.end()) {
      missing.push_back(library);
    }
  }
  // Problems are printed before the check for failure, so the reason is on standard error when the
  // exception ends the command. A library that loaded with problems is kept.
  for (const TLibraryLoad& load : LoadCandidateLibraries(missing)) {
    for (const std::string& problem : load.Problems)
      std::cerr << kProgram << ": " << problem << '\n';
    if (!load.Loaded) throw Exception("a candidate library of the run could not be loaded");
  }
}

// The entries of one task, in the plan's order, which SelectEntries keeps; listeners and results
// refer to them by their index here. The task must have at least one entry, because an empty list
// of names would select every entry.
std::vector<TFunctionEntry> PlanEntries(const TClusterPlan& plan, int task) {
  std::vector<std::string> names;
  for (const std::size_t index : plan.TaskEntries(task)) names.push_back(plan.Entries[index]);
  return SelectEntries(names);
}

// Refuses a folder only when it has a plan file. A folder that exists with other files in it is
// accepted, while a second submission cannot overwrite the plan that the first run's tasks read.
void CheckNewFolder(const std::string& folder) {
  if (access(PlanFile(folder).c_str(), F_OK) == 0) {
    throw TUsageError("'" + folder + "' holds a cluster run already; choose a new folder");
  }
}

// Splits the --sbatch text into words for the plan. A text that cannot be split is raised again as
// TUsageError, so it is reported like other wrong options and not as a failure of the command.
void SbatchOptions(const TCliArguments& args, TClusterPlan& plan) {
  try {
    plan.SbatchWords = SplitSbatchOptions(args.Value("--sbatch", ""));
  } catch (const Exception& e) {
    throw TUsageError(e.Message());
  }
}

// Call it after SubmitRun, since it reads the job numbers from the plan and needs at least one
// merge job. Three tasks in jobs 41 and 42 with merge job 43 give "submitted 3 tasks as job 41 42,
// merge job 43; results in /data/run".
void ReportSubmission(const std::string& folder, const TClusterPlan& plan) {
  std::cout << "submitted " << plan.TaskCount() << (plan.TaskCount() == 1 ? " task" : " tasks")
            << " as job";
  for (const TSubmission& submission : plan.Submissions) std::cout << ' ' << submission.JobId;
  std::cout << ", merge job " << plan.MergeJobs.back() << "; results in " << folder << '\n';
}

// A run's plan in the new results folder `folder`: its kind, this program and the libraries it
// loaded, which every task loads too.
TClusterPlan NewPlan(const std::string& folder, TClusterKind kind) {
  CheckNewFolder(folder);
  TClusterPlan plan;
  plan.Kind = kind;
  plan.Program = ThisProgram();
  plan.Libraries = LoadedLibraries();
  return plan;
}

// --- cluster validate

int SubmitValidation(const TCliArguments& args) {
  const std::string folder = ResultsFolder(args);
  TClusterPlan plan = NewPlan(folder, TClusterKind::Validation);
  // A reference into the plan: what is set through it below is what gets submitted.
  TClusterValidationSettings& settings = plan.Validation;
  settings.Faster = args.Has("--faster");
  settings.Extended = !args.Has("--spec-only");
  settings.ShowErrors = args.Has("--show-errors");
  // Without the option the field keeps the default of the settings type; the same goes for
  // --call-timeout.
  if (args.Has("--jobs")) {
    settings.Jobs = NonNegativeInteger("--jobs", args.Value("--jobs", ""), MaximumValidationJobs());
  }
  if (args.Has("--call-timeout")) {
    settings.CallTimeout = NonNegativeSeconds("--call-timeout", args.Value("--call-timeout", ""));
  }
  if (args.Has("--isolate") && args.Has("--in-process")) {
    throw TUsageError("--isolate and --in-process exclude each other");
  }
  settings.Process = args.Has("--isolate")      ? "isolate"
                     : args.Has("--in-process") ? "in-process"
                                                : "supervised";
  plan.PerTask = NonNegativeInteger("--per-task", args.Value("--per-task", "1"));
  // NonNegativeInteger lets 0 through, but a task of no entries could never cover the list.
  if (plan.PerTask == 0) throw TUsageError("--per-task needs a whole number from 1 up, not '0'");
  plan.RetriesLeft = NonNegativeInteger("--retries", args.Value("--retries", "0"));
  SbatchOptions(args, plan);
  PrepareEngine();
  plan.Entries = EntryNames(args);
  // Taken after PrepareEngine and the selection, so the plan holds the random generator's state as
  // those steps left it. TaskRandomStart later derives each task's start from the plan.
  plan.RandomStart = RandomState;
  SubmitRun(folder, plan);
  ReportSubmission(folder, plan);
  return kExitSuccess;
}

// --- cluster benchmark

int SubmitBenchmark(const TCliArguments& args) {
  const std::string folder = ResultsFolder(args);
  TClusterPlan plan = NewPlan(folder, TClusterKind::Benchmark);
  // Each kind of node becomes one task, and its place in NodeKinds is the task's number:
  // MergeBenchmarkRun looks the kind up by that index. Constraints come first, then partitions, so
  // --partition p --constraint a --constraint b gives a as task 0, b as task 1 and p as task 2.
  for (const std::string& feature : args.Values("--constraint")) {
    plan.NodeKinds.emplace_back("constraint", feature);
  }
  for (const std::string& partition : args.Values("--partition")) {
    plan.NodeKinds.emplace_back("partition", partition);
  }
  if (plan.NodeKinds.empty()) {
    throw TUsageError("name the kinds of node: --constraint FEATURE or --partition P");
  }
  // Has gives 0 or 1, so the sum is 2 when both options are present.
  const int modes = args.Has("--standard") + args.Has("--shuffled");
  if (modes > 1) throw TUsageError("--standard and --shuffled exclude each other");
  // BenchmarkTaskHere compares these words again to choose the mode. A word changed here must
  // change there too, since one it does not know counts as the standard mode.
  plan.Benchmark.Mode = args.Has("--standard")   ? "standard"
                        : args.Has("--shuffled") ? "unpredictable"
                                                 : "precise";
  plan.Benchmark.Relative = args.Has("--relative");
  if (plan.Benchmark.Relative && plan.Benchmark.Mode != "precise") {
    throw TUsageError("--relative needs the precise mode");
  }
  // The time limit is kept in the validation settings for benchmark runs as well;
  // BenchmarkTaskHere reads it from there.
  if (args.Has("--call-timeout")) {
    plan.Validation.CallTimeout =
        NonNegativeSeconds("--call-timeout", args.Value("--call-timeout", ""));
  }
  plan.RetriesLeft = NonNegativeInteger("--retries", args.Value("--retries", "0"));
  SbatchOptions(args, plan);
  PrepareEngine();
  plan.Entries = EntryNames(args);
  SubmitRun(folder, plan);
  ReportSubmission(folder, plan);
  return kExitSuccess;
}

// --- cluster task (run by the job script)

// Writes failure reports and failures to standard error, which Slurm keeps in the task's log.
class TTaskValidationListener : public TValidationListener {
 public:
  explicit TTaskValidationListener(const std::vector<TFunctionEntry>& entries)
      : entries_(entries) {}

  void ShowFailureReport(const std::string& caption, const std::string& message) override {
    std::cerr << caption << ": " << MessageWithVisibleNuls(message) << '\n';
  }

  // Only failures are reported. FailingTest 0 means there is no test number to name, so the label
  // is plain "validation"; 12 gives "validation test 12".
  void EntryValidated(std::size_t index, const TValidationVerdict& verdict) override {
    if (verdict.Passed) return;
    ReportFailure(entries_[index].Name,
                  verdict.FailingTest == 0
                      ? "validation"
                      : "validation test " + std::to_string(verdict.FailingTest),
                  verdict.Detail);
  }

 private:
  // Held by reference: the vector must outlive the listener and keep its order, because verdicts
  // arrive with an index into it.
  const std::vector<TFunctionEntry>& entries_;
};

// Validates one task in this program, both for RunTask and for a merge that has to repeat a task.
// The random generator's start is a parameter because a repeat may need another start than the
// plan gives. A null stop means there is no flag to end the run early.
TTaskResult ValidateTaskHere(const TClusterPlan& plan, int task, uint32_t start,
                             const std::atomic<bool>* stop) {
  const std::vector<TFunctionEntry> entries = PlanEntries(plan, task);
  TTaskValidationListener listener(entries);
  return ValidateTask(plan, task, start, entries, listener, CurrentRunContext(), RunLogSystemLine(),
                      stop);
}

void WriteTaskJson(const std::string& folder, int task, const std::string& document) {
  ReplaceWholeFile(TaskJsonFile(folder, task), document);
}

// Reports entries that could not be benchmarked. Like the validation listener it refers to the
// caller's entries, which must outlive it.
class TTaskBenchmarkListener : public TBenchmarkListener {
 public:
  explicit TTaskBenchmarkListener(const std::vector<TFunctionEntry>& entries) : entries_(entries) {}

  void EntryBenchmarked(std::size_t index, const TBenchmarkResult& result) override {
    if (!result.Benchmarked) {
      ReportFailure(entries_[index].Name, "the benchmark", result.FailureReason);
    }
  }

 private:
  const std::vector<TFunctionEntry>& entries_;
};

// The report line; in a relative run followed by the relative line's figures.
std::string BenchmarkReportLine(const TBenchmarkResult& result) {
  if (result.RelativeLine.empty()) return result.Line;
  // Finds the second tab of the relative line and appends from that tab on, which drops the name
  // and digit that Line already has. With | for a tab, "F|1|10" and "F|1|95 %" give "F|1|10|95 %".
  // The relative line must have at least two tabs.
  std::size_t figures = result.RelativeLine.find('\t');
  figures = result.RelativeLine.find('\t', figures + 1);
  return result.Line + result.RelativeLine.substr(figures);
}

// Benchmarks the task's entries and writes the task's two files. The settings steer the run, while
// the context describes it in the JSON document; both are derived from the plan and must agree on
// mode and relative figures.
int BenchmarkTaskHere(const std::string& folder, const TClusterPlan& plan, int task,
                      std::atomic<bool>& stop) {
  const std::vector<TFunctionEntry> entries = PlanEntries(plan, task);
  TBenchmarkSettings settings;
  const std::string& mode = plan.Benchmark.Mode;
  settings.Mode = mode == "precise"         ? TBenchmarkMode::Precise
                  : mode == "unpredictable" ? TBenchmarkMode::Unpredictable
                                            : TBenchmarkMode::Specified;
  settings.Relative = plan.Benchmark.Relative;
  settings.CheckCalls.TimeoutSeconds = plan.Validation.CallTimeout;
  TBenchmarkContext context;
  context.Run = CurrentRunContext();
  context.Precise = settings.Mode == TBenchmarkMode::Precise;
  context.Unpredictable = settings.Mode == TBenchmarkMode::Unpredictable;
  context.Relative = settings.Relative;
  TTaskBenchmarkListener listener(entries);
  const TBenchmarkRunResult run = BenchmarkEntriesSupervised(entries, settings, listener, &stop);
  // A stopped run returns before anything is written, so the merge sees a task without a result
  // and not a partial one.
  if (run.Stopped) return kExitFailure;
  context.Noise = NoiseFields(run.Noise);
  TTaskResult result;
  result.Task = task;
  result.Run = context.Run;
  result.SystemLine = RunLogSystemLine();
  std::vector<TBenchmarkResultFields> fields;
  // Results come in the order of the entries, so index i names the same entry in both.
  for (std::size_t i = 0; i < run.Results.size(); ++i) {
    result.ReportLines.push_back(BenchmarkReportLine(run.Results[i]));
    fields.push_back(BenchmarkResultFields(entries[i].Name, run.Results[i], context.Precise));
  }
  result.LineAfterBlock = run.Noise.Text;
  std::ostringstream json;
  WriteJson(json, context, std::span<const TBenchmarkResultFields>(fields));
  // The document goes first: the merge takes the task result as the sign that the task is complete
  // and then reads the document. In the other order a task that ended in between would count as
  // done without its document.
  WriteTaskJson(folder, task, json.str());
  WriteTaskResult(folder, result);
  return kExitSuccess;
}

// Runs task K of the run in DIR, as the job script asks. The number counts from 0 and must be
// below the plan's task count. Stop signals end the work early through the stop flag.
int RunTask(const TCliArguments& args) {
  if (args.Operands.size() != 3) throw TUsageError("task needs DIR and the task's number");
  std::string folder = AbsolutePath(args.Operands[1]);
  const int task = NonNegativeInteger("the task's number", args.Operands[2]);
  const TClusterPlan plan = ReadPlan(folder);
  if (task >= plan.TaskCount()) throw TUsageError("the run has no task " + args.Operands[2]);
  // Libraries come before the engine and the entries, because the entries named in the plan may be
  // registered by them.
  LoadPlanLibraries(plan);
  PrepareEngine();
  // Declared before signals, so that the flag is destroyed after the object that was given it.
  std::atomic<bool> stop = false;
  const TStopOnSignals signals(stop);
  if (plan.Kind == TClusterKind::Benchmark) return BenchmarkTaskHere(folder, plan, task, stop);
  const TTaskResult result = ValidateTaskHere(plan, task, TaskRandomStart(plan, task), &stop);
  // A task stopped before its last verdict leaves no result: the merge tells why.
  if (signals.Signal() != 0) return StoppedExitCode(signals.Signal());
  TValidationContext context = {result.Run, plan.Validation.Faster, plan.Validation.Extended};
  std::ostringstream json;
  WriteJson(json, context, std::span<const TValidationResult>(result.Validation));
  // Document before result, in the same order as for a benchmark task and for the same reason.
  WriteTaskJson(folder, task, json.str());
  WriteTaskResult(folder, result);
  return kExitSuccess;
}

// --- cluster merge

TValidationResult FailedEntry(const std::string& name, const std::string& reason) {
  const std::vector<TFunctionEntry> entry = SelectEntries({name});
  return {
      name,           PlacementDigit(entry.front().Func), false, 0, reason, RegisteredAddress(name),
      LibraryOf(name)};
}

// Merges the tasks' results and prints one line per entry and target. The callbacks supply why a
// task is missing, a repeat of a task from a given random state, and the result of a failed entry.
// Notes and file names go to standard error, which leaves standard output to the result lines.
int MergeValidationRun(const std::string& folder, const TClusterPlan& plan) {
  TMergeSources sources;
  sources.MissingReason = [&](int task) { return MissingTaskReason(plan, task); };
  sources.Revalidate = [&](int task, uint32_t start) {
    // No stop flag is passed, so a repeat during the merge runs to its end.
    return ValidateTaskHere(plan, task, start, nullptr);
  };
  sources.Failed = FailedEntry;
  const TMergedValidation merged = MergeValidation(folder, plan, sources);
  for (const std::string& note : merged.Notes) std::cerr << kProgram << ": " << note << '\n';
  // One entry that fails on one target is enough for the negative exit code, even if it passed on
  // the others.
  bool allPassed = true;
  for (const TMergedTarget& target : merged.Targets) {
    for (const TValidationResult& result : target.Results) {
      std::cout << FormatValidationLine(result.Name, result.Placement, result.Passed) << '\n';
      allPassed = allPassed && result.Passed;
    }
  }
  for (const std::string& file : WriteMergedValidation(folder, merged)) {
    std::cerr << kProgram << ": wrote " << file << '\n';
  }
  return allPassed ? kExitSuccess : kExitNegativeVerdict;
}

// Copies each task's document into the results folder under its final name and appends its lines
// to the run log. A kind of node without a result is reported and skipped, so the others are still
// written, but the exit code is then negative.
int MergeBenchmarkRun(const std::string& folder, const TClusterPlan& plan) {
  bool allBenchmarked = true;
  std::vector<std::string> documents;
  for (int task = 0; task < plan.TaskCount(); ++task) {
    const auto& [how, value] = plan.NodeKinds[static_cast<std::size_t>(task)];
    const std::optional<TTaskResult> result = ReadTaskResult(folder, task);
    if (!result) {
      const std::string reason = MissingTaskReason(plan, task);
      std::cerr << kProgram << ": the benchmark on " << how << ' ' << value << " left no result"
                << (reason.empty() ? "" : ": " + reason) << '\n';
      allBenchmarked = false;
      continue;
    }
    // Version and target come from the task's result and not from this process, because the merge
    // may run on another kind of node than the benchmark did.
    const std::string stem = folder + "/StrToInt32_" + result->Run.Version + "_Benchmark_" +
                             TargetFileNamePart(result->Run.Target);
    // Kinds of node with the same processor class share the run log, each with its own block,
    // and get a document each.
    std::string documentName = stem + ".json";
    // The first task of a target gets the plain name, a later one adds its kind. With targets both
    // named T, the second, for partition p, ends in "_Benchmark_T_p.json"; without this it would
    // replace the first document.
    if (std::find(documents.begin(), documents.end(), documentName) != documents.end()) {
      documentName = stem + "_" + TargetFileNamePart(value) + ".json";
    }
    documents.push_back(documentName);
    std::ifstream json(TaskJsonFile(folder, task), std::ios::binary);
    std::ostringstream document;
    document << json.rdbuf();
    ReplaceWholeFile(documentName, document.str());
    AppendRunLogBlock(stem + ".txt", RunLogBlock(BenchmarkLogHeader, result->SystemLine,
                                                 result->ReportLines, {result->LineAfterBlock}));
    for (const std::string& line : result->ReportLines) {
      std::cout << line << '\n';
      // The tabs on both sides match a whole field, so an entry whose name merely contains
      // "Failed" does not count.
      allBenchmarked = allBenchmarked && line.find("\tFailed\t") == std::string::npos;
    }
    std::cerr << kProgram << ": wrote " << documentName << " and " << stem << ".txt\n";
  }
  return allBenchmarked ? kExitSuccess : kExitNegativeVerdict;
}

// With --resubmit it first tries to complete the run: missing tasks are submitted again while
// retries last, then a break in the chain of random states is mended the same way. Either one
// returns success without merging, as a new merge job follows the new tasks. Only when neither
// applies does it go on to merge.
int RunMerge(const TCliArguments& args) {
  const std::string folder = RunFolder(args);
  TClusterPlan plan = ReadPlan(folder);
  if (args.Has("--resubmit")) {
    const std::vector<int> missing = TasksWithoutResult(folder, plan);
    if (!missing.empty() && plan.RetriesLeft > 0) {
      ResubmitTasks(folder, plan, missing, true);
      std::cerr << kProgram << ": " << missing.size() << (missing.size() == 1 ? " task" : " tasks")
                << " without a result submitted again"
                << " as job " << plan.Submissions.back().JobId << ", merge job "
                << plan.MergeJobs.back() << '\n';
      return kExitSuccess;
    }
    // Looked for once no missing task can be submitted again. Only validation has such a chain, as
    // its tasks start from a recorded random state. This branch does not depend on RetriesLeft.
    const std::optional<TChainBreak> chainBreak =
        plan.Kind == TClusterKind::Validation ? FirstChainBreak(folder, plan) : std::nullopt;
    if (chainBreak) {
      // The starts must be moved before the tasks are submitted, or they would run from the old
      // states again. The tasks after the break depend on it, so all of them go: a break at task 3
      // of 6 submits 3, 4 and 5.
      MoveTaskStarts(plan, *chainBreak);
      std::vector<int> tasks;
      for (int task = chainBreak->Task; task < plan.TaskCount(); ++task) tasks.push_back(task);
      ResubmitTasks(folder, plan, tasks, false);
      std::cerr << kProgram << ": tasks " << chainBreak->Task << " to " << plan.TaskCount() - 1
                << " submitted again from the random generator's state that the entries before "
                   "them left, as job "
                << plan.Submissions.back().JobId << ", merge job " << plan.MergeJobs.back() << '\n';
      return kExitSuccess;
    }
  } else if (!QueuedTaskNumbers(plan).empty()) {
    std::cerr << kProgram << ": tasks are still pending or running; 'cluster status " << folder
              << "' lists them\n";
    return kExitFailure;
  }
  LoadPlanLibraries(plan);
  PrepareEngine();
  return plan.Kind == TClusterKind::Validation ? MergeValidationRun(folder, plan)
                                               : MergeBenchmarkRun(folder, plan);
}

// --- cluster status, cluster cancel

int RunStatus(const TCliArguments& args) {
  const std::string folder = RunFolder(args);
  for (const std::string& line : StatusLines(folder, ReadPlan(folder))) std::cout << line << '\n';
  return kExitSuccess;
}

// The message appears only if CancelRun returns; an Exception from it reaches RunCluster and
// becomes the failure code.
int RunCancel(const TCliArguments& args) {
  const std::string folder = RunFolder(args);
  CancelRun(ReadPlan(folder));
  std::cout << "cancelled the jobs of " << folder << '\n';
  return kExitSuccess;
}

// Picks the subcommand from the first operand and passes its exit code on. An Exception, such as
// an unreadable plan, becomes a message and kExitFailure here. An unknown word matches nothing in
// the block and ends in the TUsageError below it.
int RunCluster(const TCliArguments& args) {
  if (args.Operands.empty()) {
    throw TUsageError("name what to do: validate, benchmark, merge, status or cancel");
  }
  const std::string& what = args.Operands.front();
  try {
    if (what == "validate") return SubmitValidation(args);
    if (what == "benchmark") return SubmitBenchmark(args);
    if (what == "merge") return RunMerge(args);
    if (what == "status") return RunStatus(args);
    if (what == "cancel") return RunCancel(args);
    if (what == "task") return RunTask(args);
  } catch (const Exception& e) {
    std::cerr << kProgram << ": " << e.Message() << '\n';
    return kExitFailure;
  }
  throw TUsageError("unknown cluster command '" + what + "'");
}

// One table serves all subcommands. A description starting with a subcommand's name tells which
// one reads the option; those without such a start are read by both validate and benchmark. A null
// second field marks an option that takes no value.
const TCliOption kClusterOptions[] = {
    {"--results", "DIR", "validate, benchmark: the results folder, one that every node sees"},
    {"--sbatch", "OPTIONS", "sbatch options for every job (\"--partition=p --time=30\")"},
    {"--per-task", "N", "validate: entries per task (default 1)"},
    {"--retries", "N", "tasks that end without a result are submitted again, N times at most"},
    {"--faster", nullptr, "validate: Faster Validation, without tests 31 to 36"},
    {"--spec-only", nullptr, "validate: without the extended tests"},
    {"--show-errors", nullptr, "validate: each failure report's message in the task's log"},
    {"--jobs", "N", "validate: threads per task; 0 (default) one per processor it may use"},
    {"--call-timeout", "SECONDS", "a call that has not returned by then fails (default 10)"},
    {"--isolate", nullptr, "validate: each entry in a process of its own"},
    {"--in-process", nullptr, "validate: without the supervised child process"},
    {"--constraint", "FEATURE", "benchmark: a task on a node with this feature (repeatable)"},
    {"--partition", "P", "benchmark: a task on a node of this partition (repeatable)"},
    {"--standard", nullptr, "benchmark: the standard mode instead of the precise one"},
    {"--shuffled", nullptr, "benchmark: unpredictable input"},
    {"--relative", nullptr, "benchmark: also in percent of the reference's figures"},
    {"--resubmit", nullptr, "merge: first submit tasks without a result again, while retries last"},
};

}  // namespace

// A const object at namespace scope is local to its source file by default; the extern declaration
// in CliCommands.h makes this one visible to the rest of the program.
const TCliCommand ClusterCommand = {
    "cluster",
    "validate|benchmark|merge|status|cancel ...",
    "validation and benchmarks as Slurm jobs",
    "cluster validate --results DIR [OPTION]... [NAME]...\n"
    "  submits one Slurm job array, a task per entry (or per --per-task N entries), and a merge\n"
    "  job that runs once every task has ended however it ended.\n"
    "cluster benchmark --results DIR --constraint FEATURE... | --partition P... [NAME]...\n"
    "  submits one job per kind of node, each with its node to itself, in the precise mode.\n"
    "cluster merge DIR: the results as one local run writes them, per target (processor class):\n"
    "  a JSON document and a block appended to the run log, in DIR; a task that ended without a\n"
    "  result gives its entries \"Failed\" with the reason. The merged lines go to standard "
    "output.\n"
    "cluster status DIR: tasks done, running, pending and failed, and nodes that are unavailable.\n"
    "cluster cancel DIR: cancels the run's jobs.\n"
    "cluster task DIR K: what the job script runs, task K of the run.\n",
    kClusterOptions,
    RunCluster};
