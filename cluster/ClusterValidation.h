#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cluster/ClusterFiles.h"
#include "registry/FunctionRegistry.h"
#include "validation/ValidationEngine.h"

// Validation spread over the tasks of a job array, and merged back into the results of one
// local run.
//
// A local run draws from the program's random generator entry after entry, so an entry's texts
// depend on the state the entries before it left. Each task starts from the state a local run
// would have reached if every entry before it passed (an entry that passes takes the same number
// of draws whatever it is). The merge follows the chain: a task whose start differs from where
// the entries before it really left the generator (an earlier entry failed, and drew less) is
// validated again from the right state: by the merge job, as a new array of the tasks from there
// on; by a merge run by hand, in its own process.

TValidationSettings EngineSettings(const TClusterValidationSettings& settings);

// The draws a passing entry takes under these settings.
uint64_t PassingEntryDraws(const TClusterValidationSettings& settings);

// Where task `task` starts: where the plan moved it, or else plan.RandomStart advanced by the
// draws of the entries before it.
uint32_t TaskRandomStart(const TClusterPlan& plan, int task);

// The first task whose result started elsewhere than the entries before it left the generator,
// and the state it should have started from; none when the chain holds.
struct TChainBreak {
  int Task = 0;
  uint32_t State = 0;
};
std::optional<TChainBreak> FirstChainBreak(const std::string& folder, const TClusterPlan& plan);

// Makes the broken task start from the right state, and every task after it from where a run of
// passing entries from there would be, for submitting them again.
void MoveTaskStarts(TClusterPlan& plan, const TChainBreak& chainBreak);

// Validates `entries` from the generator state `start` as the plan's settings say (supervised,
// each entry isolated, or in this process), telling `listener`, and returns what a task
// records: each entry's result and the state at the end. `run` and `systemLine` describe this
// node. An entry without a verdict (a stop) is left out.
TTaskResult ValidateTask(const TClusterPlan& plan, int task, uint32_t start,
                         const std::vector<TFunctionEntry>& entries, TValidationListener& listener,
                         const TRunContext& run, const std::string& systemLine,
                         const std::atomic<bool>* stop = nullptr);

// The results of one target (processor class) in the order of a local run.
struct TMergedTarget {
  TValidationContext Context;
  std::string SystemLine;
  std::vector<TValidationResult> Results;
};

struct TMergedValidation {
  std::vector<TMergedTarget> Targets;
  // What the merge did beyond putting the tasks' results together: tasks validated again,
  // tasks without a result; one line each.
  std::vector<std::string> Notes;
};

struct TMergeSources {
  // How a task that left no result ended (an empty text when Slurm does not know).
  std::function<std::string(int task)> MissingReason;
  // Validates the task's entries again from `start`.
  std::function<TTaskResult(int task, uint32_t start)> Revalidate;
  // The entry's result when it ended without one: placement, address, library of `name`.
  std::function<TValidationResult(const std::string& name, const std::string& reason)> Failed;
};

// Every task's results in the plan's order, following the generator's chain.
TMergedValidation MergeValidation(const std::string& folder, const TClusterPlan& plan,
                                  const TMergeSources& sources);

// Per target: "StrToInt32_VERSION_Validation_TARGET.json", the validate command's JSON document,
// and a block appended to the run log "StrToInt32_VERSION_Validation_TARGET.txt": header line,
// system line, one validation line per entry and an empty line, each ending in CR LF. The names
// of the files written.
std::vector<std::string> WriteMergedValidation(const std::string& folder,
                                               const TMergedValidation& merged);

// A target text as a part of a file name: '/' and control characters made '_'.
std::string TargetFileNamePart(const std::string& target);
