/*
 * Prints a fixed table of labels and text functions, one line each, in table order. Each text is
 * computed only when its line is reached, so an Exception part way leaves the earlier lines
 * printed and turns the exit code into a failure. Arguments are refused before any text is asked
 * for.
 */
#include <iostream>
#include <string>
#include <vector>

#include "candidates/SysUtils.h"
#include "cli/CliExitCodes.h"
#include "cli/CliSysinfoCommand.h"
#include "sysinfo/QuilvarCPUID.h"
#include "sysinfo/SystemInfoUnit.h"

namespace {

struct TSysinfoLine {
  const char* Label;
  std::string (*Text)();
};

const TSysinfoLine SysinfoLines[] = {
    {"Processor", [] { return ProcessorDescription(); }},
    {"Operating system", OperatingSystemDescription},
    {"Features", ProcessorFeatureText},
    {"Program version", ProgramVersionText},
    {"Compiler", CompilerNameText},
    {"Compiler settings", CompilerSettingsText},
    {"Target", [] { return std::string(TargetNames[ProcessorTarget]); }},
    {"Target text", TargetText},
};

}  // namespace

int CliSysinfo(const std::vector<std::string>& args) {
  if (!args.empty()) {
    std::cerr << "strtoint32-cli: sysinfo takes no arguments\n";
    return kExitUsage;
  }
  try {
    for (const TSysinfoLine& line : SysinfoLines) {
      std::cout << line.Label << ": " << line.Text() << '\n';
    }
  } catch (const Exception& e) {
    std::cerr << "strtoint32-cli: " << e.ClassName() << ": " << e.Message() << '\n';
    return kExitFailure;
  }
  return kExitSuccess;
}
