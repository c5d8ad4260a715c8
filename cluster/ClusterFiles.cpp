/*
 * Stores a cluster run's plan and its task results as lines of tab-separated, escaped fields, and
 * reads them back. The writers build the whole text in memory with Line and hand it to
 * ReplaceWholeFile. The readers get split and unescaped fields from ReadFieldLines and choose a
 * branch by the first one, the key. A key without a branch is an error, so a key added to a writer
 * needs its branch in the matching reader. Keys that fill lists may repeat, and their order in the
 * file becomes the order in the list.
 */
#include "cluster/ClusterFiles.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cstring>
#include <fstream>
#include <sstream>

#include "candidates/SysUtils.h"
#include "results/RunLog.h"

namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

// Callers count on this not returning: Number would otherwise go on to hand back a value it failed
// to parse.
[[noreturn]] void RaiseBadFile(const std::string& fileName, const std::string& why) {
  throw Exception("\"" + fileName + "\" is no cluster plan or task result: " + why);
}

// Takes digits of either case; -1 for any other character, which UnescapeField tests before it
// combines two digits.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Splits first and unescapes afterwards, so a TAB inside a value, written as \t, is not taken for
// a separator. Even an empty line gives one empty field, which is why the readers may use
// fields[0] before they check the count.
std::vector<std::string> SplitFields(const std::string& line) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (;;) {
    const std::size_t tab = line.find('\t', start);
    // For the last field `tab` is npos, and substr cuts the oversized length down to the end of
    // the line.
    fields.push_back(UnescapeField(line.substr(start, tab - start)));
    if (tab == std::string::npos) return fields;
    start = tab + 1;
  }
}

std::string Line(std::initializer_list<std::string_view> fields) {
  std::string line;
  for (const std::string_view field : fields) {
    // A still empty line marks the first field, so that field must not be empty; the callers pass
    // the key there.
    if (!line.empty()) line += '\t';
    line += EscapeField(field);
  }
  return line + '\n';
}

// The lines of a file split into fields; none when the file does not exist.
std::optional<std::vector<std::vector<std::string>>> ReadFieldLines(const std::string& fileName) {
  std::ifstream in(fileName, std::ios::binary);
  if (!in) {
    // A missing file is kept apart from other failures because it is normal for a task that has
    // not finished: ReadTaskResult passes it on as no result, while ReadPlan makes it an error.
    if (errno == ENOENT) return std::nullopt;
    throw Exception("Cannot open file \"" + fileName + "\". " + std::strerror(errno));
  }
  std::vector<std::vector<std::string>> lines;
  std::string line;
  while (std::getline(in, line)) lines.push_back(SplitFields(line));
  return lines;
}

template <typename TNumber>
TNumber Number(const std::string& fileName, const std::string& text) {
  TNumber value{};
  const char* const end = text.data() + text.size();
  const std::from_chars_result read = std::from_chars(text.data(), end, value);
  // The number must fill the whole text: for "12a" the parse stops at the 'a', short of `end`, and
  // is refused. A leading blank or plus sign and a value out of TNumber's range are refused too,
  // as is a minus sign for an unsigned type.
  if (text.empty() || read.ec != std::errc() || read.ptr != end) {
    RaiseBadFile(fileName, "'" + text + "' is no number");
  }
  return value;
}

std::string Text(double value) {
  char text[64];
  const std::to_chars_result written = std::to_chars(text, text + sizeof text, value);
  return std::string(text, written.ptr);
}

std::string TaskList(const std::vector<int>& tasks) {
  std::string list;
  for (const int task : tasks) list += (list.empty() ? "" : ",") + std::to_string(task);
  return list;
}

std::vector<int> ParseTaskList(const std::string& fileName, const std::string& list) {
  std::vector<int> tasks;
  std::size_t start = 0;
  // An empty list gives no tasks. For "3,5" the second search finds no comma and is cut to the
  // size, 3, so `start` becomes 4 and ends the loop. After a trailing comma `start` equals the
  // size, and the empty rest is refused by Number.
  while (start <= list.size() && !list.empty()) {
    const std::size_t comma = std::min(list.find(',', start), list.size());
    tasks.push_back(Number<int>(fileName, list.substr(start, comma - start)));
    start = comma + 1;
  }
  return tasks;
}

const char* KindName(TClusterKind kind) {
  return kind == TClusterKind::Validation ? "validation" : "benchmark";
}

}  // namespace

