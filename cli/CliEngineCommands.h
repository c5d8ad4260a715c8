#pragma once

#include <string>
#include <vector>

// The engine's commands; each takes the arguments after its name and returns the exit code.

// sets 1|2|3: the benchmark data set, one string per line, in index order.
int CliSets(const std::vector<std::string>& args);

// validate [--faster] [--show-errors] [NAME]...: the validation line of each named entry (every
// entry when none is named); 0 when all passed, 1 when one failed.
int CliValidate(const std::vector<std::string>& args);

// benchmark [NAME]...: the benchmark line, or the failure line, of each named entry (every entry
// when none is named); 0 when all were benchmarked, 1 when one failed.
int CliBenchmark(const std::vector<std::string>& args);
