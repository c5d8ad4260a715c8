/*
 * Runs Slurm's command line programs as child processes and turns their text output into values.
 * RunProgram does the process work; the functions on top of it build an argument list, test the
 * exit code and split the output into fields. No shell stands between, so arguments need no
 * quoting there; only the job scripts are read by a shell, and their words go through ShellQuoted.
 * Submitting, cancelling and listing nodes throw on failure, while asking how a task ended gives
 * an empty text when there is no answer.
 */
#include "cluster/Slurm.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "candidates/SysUtils.h"
#include "cluster/ClusterFiles.h"
#include "results/RunLog.h"

namespace {

// Reads both pipes until both end, so that neither program blocks on a full pipe.
void CollectOutput(int outFd, int errFd, TProgramRun& run) {
  // Takes over both descriptors and closes each at its end. There is no time limit: the call lasts
  // until no process holds a write end.
  pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
  std::string* const sinks[2] = {&run.Output, &run.Errors};
  int open = 2;
  while (open > 0) {
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      // poll skips negative descriptors and sets their revents to 0, so a finished pipe stays in
      // its slot. Any event leads to a read, as a hangup may come without POLLIN and only read
      // shows whether data is left.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[4096];
      const ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      } else {
        sinks[i]->append(buffer, static_cast<std::size_t>(got));
      }
    }
  }
}

// "a\nb\n" gives "a" and "b": a final newline adds no empty line, while empty lines in between are
// kept.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// Empty fields are kept, so "a||b" gives three parts and an empty text gives one. The result is
// therefore never empty, and callers may take front().
std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find(separator, start);
    // With no further separator the length is far too large, and substr cuts it at the end of the
    // text.
    parts.push_back(text.substr(start, end - start));
    if (end == std::string::npos) return parts;
    start = end + 1;
  }
}

std::string Trimmed(const std::string& text) {
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// The program's first line of complaint, for an exception.
std::string Complaint(const std::string& program, const TProgramRun& run) {
  // Standard output serves only when standard error is empty. Trimming first makes the first line
  // one with text in it.
  const std::string message = Trimmed(run.Errors.empty() ? run.Output : run.Errors);
  return program + " failed" + (message.empty() ? "" : ": " + Lines(message).front());
}

// Job 81 with index 3 is "81_3", Slurm's name for one array task; a negative index means the job
// itself.
std::string TaskName(const std::string& jobId, int arrayIndex) {
  return arrayIndex < 0 ? jobId : jobId + "_" + std::to_string(arrayIndex);
}

// "KEY=VALUE" out of scontrol's one-line record; empty when it is not there.
std::string RecordValue(const std::string& record, const std::string& key) {
  // The '=' belongs to the comparison, so a key does not match a longer one that begins with it. A
  // value ends at the first space.
  for (const std::string& word : Split(record, ' ')) {
    if (word.starts_with(key + "=")) return word.substr(key.size() + 1);
  }
  return "";
}

// -X leaves out the job's steps, -n the header, and -P puts '|' between the fields. The line
// "FAILED|1:0" becomes "the Slurm task ended FAILED (exit code 1:0)". A failing sacct gives an
// empty text, which makes EndedTaskReason ask the controller.
std::string ReasonFromAccounting(const std::string& name) {
  const TProgramRun run =
      RunProgram({"sacct", "-n", "-P", "-X", "-j", name, "-o", "State,ExitCode"});
  if (run.ExitCode != 0) return "";
  for (const std::string& line : Lines(run.Output)) {
    const std::vector<std::string> fields = Split(Trimmed(line), '|');
    if (fields.size() == 2 && !fields[0].empty()) {
      return "the Slurm task ended " + fields[0] + " (exit code " + fields[1] + ")";
    }
  }
  return "";
}

// The controller keeps ended jobs only for a while, so it is the second choice. State FAILED,
// reason NonZeroExitCode and exit code 1:0 give "FAILED (NonZeroExitCode, exit code 1:0; ...)";
// the reason "None" is left out.
std::string ReasonFromController(const std::string& name) {
  const TProgramRun run = RunProgram({"scontrol", "-o", "show", "job", name});
  if (run.ExitCode != 0) return "";
  const std::string state = RecordValue(run.Output, "JobState");
  if (state.empty()) return "";
  const std::string reason = RecordValue(run.Output, "Reason");
  return "the Slurm task ended " + state + " (" + (reason == "None" ? "" : reason + ", ") +
         "exit code " + RecordValue(run.Output, "ExitCode") + "; from scontrol, no accounting)";
}

}  // namespace

