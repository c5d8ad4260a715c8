#pragma once

#include <string>
#include <vector>

#include "app/MainFormController.h"

// The bodies of the three benchmark commands, for TMainFormController::StartCommand. They time
// through the engine's BenchmarkEntries (TEngineOperations), whose timed loops run on the
// command's own worker thread, which does nothing else meanwhile; the report and its analysis
// change on the user-interface thread at the points where the commands analyse.
//
// The specified mode benchmarks the entries one at a time, each after the selection has moved to
// it: the engine checks the entry before timing it (a broken calling convention or a wrong value
// gives its failure line) and fails a timed loop past its limit. The precise mode measures all
// entries of a pass together, then adds their lines in order, each analysed as in the specified
// mode. After every completed command the window shows the run's noise verdict (over all its
// passes) and, with relative figures, the relative lines beside the report; Benchmark All writes
// the noise line after its run log block. Stop ends a command between two timed runs or visits:
// the unfinished entry (in the precise mode the whole pass) gets no line, nothing more is
// analysed, and no run log is written.

// True when a line contains "Passed" or "Failed" anywhere (validation and failure lines).
bool ReportHoldsValidationLines(const std::vector<std::string>& lines);

TCommandBody BenchmarkCommand(TMainFormController& form);
// Benchmarks every entry in turn, analysing the report after each; a run with a sender (a click)
// is then appended to the benchmark run log. Bench Test runs it without a sender.
TCommandBody BenchmarkAllCommand(TMainFormController& form, bool hasSender);
// Benchmark All three times without a sender, so that repeated runs can be compared.
TCommandBody BenchTestCommand(TMainFormController& form);
