#pragma once

#include <string>
#include <vector>

#include "registry/FunctionRegistry.h"

// Prints, for each of `entries`, how the time of one pass over sub-benchmark `subBench`'s set
// (0 to 2) falls over `passes` consecutive passes from the state the entries before it left, in
// the unit of that sub-benchmark's figure. Before each entry, `others` passes of every other entry
// over the set (0: none) stand for the rotation that runs between two visits.
void PrintLearningCurves(const std::vector<TFunctionEntry>& entries, int subBench, int passes,
                         int others);
