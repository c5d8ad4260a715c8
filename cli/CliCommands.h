#pragma once

#include <string>
#include <vector>

// Each command takes the arguments after its name and returns the process exit code:
// 0 success, 1 a negative verdict, 2 a usage error (reported on standard error).
int CliList(const std::vector<std::string>& args);
int CliConvert(const std::vector<std::string>& args);
