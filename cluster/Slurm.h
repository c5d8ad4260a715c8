#pragma once

#include <string>
#include <string_view>
#include <vector>

// Slurm's programs (sbatch, squeue, sacct, scontrol, scancel, sinfo), each run directly through
// fork and exec with its arguments as they are: no shell ever reads a name, a path or an option.

struct TProgramRun {
  int ExitCode = -1;  // -1 when it did not exit normally
  std::string Output;
  std::string Errors;
};

// Runs `argv` (argv[0] looked up in PATH) and collects its standard output and error. Exception
// "cannot run PROGRAM: REASON" when it cannot be started.
TProgramRun RunProgram(const std::vector<std::string>& argv);

// The words of the user's sbatch options, split at blanks; single and double quotes group words
// as a shell's would, and a backslash takes the next character as it is. Raises Exception for an
// unmatched quote, and for the characters a shell would act on outside quotes (; & | < > ( ) $ `
// and newlines): nothing the options say runs as a command.
std::vector<std::string> SplitSbatchOptions(std::string_view options);

// `text` in single quotes for a POSIX shell, a single quote inside as '\''.
std::string ShellQuoted(std::string_view text);

// A job script for `sbatch`: "#!/bin/sh" and one exec of `argv`, every word quoted, with
// "$SLURM_ARRAY_TASK_ID" appended when `withTaskId`; the candidate-library variable unset, since
// the plan names the libraries. Written to `fileName`, executable.
void WriteJobScript(const std::string& fileName, const std::vector<std::string>& argv,
                    bool withTaskId);

// A file name for sbatch's --output: Slurm's own "%" patterns written as "%%".
std::string SlurmFileName(std::string_view fileName);

// Submits with `sbatch --parsable ARGS...`; the job's id. Exception with sbatch's message when it
// refuses.
std::string SubmitJob(const std::vector<std::string>& args);

// One task of a job as squeue shows it while it is pending or running.
struct TQueuedTask {
  std::string JobId;    // the array's job id
  int ArrayIndex = -1;  // -1 for a job that is no array
  std::string State;    // "PENDING", "RUNNING", ...
  std::string Reason;   // why it waits, "None" when it runs
  std::string Nodes;
};

// The tasks of `jobIds` that Slurm still has in its queue.
std::vector<TQueuedTask> QueuedTasks(const std::vector<std::string>& jobIds);

// How a task that is no longer queued ended, in words: from Slurm's accounting (sacct) where it
// keeps one, "the Slurm task ended CANCELLED by 0 (exit code 0:15)"; otherwise from what the
// controller still remembers (scontrol show job), "the Slurm task ended TIMEOUT (TimeLimit, exit
// code 0:15; from scontrol, no accounting)", Slurm's reason left out when it is "None"; empty when
// neither knows the task.
std::string EndedTaskReason(const std::string& jobId, int arrayIndex);

// Cancels the jobs (whole arrays); Exception with scancel's message when it fails.
void CancelJobs(const std::vector<std::string>& jobIds);

// The nodes that are drained, draining, down or failing, one "NODE: STATE (REASON)" each.
std::vector<std::string> UnavailableNodes();
