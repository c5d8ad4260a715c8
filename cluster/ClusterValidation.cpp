/*
 * Validates one task's entries and puts the tasks' results together as if one process had run them
 * all. The state of the random generator ties the parts together: each result records where it
 * started and ended, and a walk in task order compares each start with the end before it. Where
 * they differ, either MoveTaskStarts changes the plan for a resubmission, or MergeValidation has
 * the task validated again through a callback. ValidateTask sets and reads the program's shared
 * RandomState, so nothing else may draw from it meanwhile.
 */
#include "cluster/ClusterValidation.h"

#include <sstream>

#include "candidates/SysUtils.h"
#include "data/BenchmarkData.h"
#include "results/EngineResults.h"
#include "results/RunLog.h"
#include "supervision/IsolatedValidation.h"
#include "sysinfo/QuilvarCPUID.h"
#include "sysinfo/SystemInfoUnit.h"
#include "sysinfo/TextFormat.h"
#include "validation/EngineTest.h"
#include "validation/RandomStream.h"
#include "validation/ValidationTests.h"

namespace {

// Finds the target by its text or adds it. The first task seen on a target supplies the run's
// description and system line; later ones can only move the date back. The reference holds only
// until another target is added, since the vector may then move its elements.
TMergedTarget& TargetFor(std::vector<TMergedTarget>& targets, const TTaskResult& task,
                         const TClusterPlan& plan) {
  for (TMergedTarget& target : targets) {
    if (target.Context.Run.Target == task.Run.Target) {
      // The run began when its first task did.
      if (task.Run.Date < target.Context.Run.Date) target.Context.Run.Date = task.Run.Date;
      return target;
    }
  }
  TMergedTarget target;
  target.Context = {task.Run, plan.Validation.Faster, plan.Validation.Extended};
  target.SystemLine = task.SystemLine;
  targets.push_back(std::move(target));
  return targets.back();
}

std::string EntryList(const TClusterPlan& plan, int task) {
  std::string list;
  for (const std::size_t index : plan.TaskEntries(task)) {
    list += (list.empty() ? "" : ", ") + plan.Entries[index];
  }
  return list;
}

// Results in the order of the entries, whichever target each task ran on.
struct TPlacedResult {
  // An index into the merged targets, not a pointer, because that vector still grows while results
  // are placed. It may be 0 before any target exists.
  std::size_t Target;
  TValidationResult Result;
};

}  // namespace

// Process is not carried over: ValidateTask reads it itself to choose the validating function.
TValidationSettings EngineSettings(const TClusterValidationSettings& settings) {
  TValidationSettings engine;
  engine.FasterValidation = settings.Faster;
  engine.ExtendedValidation = settings.Extended;
  engine.ShowErrorDialog = settings.ShowErrors;
  engine.Jobs = settings.Jobs;
  engine.Calls.TimeoutSeconds = settings.CallTimeout;
  return engine;
}

uint64_t PassingEntryDraws(const TClusterValidationSettings& settings) {
  uint64_t draws = 0;
  for (const TEngineTest* test : ValidationRunTests(settings.Faster, settings.Extended)) {
    // Only sequence tests add draws, each for its full count, because a passing entry goes through
    // the whole sequence.
    if (const TSequenceTest* sequence = test->AsSequence()) {
      draws += sequence->DrawsThrough(sequence->Count());
    }
  }
  return draws;
}

uint32_t TaskRandomStart(const TClusterPlan& plan, int task) {
  // A start set by MoveTaskStarts wins over the computed one, which assumes that all earlier
  // entries passed.
  const auto moved = plan.TaskStarts.find(task);
  if (moved != plan.TaskStarts.end()) return moved->second;
  const std::vector<std::size_t> entries = plan.TaskEntries(task);
  // The index of the task's first entry is also the number of entries before it. With first index
  // 6 and 1000 draws per passing entry, the start lies 6000 draws after the plan's. A task without
  // entries starts after all of them.
  const uint64_t before = entries.empty() ? plan.Entries.size() : entries.front();
  return AdvanceRandomState(plan.RandomStart, before * PassingEntryDraws(plan.Validation));
}

