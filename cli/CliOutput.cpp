/*
 * Gives the commands engine setup, a progress text rewritten in place, failure messages and the
 * description of a run. Progress and failures go to standard error, which leaves standard output
 * to the results. TProgress remembers whether its text is showing, so clearing twice writes
 * nothing more.
 */
#include "cli/CliOutput.h"

#include <unistd.h>

#include <ctime>

#include "benchmark/SubBench.h"
#include "registry/FunctionRegistry.h"
#include "sysinfo/QuilvarCPUID.h"
#include "sysinfo/SystemInfoUnit.h"
#include "validation/FailureReport.h"
#include "validation/ValidationSets.h"

void PrepareEngine() {
  BuildDataSets();
  ReadTimerFrequency();
  SortFunctions();
}

TProgress::TProgress() : shown_(isatty(STDERR_FILENO) == 1) {}

void TProgress::Show(const std::string& text) {
  if (!shown_) return;
  // Returns to the first column and erases to the end of the line, so a shorter text leaves no
  // tail of a longer one.
  std::cerr << "\r\033[K" << text << std::flush;
  pending_ = true;
}

void TProgress::Clear() {
  if (!pending_) return;
  std::cerr << "\r\033[K" << std::flush;
  pending_ = false;
}

void ReportFailure(const std::string& name, const std::string& what, const std::string& detail) {
  std::cerr << "strtoint32-cli: " << name << " failed " << what;
  if (!detail.empty()) std::cerr << " (" << MessageWithVisibleNuls(detail) << ")";
  std::cerr << '\n';
}

TFormat FormatOption(const TCliArguments& args) {
  const std::string format = args.Value("--format", "text");
  if (format == "text") return TFormat::Text;
  if (format == "json") return TFormat::Json;
  if (format == "csv") return TFormat::Csv;
  throw TUsageError("--format is text, json or csv, not '" + format + "'");
}

TRunContext CurrentRunContext() {
  return {"strtoint32-cli",       ProgramVersionText(),
          ProcessorDescription(), OperatingSystemDescription(),
          TargetText(),           Iso8601Utc(std::time(nullptr))};
}
