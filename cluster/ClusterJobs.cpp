/*
 * Turns a plan into Slurm jobs and later reads their state back. A first submission and a
 * resubmission both end in SubmitTasksAndMerge, which submits the tasks, records each job id in
 * the plan and then submits a merge job that waits for them. Status, failure reasons and
 * cancelling work from those recorded ids, so a job missing from the plan could be neither
 * reported nor cancelled. A task's number, its array index and its place in the plan are the same
 * number throughout.
 */
#include "cluster/ClusterJobs.h"

#include <unistd.h>

#include <algorithm>

#include "candidates/SysUtils.h"
#include "cluster/Slurm.h"

namespace {

// Options that the run's own jobs set: the user's would break the tasks' numbering or the merge.
constexpr const char* kReservedOptions[] = {"--array",    "-a",    "--dependency", "-d",
                                            "--output",   "-o",    "--error",      "-e",
                                            "--parsable", "--wrap"};

// Throws at the first reserved option. A long one matches alone or with a value after '=', so
// "--array=0-3" is refused and "--wrapper" is not; a short one also matches with its value
// attached, as in "-a0-3".
void CheckSbatchWords(const std::vector<std::string>& words) {
  for (const std::string& word : words) {
    for (const char* reserved : kReservedOptions) {
      const std::string option = reserved;
      if (word == option || (option.starts_with("--") && word.starts_with(option + "=")) ||
          (!option.starts_with("--") && word.starts_with(option) && word.size() > 2)) {
        throw Exception("--sbatch: " + option + " is set by the cluster command itself");
      }
    }
  }
}

// The name depends on the folder alone, so a resubmission runs the script that SubmitRun wrote and
// need not write it again.
std::string TaskScript(const std::string& folder) {
  return folder + "/task.sbatch";
}

std::string MergeScript(const std::string& folder) {
  return folder + "/merge.sbatch";
}

// Tasks 0, 3 and 7 give "0,3,7". Listing the numbers, not a range, lets a resubmission leave gaps
// while each task keeps its own number as its index.
std::string ArrayList(const std::vector<int>& tasks) {
  std::string list;
  for (const int task : tasks) list += (list.empty() ? "" : ",") + std::to_string(task);
  return list;
}

std::string JobName(const TClusterPlan& plan) {
  return plan.Kind == TClusterKind::Validation ? "strtoint32-validate" : "strtoint32-benchmark";
}

// One array of tasks; the array index is the task's number.
std::string SubmitTasks(const std::string& folder, const TClusterPlan& plan,
                        const std::vector<int>& tasks, const std::vector<std::string>& extra) {
  // Slurm puts the array index in place of %a, so task 3 logs to task-3.out. Only the folder goes
  // through SlurmFileName: escaping the pattern as well would give every task the same log.
  std::vector<std::string> args = {
      "--job-name=" + JobName(plan), "--array=" + ArrayList(tasks),
      "--output=" + SlurmFileName(LogsFolder(folder)) + "/task-%a.out"};
  // The kind of node after the user's options, so that it holds where both name a partition.
  args.insert(args.end(), plan.SbatchWords.begin(), plan.SbatchWords.end());
  args.insert(args.end(), extra.begin(), extra.end());
  // The script comes last, since sbatch takes whatever follows it as the script's own arguments.
  args.push_back(TaskScript(folder));
  return SubmitJob(args);
}

std::string SubmitMerge(const std::string& folder, const TClusterPlan& plan,
                        const std::vector<std::string>& after) {
  // Jobs 12 and 15 give "afterany:12:15": the merge waits until both have ended, in success or
  // failure.
  std::string dependency = "afterany";
  for (const std::string& job : after) dependency += ":" + job;
  // %j is the merge job's own id, so the merge after a resubmission gets a log of its own.
  std::vector<std::string> args = {
      "--job-name=strtoint32-merge", "--dependency=" + dependency,
      "--output=" + SlurmFileName(LogsFolder(folder)) + "/merge-%j.out"};
  args.insert(args.end(), plan.SbatchWords.begin(), plan.SbatchWords.end());
  args.push_back(MergeScript(folder));
  return SubmitJob(args);
}

// The job that ran `task` last; empty when none did.
std::string LatestJobOf(const TClusterPlan& plan, int task) {
  // New submissions are added at the back, so the search runs backwards: a resubmitted task is
  // found in its newest job, not in the one where it first ran.
  for (auto submission = plan.Submissions.rbegin(); submission != plan.Submissions.rend();
       ++submission) {
    if (std::find(submission->Tasks.begin(), submission->Tasks.end(), task) !=
        submission->Tasks.end()) {
      return submission->JobId;
    }
  }
  return "";
}

// Holds the ids of earlier submissions too, but no merge jobs; CancelRun adds those itself.
std::vector<std::string> SubmissionJobs(const TClusterPlan& plan) {
  std::vector<std::string> jobs;
  for (const TSubmission& submission : plan.Submissions) jobs.push_back(submission.JobId);
  return jobs;
}

// The queue's entry for `task` in its latest job; none when it is not queued.
const TQueuedTask* QueuedEntry(const TClusterPlan& plan, const std::vector<TQueuedTask>& queue,
                               int task) {
  // The queue may hold the same task number under several jobs, so job and index must both match.
  // The pointer returned points into `queue` and lives no longer than that vector.
  const std::string job = LatestJobOf(plan, task);
  for (const TQueuedTask& queued : queue) {
    if (queued.JobId == job && queued.ArrayIndex == task) return &queued;
  }
  return nullptr;
}

// What a task is about: its entries, or for a benchmark the kind of node it runs on.
std::string EntryList(const TClusterPlan& plan, int task) {
  if (plan.Kind == TClusterKind::Benchmark) {
    const auto& [how, value] = plan.NodeKinds[static_cast<std::size_t>(task)];
    return how + " " + value;
  }
  std::string list;
  for (const std::size_t index : plan.TaskEntries(task)) {
    list += (list.empty() ? "" : ", ") + plan.Entries[index];
  }
  return list;
}

std::string Lowered(std::string text) {
  // The parameter is an unsigned char because std::tolower is undefined for negative values other
  // than EOF.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// Submits `tasks`: a validation's as one job array, a benchmark's as one job per kind of node,
// each with its node to itself; then the merge job after them.
void SubmitTasksAndMerge(const std::string& folder, TClusterPlan& plan,
                         const std::vector<int>& tasks) {
  std::vector<std::string> jobs;
  if (plan.Kind == TClusterKind::Validation) {
    jobs.push_back(SubmitTasks(folder, plan, tasks, {}));
    plan.Submissions.push_back({jobs.back(), tasks});
  } else {
    // The kind of node is an option of a whole job, so each task needs its own. Task 2 is still
    // submitted as an array, "--array=2", because the job script takes its number from the array
    // index.
    for (const int task : tasks) {
      const auto& [how, value] = plan.NodeKinds[static_cast<std::size_t>(task)];
      jobs.push_back(SubmitTasks(folder, plan, {task}, {"--exclusive", "--" + how + "=" + value}));
      plan.Submissions.push_back({jobs.back(), {task}});
    }
  }
  // Written before the merge job is submitted, so that the task jobs' ids are on disk even if that
  // submission throws. The second write adds the merge job's id.
  WritePlan(folder, plan);
  plan.MergeJobs.push_back(SubmitMerge(folder, plan, jobs));
  WritePlan(folder, plan);
}

}  // namespace

void SubmitRun(const std::string& folder, TClusterPlan& plan) {
  // Checked first, so that a refused option leaves no folders or scripts behind.
  CheckSbatchWords(plan.SbatchWords);
  MakeFolders(LogsFolder(folder));
  MakeFolders(folder + "/tasks");
  WriteJobScript(TaskScript(folder), {plan.Program, "cluster", "task", folder}, true);
  WriteJobScript(MergeScript(folder), {plan.Program, "cluster", "merge", "--resubmit", folder},
                 false);
  // The plan is complete before any task can read it.
  WritePlan(folder, plan);
  std::vector<int> tasks;
  for (int task = 0; task < plan.TaskCount(); ++task) tasks.push_back(task);
  SubmitTasksAndMerge(folder, plan, tasks);
}

void ResubmitTasks(const std::string& folder, TClusterPlan& plan, const std::vector<int>& tasks,
                   bool retry) {
  // The count is not tested here; the caller decides whether a retry is left.
  if (retry) --plan.RetriesLeft;
  // A result of the old start must not stand in for one that the new task fails to write.
  for (const int task : tasks) {
    // Must come before the submission, or it could delete what the new task has just written. The
    // return value is ignored, as a task that failed may have left no file.
    unlink(TaskResultFile(folder, task).c_str());
    unlink(TaskJsonFile(folder, task).c_str());
  }
  // The tasks read their starts from the plan.
  WritePlan(folder, plan);
  SubmitTasksAndMerge(folder, plan, tasks);
}

// Looks at the result files alone, so tasks that are still pending or running are listed as well.
std::vector<int> TasksWithoutResult(const std::string& folder, const TClusterPlan& plan) {
  std::vector<int> tasks;
  for (int task = 0; task < plan.TaskCount(); ++task) {
    if (!ReadTaskResult(folder, task)) tasks.push_back(task);
  }
  return tasks;
}

std::string MissingTaskReason(const TClusterPlan& plan, int task) {
  const std::string job = LatestJobOf(plan, task);
  return job.empty() ? "" : EndedTaskReason(job, task);
}

std::vector<int> QueuedTaskNumbers(const TClusterPlan& plan) {
  // One query covers all submissions; the tasks are then looked up in its answer without asking
  // Slurm again.
  const std::vector<TQueuedTask> queue = QueuedTasks(SubmissionJobs(plan));
  std::vector<int> tasks;
  for (int task = 0; task < plan.TaskCount(); ++task) {
    if (QueuedEntry(plan, queue, task) != nullptr) tasks.push_back(task);
  }
  return tasks;
}

std::vector<std::string> StatusLines(const std::string& folder, const TClusterPlan& plan) {
  const std::vector<TQueuedTask> queue = QueuedTasks(SubmissionJobs(plan));
  int done = 0, running = 0, pending = 0, failed = 0;
  std::vector<std::string> details;
  for (int task = 0; task < plan.TaskCount(); ++task) {
    const std::string name = "task " + std::to_string(task) + " (" + EntryList(plan, task) + ")";
    // Each task falls into exactly one count, so the four add up to the task count. The result
    // file is tested first: a task that has written its result is done even while Slurm still
    // lists it.
    if (ReadTaskResult(folder, task)) {
      ++done;
    } else if (const TQueuedTask* queued = QueuedEntry(plan, queue, task)) {
      // A completing task still occupies its node and counts as running; every other queued state
      // counts as pending.
      const bool isRunning = queued->State == "RUNNING" || queued->State == "COMPLETING";
      ++(isRunning ? running : pending);
      details.push_back(name + ": " + Lowered(queued->State) +
                        (isRunning ? " on " + queued->Nodes : " (" + queued->Reason + ")"));
    } else {
      ++failed;
      const std::string reason = MissingTaskReason(plan, task);
      details.push_back(
          name + ": failed: " +
          (reason.empty() ? "no result, and Slurm no longer knows the task" : reason));
    }
  }
  std::vector<std::string> lines = {"tasks: " + std::to_string(plan.TaskCount()) + ", done " +
                                    std::to_string(done) + ", running " + std::to_string(running) +
                                    ", pending " + std::to_string(pending) + ", failed " +
                                    std::to_string(failed)};
  lines.insert(lines.end(), details.begin(), details.end());
  // sinfo is asked without naming the run's nodes, so nodes that the run never used can appear.
  for (const std::string& node : UnavailableNodes()) lines.push_back("node " + node);
  return lines;
}

void CancelRun(const TClusterPlan& plan) {
  std::vector<std::string> jobs = SubmissionJobs(plan);
  // The merge jobs must go too: with afterany, cancelling the tasks alone would release the merge.
  jobs.insert(jobs.end(), plan.MergeJobs.begin(), plan.MergeJobs.end());
  CancelJobs(jobs);
}
