/*
 * Turns the saved results of earlier runs into one HTML page. Each operand is read in command-line
 * order and sorted into the benchmark or the validation list, and the page is rendered from both
 * lists after the last file has been read. The command object at the end ties this to its word on
 * the command line.
 */
#include <iostream>
#include <string>
#include <vector>

#include "candidates/SysUtils.h"
#include "cli/CliCommands.h"
#include "cli/CliExitCodes.h"
#include "cli/CliStreams.h"
#include "results/HtmlReport.h"
#include "results/ResultFiles.h"

namespace {

int RunReport(const TCliArguments& args) {
  if (args.Operands.empty()) throw TUsageError("report needs at least one result file or run log");
  std::vector<TBenchmarkRun> benchmarks;
  std::vector<TValidationRun> validations;
  for (const std::string& fileName : args.Operands) {
    try {
      TResultsFile file = ReadResultsFile(fileName);
      if (file.IsBenchmark) {
        benchmarks.push_back(std::move(file.Benchmark));
      } else {
        validations.push_back(std::move(file.Validation));
      }
    } catch (const Exception& error) {
      // One unreadable file ends the command here, before any of the page has gone to standard
      // output.
      std::cerr << "strtoint32-cli: " << error.Message() << '\n';
      return kExitBadInput;
    }
  }
  std::cout << HtmlReport(benchmarks, validations);
  // The page may still sit in the stream's buffer, so a full disk can show up only at this flush,
  // which therefore decides the exit code.
  return StandardOutputWritten() ? kExitSuccess : kExitOutputFailed;
}

}  // namespace

const TCliCommand ReportCommand = {
    "report",
    "FILE...",
    "writes an HTML report of result files from many runs",
    "Writes one self-contained HTML page to standard output from result files ('validate' or\n"
    "'benchmark' with --format json) and run logs (their last block) of several runs and\n"
    "machines: per target (processor class) each run's context, a table of its entries with\n"
    "their figures, their totals in percent of the reference's and the validation verdicts of\n"
    "the same target, and a chart of the totals (a group per candidate, a bar per placement\n"
    "copy, 95 % intervals as whiskers); then a table of every entry's total in percent of the\n"
    "reference's on each target. The page uses no scripts, fonts or files from elsewhere.\n"
    "Exit code 4 when a file cannot be read or is neither a result file nor a run log.\n",
    {},
    RunReport};
