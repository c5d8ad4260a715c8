#pragma once

#include <string>
#include <vector>

#include "cluster/ClusterFiles.h"

// The jobs of a cluster run: the job script and the array of tasks, the merge job that waits for
// them, resubmission of tasks that left no result, their state, and cancelling.

// Writes the job scripts into `folder` and submits every task of the plan, then the merge job
// (afterany, so that it runs however the tasks end); records both in the plan, which it writes.
void SubmitRun(const std::string& folder, TClusterPlan& plan);

// Submits `tasks` again and a new merge job after them, their old results removed; one retry
// fewer when `retry` (tasks that left no result), none for tasks that must start elsewhere.
// Writes the plan.
void ResubmitTasks(const std::string& folder, TClusterPlan& plan, const std::vector<int>& tasks,
                   bool retry);

// The tasks that have written no result.
std::vector<int> TasksWithoutResult(const std::string& folder, const TClusterPlan& plan);

// How a task without a result ended, from its latest submission; empty when Slurm does not know.
std::string MissingTaskReason(const TClusterPlan& plan, int task);

// Tasks still pending or running in Slurm.
std::vector<int> QueuedTaskNumbers(const TClusterPlan& plan);

// The status report's lines: "tasks: N, done D, running R, pending P, failed F", a line per task
// that is not done ("task K (ENTRIES): pending (REASON)", "... failed: REASON"), and a line per
// node that is drained, draining or down ("node NAME: drained (REASON)").
std::vector<std::string> StatusLines(const std::string& folder, const TClusterPlan& plan);

// Cancels every job of the run, the merge jobs too.
void CancelRun(const TClusterPlan& plan);
