#pragma once

#include <string>
#include <vector>

#include "registry/FunctionRegistry.h"

// Each command takes the arguments after its name and returns the process exit code:
// 0 success, 1 a negative verdict, 2 a usage error (reported on standard error).
int CliList(const std::vector<std::string>& args);
int CliConvert(const std::vector<std::string>& args);

// The entries named on the command line, in the order named, or every entry when none is named;
// false, with a message on standard error, for an unknown name.
bool SelectEntries(const std::vector<std::string>& names, std::vector<TFunctionEntry>& chosen);