TTaskResult ValidateTask(const TClusterPlan& plan, int task, uint32_t start,
                         const std::vector<TFunctionEntry>& entries, TValidationListener& listener,
                         const TRunContext& run, const std::string& systemLine,
                         const std::atomic<bool>* stop) {
  const std::string& process = plan.Validation.Process;
  // Any other process name means the supervised way.
  const auto validate = process == "isolate"      ? ValidateEntriesIsolated
                        : process == "in-process" ? ValidateEntries
                                                  : ValidateEntriesSupervised;
  TTaskResult result;
  result.Task = task;
  result.RandomStart = start;
  result.Run = run;
  result.SystemLine = systemLine;
  // Set directly before the validation and read directly after it, so that the recorded end
  // reflects these entries' draws and the next task's start can be compared with it.
  RandomState = start;
  const std::vector<TValidationVerdict> verdicts =
      validate(entries, EngineSettings(plan.Validation), listener, stop);
  result.RandomEnd = RandomState;
  // Verdicts pair with entries by position. After a stop there are fewer verdicts, so the result
  // is shorter than the task's entry list, and the merge then treats the task as one without a
  // result.
  for (std::size_t i = 0; i < verdicts.size(); ++i) {
    const TFunctionEntry& entry = entries[i];
    const TValidationVerdict& verdict = verdicts[i];
    result.Validation.push_back({entry.Name, PlacementDigit(entry.Func), verdict.Passed,
                                 verdict.FailingTest, verdict.Detail, RegisteredAddress(entry.Name),
                                 LibraryOf(entry.Name)});
  }
  return result;
}

// If the plan starts at state 100, task 0 went from 100 to 140, task 1 from 140 to 150 after a
// failure and task 2 from 180, the answer is task 2 with state 150. Later tasks are not examined,
// since their starts depend on this one.
std::optional<TChainBreak> FirstChainBreak(const std::string& folder, const TClusterPlan& plan) {
  uint32_t state = plan.RandomStart;
  for (int task = 0; task < plan.TaskCount(); ++task) {
    const std::optional<TTaskResult> result = ReadTaskResult(folder, task);
    // A task without a complete result draws nothing, as an entry whose process died.
    if (!result || result->Validation.size() != plan.TaskEntries(task).size()) continue;
    if (result->RandomStart != state) return TChainBreak{task, state};
    state = result->RandomEnd;
  }
  return std::nullopt;
}

void MoveTaskStarts(TClusterPlan& plan, const TChainBreak& chainBreak) {
  const uint64_t draws = PassingEntryDraws(plan.Validation);
  uint32_t state = chainBreak.State;
  // Tasks before the break keep their starts. With state 150 at task 2, two entries per task and
  // 20 draws each, task 2 starts at 150 and task 3 at that state advanced by 40 draws. The change
  // is in memory only until the plan is written.
  for (int task = chainBreak.Task; task < plan.TaskCount(); ++task) {
    plan.TaskStarts[task] = state;
    state = AdvanceRandomState(state, plan.TaskEntries(task).size() * draws);
  }
}

