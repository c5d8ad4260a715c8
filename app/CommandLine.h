#pragma once

#include <string>
#include <string_view>
#include <vector>

class TMainFormController;

// The command-line switches: C clears the two run logs, B runs Benchmark All and ends the
// program, V runs Validate All with Faster Validation off and ends the program.
inline constexpr char ClearLogsSwitch = 'C';
inline constexpr char BenchmarkSwitch = 'B';
inline constexpr char ValidateSwitch = 'V';

// The exit codes of the program. An unattended run (B or V) always ends with one of them; its
// messages go to standard error, and whatever its run log did not receive to standard output.
inline constexpr int ExitRunCompleted = 0;      // the run completed and its block is in the log
inline constexpr int ExitRunFailed = 1;         // an error ended the run; the report's lines follow
inline constexpr int ExitNoDisplay = 2;         // no display, and no switch for an unattended run
inline constexpr int ExitRunLogNotWritten = 3;  // the run completed; its block follows instead
inline constexpr int ExitRunStopped = 4;  // stopped from the window; the report's lines follow

// True when `argument` is "-" or "/" followed by exactly `letter`, in either case.
bool MatchesSwitch(std::string_view argument, char letter);
bool HasSwitch(const std::vector<std::string>& arguments, char letter);
// B or V: the program runs one command and ends.
bool RunsUnattended(const std::vector<std::string>& arguments);

// The automation, run once the window shows: the switches of form.Arguments(). B wins over V;
// with neither the window stays open. An automated run ends the program without writing the
// settings, when its command has ended.
void WMCommandLine(TMainFormController& form);
