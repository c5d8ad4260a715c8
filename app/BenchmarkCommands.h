#pragma once

#include <string>
#include <vector>

#include "app/MainFormController.h"

// The bodies of the three benchmark commands, for TMainFormController::StartCommand. The timed
// loops run on the command's own worker thread, which does nothing else meanwhile; the report and
// its analysis change on the user-interface thread at the points where the commands analyse.
// Stop ends a command between two sub-benchmarks: the unfinished entry gets no line, nothing more
// is analysed, and no run log is written.

// True when a line contains "Passed" or "Failed" anywhere (validation and failure lines).
bool ReportHoldsValidationLines(const std::vector<std::string>& lines);

TCommandBody BenchmarkCommand(TMainFormController& form);
// Benchmarks every entry in turn, analysing the report after each; a run with a sender (a click)
// is then appended to the benchmark run log. Bench Test runs it without a sender.
TCommandBody BenchmarkAllCommand(TMainFormController& form, bool hasSender);
// Benchmark All three times without a sender, so that repeated runs can be compared.
TCommandBody BenchTestCommand(TMainFormController& form);