TMergedValidation MergeValidation(const std::string& folder, const TClusterPlan& plan,
                                  const TMergeSources& sources) {
  TMergedValidation merged;
  std::vector<TPlacedResult> placed;
  uint32_t state = plan.RandomStart;
  for (int task = 0; task < plan.TaskCount(); ++task) {
    std::optional<TTaskResult> result = ReadTaskResult(folder, task);
    const std::vector<std::size_t> indices = plan.TaskEntries(task);
    // Revalidation happens inside the loop because the new end state decides whether the next
    // task's start is right.
    if (result && result->RandomStart != state) {
      merged.Notes.push_back("task " + std::to_string(task) + " (" + EntryList(plan, task) +
                             ") validated again from the random generator's state that the "
                             "entries before it left");
      result = sources.Revalidate(task, state);
    }
    // Also catches a result with too few or too many entries, since it could not be matched to the
    // plan's. `state` stays as it was, so the next task is compared with the last complete one.
    if (!result || result->Validation.size() != indices.size()) {
      std::string reason = sources.MissingReason(task);
      if (reason.empty()) reason = "the Slurm task left no result, and Slurm no longer knows it";
      merged.Notes.push_back("task " + std::to_string(task) + " (" + EntryList(plan, task) +
                             "): " + reason);
      // An entry that ends without a verdict draws nothing from the generator, as in a local
      // supervised run whose child died.
      for (const std::size_t index : indices) {
        // No result says where the task ran, so its entries go to the target added last, or to
        // index 0, which exists by the time the results are handed out.
        const std::size_t target = merged.Targets.empty() ? 0 : merged.Targets.size() - 1;
        placed.push_back({target, sources.Failed(plan.Entries[index], reason)});
      }
      continue;
    }
    state = result->RandomEnd;
    // Called for its effect, adding the target or moving its date back; the search below then
    // finds its index.
    TargetFor(merged.Targets, *result, plan);
    const std::size_t target = [&] {
      for (std::size_t t = 0; t < merged.Targets.size(); ++t) {
        if (merged.Targets[t].Context.Run.Target == result->Run.Target) return t;
      }
      return std::size_t{0};
    }();
    for (TValidationResult& entry : result->Validation) placed.push_back({target, entry});
  }
  if (merged.Targets.empty()) {
    // No task left a result: the entries go under this machine's target.
    TMergedTarget target;
    target.Context.Run = {"strtoint32-cli",       ProgramVersionText(),
                          ProcessorDescription(), OperatingSystemDescription(),
                          TargetText(),           ""};
    target.Context.FasterValidation = plan.Validation.Faster;
    target.Context.ExtendedValidation = plan.Validation.Extended;
    target.SystemLine = RunLogSystemLine();
    merged.Targets.push_back(std::move(target));
  }
  // `placed` is in the plan's order, so each target's results keep that order even where tasks on
  // different targets alternate.
  for (TPlacedResult& result : placed) {
    merged.Targets[result.Target].Results.push_back(std::move(result.Result));
  }
  return merged;
}

std::string TargetFileNamePart(const std::string& target) {
  std::string part = target;
  for (char& c : part) {
    // "a/b" becomes "a_b". Without the cast, bytes from 0x80 up, as in UTF-8 text, would be
    // negative where char is signed and count as control characters.
    if (c == '/' || static_cast<unsigned char>(c) < 0x20) c = '_';
  }
  return part;
}

std::vector<std::string> WriteMergedValidation(const std::string& folder,
                                               const TMergedValidation& merged) {
  std::vector<std::string> written;
  for (const TMergedTarget& target : merged.Targets) {
    const std::string stem = folder + "/StrToInt32_" + ProgramVersionText() + "_Validation_" +
                             TargetFileNamePart(target.Context.Run.Target);
    std::ostringstream json;
    WriteJson(json, target.Context, std::span<const TValidationResult>(target.Results));
    // The JSON document is replaced while the log is appended to, so merging twice leaves one
    // document and two log blocks.
    ReplaceWholeFile(stem + ".json", json.str());
    std::vector<std::string> lines;
    for (const TValidationResult& result : target.Results) {
      lines.push_back(FormatValidationLine(result.Name, result.Placement, result.Passed));
    }
    AppendRunLogBlock(stem + ".txt", RunLogBlock(ValidationLogHeader, target.SystemLine, lines));
    written.push_back(stem + ".json");
    written.push_back(stem + ".txt");
  }
  return written;
}
