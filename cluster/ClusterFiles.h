#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "results/RunResults.h"

// The files of a cluster run in its results folder, which every node sees:
//   cluster.plan            what was submitted: the entries, the settings, the jobs
//   tasks/task-K.txt        task K's results, written whole once the task is done
//   tasks/task-K.json       the same results as the validate command's JSON document
//   logs/                   the tasks' and the merge job's standard output and error
// Each is a text of "KEY<TAB>VALUE..." lines; a value escapes backslash, TAB, CR, LF and other
// control bytes (\\, \t, \r, \n, \xHH), so that any name, path or message fits on its line.

std::string EscapeField(std::string_view text);
// Raises Exception "bad escape in the results folder" for a text EscapeField cannot have made.
std::string UnescapeField(std::string_view text);

enum class TClusterKind { Validation, Benchmark };

// How each task validates: the validate command's settings.
struct TClusterValidationSettings {
  bool Faster = false;
  bool Extended = true;
  bool ShowErrors = false;
  int Jobs = 0;
  double CallTimeout = 10;
  std::string Process = "supervised";  // "supervised", "isolate" or "in-process"
};

// How each benchmark task measures.
struct TClusterBenchmarkSettings {
  std::string Mode = "precise";  // "precise", "standard" or "unpredictable"
  bool Relative = false;
  double CallTimeout = 10;
};

// One submission to Slurm: a job (an array when it has several tasks) and the task numbers it
// runs, in the order of its array indices.
struct TSubmission {
  std::string JobId;
  std::vector<int> Tasks;
};

struct TClusterPlan {
  TClusterKind Kind = TClusterKind::Validation;
  std::string Program;                 // the strtoint32-cli that the jobs run, absolute
  std::vector<std::string> Libraries;  // candidate libraries to load, absolute
  std::vector<std::string> Entries;    // in the order of a local run
  int PerTask = 1;                     // entries per validation task
  int RetriesLeft = 0;
  std::vector<std::string> SbatchWords;  // the user's sbatch options, one word each
  TClusterValidationSettings Validation;
  TClusterBenchmarkSettings Benchmark;
  // A benchmark task per kind of node: "constraint" or "partition", and the value.
  std::vector<std::pair<std::string, std::string>> NodeKinds;
  // The random generator's state where a local run's first entry starts.
  uint32_t RandomStart = 0;
  // Tasks submitted again to start elsewhere than a run of passing entries before them would:
  // task, state.
  std::map<int, uint32_t> TaskStarts;
  std::vector<TSubmission> Submissions;  // in order; a later one runs tasks again
  std::vector<std::string> MergeJobs;

  // Validation: ceil(entries / PerTask); benchmark: one per kind of node.
  int TaskCount() const;
  // The entries of task `task`, by index into Entries.
  std::vector<std::size_t> TaskEntries(int task) const;
};

std::string PlanFile(const std::string& folder);
std::string TaskResultFile(const std::string& folder, int task);
std::string TaskJsonFile(const std::string& folder, int task);
std::string LogsFolder(const std::string& folder);

// Exception "Cannot open file "NAME". REASON" when it cannot be read, "... is no cluster plan"
// for a file that does not hold one.
TClusterPlan ReadPlan(const std::string& folder);
// Replaces the plan whole (a temporary file renamed over it).
void WritePlan(const std::string& folder, const TClusterPlan& plan);

// What a task did: its entries' results, the node it ran on, and where the run stood.
struct TTaskResult {
  int Task = 0;
  uint32_t RandomStart = 0;  // the generator's state where the task's first entry started
  uint32_t RandomEnd = 0;    // and where its last entry left it
  TRunContext Run;           // the node's machine and program
  std::string SystemLine;    // the run log's system line on that node
  std::vector<TValidationResult> Validation;
  // A benchmark task: the run log's report lines and the line after its block (the noise
  // verdict); its JSON document is the task's JSON file.
  std::vector<std::string> ReportLines;
  std::string LineAfterBlock;
};

void WriteTaskResult(const std::string& folder, const TTaskResult& result);
// None when the task has written no result (yet).
std::optional<TTaskResult> ReadTaskResult(const std::string& folder, int task);

// Creates `folder` and its parents as needed; Exception with the reason.
void MakeFolders(const std::string& folder);