std::string EscapeField(std::string_view text) {
  std::string escaped;
  for (const char c : text) {
    // Where char is signed, a UTF-8 byte such as 0xC3 would be negative and count as below 0x20;
    // as an unsigned value it passes through unescaped.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\\') {
      escaped += "\\\\";
    } else if (c == '\t') {
      escaped += "\\t";
    } else if (c == '\n') {
      escaped += "\\n";
    } else if (c == '\r') {
      escaped += "\\r";
    } else if (byte < 0x20 || byte == 0x7f) {
      // The high half of the byte comes first: 0x1b becomes \x1b.
      escaped += {'\\', 'x', kHexDigits[byte >> 4], kHexDigits[byte & 15]};
    } else {
      escaped += c;
    }
  }
  return escaped;
}

std::string UnescapeField(std::string_view text) {
  std::string plain;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      plain += text[i];
      continue;
    }
    // A backslash at the very end gives NUL here, which matches no branch and so is raised as a
    // bad escape.
    const char next = i + 1 < text.size() ? text[++i] : '\0';
    if (next == '\\') {
      plain += '\\';
    } else if (next == 't') {
      plain += '\t';
    } else if (next == 'n') {
      plain += '\n';
    } else if (next == 'r') {
      plain += '\r';
    } else if (next == 'x' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
               HexValue(text[i + 2]) >= 0) {
      // `i` stands on the x, with the two digits behind it: "1b" gives 1 * 16 + 11 = 27. Both
      // digits are then skipped, and the loop steps on to the next character.
      plain += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
      i += 2;
    } else {
      throw Exception("bad escape in the results folder");
    }
  }
  return plain;
}

int TClusterPlan::TaskCount() const {
  if (Kind == TClusterKind::Benchmark) return static_cast<int>(NodeKinds.size());
  const int entries = static_cast<int>(Entries.size());
  // Rounds up so that a last, partly filled task counts: 7 entries at 3 per task give (7 + 2) / 3
  // = 3 tasks. PerTask must be at least 1, which ReadPlan enforces.
  return (entries + PerTask - 1) / PerTask;
}

std::vector<std::size_t> TClusterPlan::TaskEntries(int task) const {
  std::vector<std::size_t> indices;
  // Benchmark tasks differ by node and not by entry, so each one measures the full list.
  if (Kind == TClusterKind::Benchmark) {
    for (std::size_t i = 0; i < Entries.size(); ++i) indices.push_back(i);
    return indices;
  }
  const std::size_t first = static_cast<std::size_t>(task) * static_cast<std::size_t>(PerTask);
  // With 7 entries at 3 per task, task 2 starts at index 6 and gets that one entry. A task number
  // past the last gives an empty list.
  for (std::size_t i = first; i < Entries.size() && i < first + PerTask; ++i) indices.push_back(i);
  return indices;
}

std::string PlanFile(const std::string& folder) {
  return folder + "/cluster.plan";
}

std::string TaskResultFile(const std::string& folder, int task) {
  return folder + "/tasks/task-" + std::to_string(task) + ".txt";
}

std::string TaskJsonFile(const std::string& folder, int task) {
  return folder + "/tasks/task-" + std::to_string(task) + ".json";
}

std::string LogsFolder(const std::string& folder) {
  return folder + "/logs";
}

