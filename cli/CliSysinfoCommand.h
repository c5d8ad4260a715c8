#pragma once

#include <string>
#include <vector>

// strtoint32-cli sysinfo: the system texts, one "label: text" line each. Takes no arguments.
int CliSysinfo(const std::vector<std::string>& args);
