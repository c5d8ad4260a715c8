#pragma once

#include <string>
#include <vector>

class TMainFormController;

// Times the current candidate with the three sub-benchmarks and adds its benchmark line, or its
// failure line when anything goes wrong. Never raises.
void BenchmarkSelectedFunction(TMainFormController& form);

// True when a line contains "Passed" or "Failed" anywhere (validation and failure lines).
bool ReportHoldsValidationLines(const std::vector<std::string>& lines);

void BenchmarkButtonClick(TMainFormController& form);
// Benchmarks every entry in turn, analysing the report after each; a run with a sender (a click)
// is then appended to the benchmark run log. Bench Test runs it without a sender.
void BenchmarkAllButtonClick(TMainFormController& form, bool hasSender);
// Benchmark All three times without a sender, so that repeated runs can be compared.
void BenchTestButtonClick(TMainFormController& form);