TClusterPlan ReadPlan(const std::string& folder) {
  const std::string fileName = PlanFile(folder);
  const auto lines = ReadFieldLines(fileName);
  if (!lines) {
    throw Exception("Cannot open file \"" + fileName + "\". " + std::strerror(ENOENT));
  }
  TClusterPlan plan;
  // Needed because Kind has a default, which would hide that the line is absent.
  bool kindSeen = false;
  for (const std::vector<std::string>& fields : *lines) {
    const std::string& key = fields[0];
    if (fields.size() < 2) RaiseBadFile(fileName, "a line without a value");
    const std::string& value = fields[1];
    TClusterValidationSettings& validation = plan.Validation;
    if (key == "kind") {
      if (value != "validation" && value != "benchmark") RaiseBadFile(fileName, "unknown kind");
      plan.Kind = value == "validation" ? TClusterKind::Validation : TClusterKind::Benchmark;
      kindSeen = true;
    } else if (key == "program") {
      plan.Program = value;
    } else if (key == "library") {
      plan.Libraries.push_back(value);
    } else if (key == "entry") {
      plan.Entries.push_back(value);
    } else if (key == "per_task") {
      plan.PerTask = Number<int>(fileName, value);
      // TaskCount divides by this value.
      if (plan.PerTask < 1) RaiseBadFile(fileName, "per_task below 1");
    } else if (key == "retries_left") {
      plan.RetriesLeft = Number<int>(fileName, value);
    } else if (key == "sbatch") {
      plan.SbatchWords.push_back(value);
    } else if (key == "faster") {
      validation.Faster = value == "1";
    } else if (key == "extended") {
      validation.Extended = value == "1";
    } else if (key == "show_errors") {
      validation.ShowErrors = value == "1";
    } else if (key == "jobs") {
      validation.Jobs = Number<int>(fileName, value);
    } else if (key == "call_timeout") {
      validation.CallTimeout = Number<double>(fileName, value);
      // One line carries the time limit for both kinds of run. WritePlan takes it from the
      // validation settings, so the two are equal after reading.
      plan.Benchmark.CallTimeout = validation.CallTimeout;
    } else if (key == "process") {
      validation.Process = value;
    } else if (key == "benchmark_mode") {
      plan.Benchmark.Mode = value;
    } else if (key == "relative") {
      plan.Benchmark.Relative = value == "1";
    } else if (key == "node_kind" && fields.size() == 3) {
      // The three-field keys check their count in the condition, so a line with another count
      // falls through to the unknown-line error.
      plan.NodeKinds.emplace_back(value, fields[2]);
    } else if (key == "random_start") {
      plan.RandomStart = Number<uint32_t>(fileName, value);
    } else if (key == "submission" && fields.size() == 3) {
      plan.Submissions.push_back({value, ParseTaskList(fileName, fields[2])});
    } else if (key == "task_start" && fields.size() == 3) {
      // Keyed by task: a later line for the same task replaces the earlier state.
      plan.TaskStarts[Number<int>(fileName, value)] = Number<uint32_t>(fileName, fields[2]);
    } else if (key == "merge_job") {
      plan.MergeJobs.push_back(value);
    } else {
      RaiseBadFile(fileName, "unknown line '" + key + "'");
    }
  }
  // Also catches an empty file, for which the loop above does not run at all.
  if (!kindSeen || plan.Program.empty()) RaiseBadFile(fileName, "no kind or program");
  return plan;
}

// Nothing is merged with a plan already on disk, so `plan` must be complete, including its earlier
// submissions and jobs. ReadPlan accepts the different keys in any order, but the order among
// lines of one key carries meaning, as for entries, whose positions decide which task gets them.
void WritePlan(const std::string& folder, const TClusterPlan& plan) {
  std::string text = Line({"kind", KindName(plan.Kind)}) + Line({"program", plan.Program});
  for (const std::string& library : plan.Libraries) text += Line({"library", library});
  const TClusterValidationSettings& validation = plan.Validation;
  text += Line({"per_task", std::to_string(plan.PerTask)}) +
          Line({"retries_left", std::to_string(plan.RetriesLeft)}) +
          Line({"faster", validation.Faster ? "1" : "0"}) +
          Line({"extended", validation.Extended ? "1" : "0"}) +
          Line({"show_errors", validation.ShowErrors ? "1" : "0"}) +
          Line({"jobs", std::to_string(validation.Jobs)}) +
          Line({"call_timeout", Text(validation.CallTimeout)}) +
          Line({"process", validation.Process}) + Line({"benchmark_mode", plan.Benchmark.Mode}) +
          Line({"relative", plan.Benchmark.Relative ? "1" : "0"}) +
          Line({"random_start", std::to_string(plan.RandomStart)});
  for (const std::string& word : plan.SbatchWords) text += Line({"sbatch", word});
  for (const auto& [how, value] : plan.NodeKinds) text += Line({"node_kind", how, value});
  for (const std::string& entry : plan.Entries) text += Line({"entry", entry});
  for (const TSubmission& submission : plan.Submissions) {
    text += Line({"submission", submission.JobId, TaskList(submission.Tasks)});
  }
  for (const auto& [task, state] : plan.TaskStarts) {
    text += Line({"task_start", std::to_string(task), std::to_string(state)});
  }
  for (const std::string& job : plan.MergeJobs) text += Line({"merge_job", job});
  ReplaceWholeFile(PlanFile(folder), text);
}

