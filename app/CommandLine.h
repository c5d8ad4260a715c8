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

// True when `argument` is "-" or "/" followed by exactly `letter`, in either case.
bool MatchesSwitch(std::string_view argument, char letter);
bool HasSwitch(const std::vector<std::string>& arguments, char letter);

// The automation, run once the window shows: the switches of form.Arguments(). B wins over V;
// with neither the window stays open. An automated run ends the program without writing the
// settings.
void WMCommandLine(TMainFormController& form);
