#include "app/CommandLine.h"

#include <unistd.h>

#include <atomic>
#include <optional>

#include "app/BenchmarkCommands.h"
#include "app/MainFormController.h"
#include "app/ValidationCommands.h"
#include "results/RunLog.h"
#include "supervision/StopSignals.h"

namespace {

char UpperCase(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
}

// Deletes a run log when there is one; a failed deletion is not reported.
void DeleteLog(const std::string& fileName) {
  unlink(fileName.c_str());
}

// The block that the run log did not receive: header, system line, the report, an empty line,
// then the lines meant to follow it. Without header and system line when the system cannot be
// described.
std::vector<std::string> UnloggedBlock(TMainFormController& form, const char* headerFormat) {
  std::vector<std::string> block;
  try {
    block = {RunLogHeaderLine(headerFormat), RunLogSystemLine()};
  } catch (const std::exception&) {
    block.clear();
  }
  block.insert(block.end(), form.ReportLines().begin(), form.ReportLines().end());
  block.emplace_back();
  block.insert(block.end(), form.LinesAfterLastBlock().begin(), form.LinesAfterLastBlock().end());
  return block;
}

// The end of an unattended run: nothing the run produced is lost, and the exit code says how it
// ended. The command's own error is already on standard error.
void EndUnattendedRun(TMainFormController& form, const TCommandOutcome& outcome,
                      const char* headerFormat) {
  TMainFormView& view = form.View();
  if (outcome.End == TCommandEnd::Completed) {
    view.EndProgram(ExitRunCompleted);
    return;
  }
  int exitCode = ExitRunFailed;
  std::vector<std::string> lines = form.ReportLines();
  std::string what = "The report's lines";
  if (outcome.End == TCommandEnd::RunLogFailed) {
    exitCode = ExitRunLogNotWritten;
    lines = UnloggedBlock(form, headerFormat);
    what = "The run log's block";
  } else if (outcome.End == TCommandEnd::Stopped) {
    exitCode = ExitRunStopped;
    what = "The run was stopped. The report's lines";
  }
  view.ShowErrorBox(what + " follow on standard output.");
  if (!view.WriteStandardOutput(JoinLinesCrLf(lines)))
    view.ShowErrorBox("Standard output cannot be written: the lines are lost.");
  view.EndProgram(exitCode);
}

// SIGINT and SIGTERM stop an unattended run as Stop does: the lines follow and the exit code is
// ExitRunStopped. Once the run has ended the signals do what they did before it.
std::optional<TStopOnSignals> unattendedSignals;

void RunUnattended(TMainFormController& form, TCommandBody command, const char* headerFormat) {
  form.View().PrepareForUnattendedRun();
  unattendedSignals.emplace(form.StopFlag());
  form.StartCommand(std::move(command), [&form, headerFormat](const TCommandOutcome& outcome) {
    unattendedSignals.reset();
    EndUnattendedRun(form, outcome, headerFormat);
  });
  // The start clears the flag: a signal that came before it still stops the run.
  if (unattendedSignals && unattendedSignals->Signal() != 0) form.StopButtonClick();
}

}  // namespace

bool MatchesSwitch(std::string_view argument, char letter) {
  return argument.size() == 2 && (argument[0] == '-' || argument[0] == '/') &&
         UpperCase(argument[1]) == UpperCase(letter);
}

bool HasSwitch(const std::vector<std::string>& arguments, char letter) {
  for (const std::string& argument : arguments) {
    if (MatchesSwitch(argument, letter)) return true;
  }
  return false;
}

bool RunsUnattended(const std::vector<std::string>& arguments) {
  return HasSwitch(arguments, BenchmarkSwitch) || HasSwitch(arguments, ValidateSwitch);
}

void WMCommandLine(TMainFormController& form) {
  const std::vector<std::string>& arguments = form.Arguments();
  if (HasSwitch(arguments, ClearLogsSwitch)) {
    DeleteLog(form.ValidationLogName());
    DeleteLog(form.BenchmarkLogName());
  }
  if (HasSwitch(arguments, BenchmarkSwitch)) {
    RunUnattended(form, BenchmarkAllCommand(form, true), BenchmarkLogHeader);
  } else if (HasSwitch(arguments, ValidateSwitch)) {
    form.View().SetFasterValidationChecked(false);
    RunUnattended(form, ValidateAllCommand(form), ValidationLogHeader);
  }
}