TProgramRun RunProgram(const std::vector<std::string>& argv) {
  int out[2];
  int err[2];
  // Close-on-exec keeps the pipe ends out of programs that other threads start. dup2 clears the
  // flag on its copies, so the child's standard output and error stay open.
  if (pipe2(out, O_CLOEXEC) != 0) throw Exception("cannot run " + argv[0] + ": pipe failed");
  if (pipe2(err, O_CLOEXEC) != 0) {
    close(out[0]);
    close(out[1]);
    throw Exception("cannot run " + argv[0] + ": pipe failed");
  }
  // Built before the fork, because the child of a process with threads must not allocate memory.
  // The pointers refer to the strings in `argv`, which outlive the call.
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], STDOUT_FILENO);
    dup2(err[1], STDERR_FILENO);
    // A program that reads its input finds the end at once and does not take the caller's.
    const int devNull = open("/dev/null", O_RDONLY);
    if (devNull >= 0) dup2(devNull, STDIN_FILENO);
    execvp(args[0], args.data());
    // Only what is safe between fork and exec in a process with threads.
    const char* const reason = strerror(errno);
    const char* const pieces[] = {"cannot run ", args[0], ": ", reason, "\n"};
    for (const char* piece : pieces) {
      if (write(STDERR_FILENO, piece, strlen(piece)) < 0) break;
    }
    // _exit, unlike exit, neither runs the parent's exit handlers nor writes out its copied stream
    // buffers a second time.
    _exit(127);
  }
  // While the parent held the write ends, the pipes would never end and CollectOutput would wait
  // forever.
  close(out[1]);
  close(err[1]);
  if (pid < 0) {
    close(out[0]);
    close(err[0]);
    throw Exception("cannot run " + argv[0] + ": " + std::strerror(errno));
  }
  TProgramRun run;
  // Read before waiting: a child blocked on a full pipe would never exit.
  CollectOutput(out[0], err[0], run);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A program ended by a signal gets -1, so a test for a nonzero code counts it as failed.
  run.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  // A program may itself exit with 127, so the text that the child writes after a failed exec must
  // be there too.
  if (run.ExitCode == 127 && run.Errors.starts_with("cannot run ")) {
    throw Exception(Trimmed(run.Errors));
  }
  return run;
}

// Splits as a shell would, but expands nothing and refuses what a shell would act on. The text -p
// "big mem" --mem=4G gives three words: -p, big mem and --mem=4G.
std::vector<std::string> SplitSbatchOptions(std::string_view options) {
  constexpr std::string_view kShellCharacters = ";&|<>()$`\n\r";
  std::vector<std::string> words;
  std::string word;
  // Kept apart from word.empty(), so that a pair of quotes with nothing inside still makes an
  // empty word.
  bool inWord = false;
  for (std::size_t i = 0; i < options.size(); ++i) {
    const char c = options[i];
    if (c == ' ' || c == '\t') {
      if (inWord) words.push_back(word);
      word.clear();
      inWord = false;
      continue;
    }
    inWord = true;
    if (c == '\\') {
      if (i + 1 == options.size()) throw Exception("--sbatch: a backslash at the end");
      word += options[++i];
    } else if (c == '\'' || c == '"') {
      const std::size_t close = options.find(c, i + 1);
      if (close == std::string_view::npos) throw Exception("--sbatch: an unmatched quote");
      const std::string_view quoted = options.substr(i + 1, close - i - 1);
      // A shell would interpret these characters inside double quotes. Inside single quotes they
      // are plain text and are taken as they are.
      if (c == '"' && quoted.find_first_of("$`\\") != std::string_view::npos) {
        throw Exception("--sbatch: '$', '`' and '\\' are not taken inside double quotes");
      }
      // Added to the current word, not made a new one: --comment="a b" stays one word.
      word += quoted;
      i = close;
    } else if (kShellCharacters.find(c) != std::string_view::npos) {
      throw Exception(std::string("--sbatch: the character '") +
                      (c == '\n' ? "\\n" : std::string(1, c)) +
                      "' is not taken outside quotes; the options are no shell command");
    } else {
      word += c;
    }
  }
  if (inWord) words.push_back(word);
  return words;
}