void WriteTaskResult(const std::string& folder, const TTaskResult& result) {
  const TRunContext& run = result.Run;
  std::string text = Line({"task", std::to_string(result.Task)}) +
                     Line({"random_start", std::to_string(result.RandomStart)}) +
                     Line({"random_end", std::to_string(result.RandomEnd)}) +
                     Line({"program", run.Program}) + Line({"version", run.Version}) +
                     Line({"processor", run.Processor}) + Line({"os", run.OperatingSystem}) +
                     Line({"target", run.Target}) + Line({"date", run.Date}) +
                     Line({"system", result.SystemLine});
  for (const TValidationResult& entry : result.Validation) {
    // Eight fields with the key, the exact count ReadTaskResult asks for, so both sides must
    // change together. An absent address is written as "-", which keeps it distinct from the
    // number 0.
    text += Line({"result", entry.Name, std::string(1, entry.Placement), entry.Passed ? "1" : "0",
                  std::to_string(entry.FailingTest), entry.Detail,
                  entry.Address ? std::to_string(*entry.Address) : "-", entry.Library});
  }
  for (const std::string& line : result.ReportLines) text += Line({"report", line});
  // Left out when empty; the reader then keeps its empty default.
  if (!result.LineAfterBlock.empty()) text += Line({"after_block", result.LineAfterBlock});
  ReplaceWholeFile(TaskResultFile(folder, result.Task), text);
}

std::optional<TTaskResult> ReadTaskResult(const std::string& folder, int task) {
  const std::string fileName = TaskResultFile(folder, task);
  const auto lines = ReadFieldLines(fileName);
  if (!lines) return std::nullopt;
  TTaskResult result;
  // Taken from the argument; a task line in the file is only compared with it. Other keys that do
  // not occur leave their defaults in the result.
  result.Task = task;
  for (const std::vector<std::string>& fields : *lines) {
    if (fields.size() < 2) RaiseBadFile(fileName, "a line without a value");
    const std::string& key = fields[0];
    const std::string& value = fields[1];
    TRunContext& run = result.Run;
    if (key == "task") {
      // Catches a result file that was copied or renamed to another task's name.
      if (Number<int>(fileName, value) != task) RaiseBadFile(fileName, "another task's result");
    } else if (key == "random_start") {
      result.RandomStart = Number<uint32_t>(fileName, value);
    } else if (key == "random_end") {
      result.RandomEnd = Number<uint32_t>(fileName, value);
    } else if (key == "program") {
      run.Program = value;
    } else if (key == "version") {
      run.Version = value;
    } else if (key == "processor") {
      run.Processor = value;
    } else if (key == "os") {
      run.OperatingSystem = value;
    } else if (key == "target") {
      run.Target = value;
    } else if (key == "date") {
      run.Date = value;
    } else if (key == "system") {
      result.SystemLine = value;
    } else if (key == "result" && fields.size() == 8 && fields[2].size() == 1) {
      TValidationResult entry;
      entry.Name = value;
      entry.Placement = fields[2][0];
      entry.Passed = fields[3] == "1";
      entry.FailingTest = Number<int>(fileName, fields[4]);
      entry.Detail = fields[5];
      // For "-" the address stays unset.
      if (fields[6] != "-") entry.Address = Number<std::uintptr_t>(fileName, fields[6]);
      entry.Library = fields[7];
      result.Validation.push_back(std::move(entry));
    } else if (key == "report") {
      result.ReportLines.push_back(value);
    } else if (key == "after_block") {
      result.LineAfterBlock = value;
    } else {
      RaiseBadFile(fileName, "unknown line '" + key + "'");
    }
  }
  return result;
}

void MakeFolders(const std::string& folder) {
  // The search starts at index 1 so that the slash of an absolute path does not make a part of its
  // own: "/a/b" creates "/a" and then "/a/b". Parents have to come first, since mkdir makes one
  // level at a time.
  for (std::size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
    const std::string part = folder.substr(0, slash);
    // A folder that exists already is fine, also when another process creates it at the same
    // moment; checking beforehand would leave a gap for that.
    if (!part.empty() && mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) {
      throw Exception("Cannot create folder \"" + part + "\". " + std::strerror(errno));
    }
    // Without a further slash, `part` was the whole path, so the last level is done.
    if (slash == std::string::npos) return;
  }
}
