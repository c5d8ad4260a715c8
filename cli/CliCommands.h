#pragma once

#include <span>
#include <string>
#include <vector>

#include "cli/CliOptions.h"
#include "registry/FunctionRegistry.h"

// One command of strtoint32-cli: its name, its options and what it does. Run returns the exit
// code (CliExitCodes.h) and raises TUsageError for operands it does not accept.
struct TCliCommand {
  const char* Name;
  const char* Operands;  // as the usage line shows them: "[NAME]..."
  const char* Brief;     // what it does, for the program's list of commands
  const char* Summary;   // the command's help, lines ending in LF
  std::span<const TCliOption> Options;
  int (*Run)(const TCliArguments& args);
};

extern const TCliCommand ListCommand;
extern const TCliCommand ConvertCommand;
extern const TCliCommand SetsCommand;
extern const TCliCommand ValidateCommand;
extern const TCliCommand BenchmarkCommand;
extern const TCliCommand SysinfoCommand;
extern const TCliCommand CompareCommand;
extern const TCliCommand ReportCommand;
extern const TCliCommand ClusterCommand;

// The entries named, in the order named, or every entry when none is named; TUsageError for an
// unknown name.
std::vector<TFunctionEntry> SelectEntries(const std::vector<std::string>& names);

// Raises TUsageError unless the command was given no operands.
void ExpectNoOperands(const TCliArguments& args);