std::string ShellQuoted(std::string_view text) {
  std::string quoted = "'";
  // Within single quotes only the quote itself is special: it closes the text, adds an escaped
  // quote and opens it again, so it's becomes 'it'\''s'.
  for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

void WriteJobScript(const std::string& fileName, const std::vector<std::string>& argv,
                    bool withTaskId) {
  // exec puts the program in the shell's place, so its exit code is the script's.
  std::string command = "exec";
  for (const std::string& word : argv) command += " " + ShellQuoted(word);
  // In double quotes and not through ShellQuoted, because the shell must expand it when the task
  // runs.
  if (withTaskId) command += " \"$SLURM_ARRAY_TASK_ID\"";
  ReplaceWholeFile(fileName, "#!/bin/sh\nunset STRTOINT32_CANDIDATES\n" + command + "\n");
  if (chmod(fileName.c_str(), 0755) != 0) {
    throw Exception("Cannot create file \"" + fileName + "\". " + std::strerror(errno));
  }
}

std::string SlurmFileName(std::string_view fileName) {
  std::string escaped;
  // Slurm reads '%' in an output name as the start of a pattern and "%%" as a plain percent sign:
  // "50%a" becomes "50%%a".
  for (const char c : fileName) escaped += c == '%' ? std::string("%%") : std::string(1, c);
  return escaped;
}

// With --parsable sbatch prints the id without a sentence around it; "4711;alpha" gives 4711.
std::string SubmitJob(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {"sbatch", "--parsable"};
  argv.insert(argv.end(), args.begin(), args.end());
  const TProgramRun run = RunProgram(argv);
  if (run.ExitCode != 0) throw Exception(Complaint("sbatch", run));
  // "JOBID" or "JOBID;CLUSTER".
  const std::string id = Split(Trimmed(run.Output), ';').front();
  if (id.empty()) throw Exception("sbatch gave no job id");
  return id;
}

std::vector<TQueuedTask> QueuedTasks(const std::vector<std::string>& jobIds) {
  if (jobIds.empty()) return {};
  std::string list;
  for (const std::string& id : jobIds) list += (list.empty() ? "" : ",") + id;
  // One line per array task (-r); the array's job id, its index ("N/A" for none).
  const TProgramRun run = RunProgram({"squeue", "-h", "-r", "-j", list, "-o", "%F|%K|%T|%r|%N"});
  // A job that left the queue long ago is an error for squeue: then none of them is queued.
  if (run.ExitCode != 0) {
    if (run.Errors.find("Invalid job id") != std::string::npos) return {};
    throw Exception(Complaint("squeue", run));
  }
  std::vector<TQueuedTask> tasks;
  for (const std::string& line : Lines(run.Output)) {
    const std::vector<std::string> fields = Split(Trimmed(line), '|');
    // A pending task has no node yet, but "81|3|PENDING|Priority|" still splits into five fields,
    // the last one empty. A line with another count is skipped.
    if (fields.size() != 5) continue;
    TQueuedTask task{fields[0], -1, fields[2], fields[3], fields[4]};
    // Only digits go to std::stoi, which would throw on "N/A"; such a job keeps the index -1.
    if (!fields[1].empty() && fields[1].find_first_not_of("0123456789") == std::string::npos) {
      task.ArrayIndex = std::stoi(fields[1]);
    }
    tasks.push_back(std::move(task));
  }
  return tasks;
}

std::string EndedTaskReason(const std::string& jobId, int arrayIndex) {
  const std::string name = TaskName(jobId, arrayIndex);
  const std::string fromAccounting = ReasonFromAccounting(name);
  return fromAccounting.empty() ? ReasonFromController(name) : fromAccounting;
}

void CancelJobs(const std::vector<std::string>& jobIds) {
  // scancel without a job id is an error, so a run with nothing submitted ends here.
  if (jobIds.empty()) return;
  std::vector<std::string> argv = {"scancel"};
  argv.insert(argv.end(), jobIds.begin(), jobIds.end());
  const TProgramRun run = RunProgram(argv);
  if (run.ExitCode != 0) throw Exception(Complaint("scancel", run));
}

std::vector<std::string> UnavailableNodes() {
  const TProgramRun run =
      RunProgram({"sinfo", "-h", "-N", "-t", "drain,down,fail", "-o", "%N|%T|%E"});
  if (run.ExitCode != 0) throw Exception(Complaint("sinfo", run));
  std::vector<std::string> nodes;
  for (const std::string& line : Lines(run.Output)) {
    const std::vector<std::string> fields = Split(Trimmed(line), '|');
    if (fields.size() != 3) continue;
    const std::string node = fields[0] + ": " + fields[1] + " (" + fields[2] + ")";
    // With -N a node is listed once for each partition it belongs to, so repeated lines are
    // dropped.
    if (std::find(nodes.begin(), nodes.end(), node) == nodes.end()) nodes.push_back(node);
  }
  return nodes;
}
