// strtoint32-cli: the engine's command-line front end.
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "app/ProgramStartup.h"
#include "cli/CliCommands.h"
#include "cli/CliEngineCommands.h"
#include "cli/CliSysinfoCommand.h"

namespace {

struct CliCommand {
  const char* name;
  const char* usage;
  int (*run)(const std::vector<std::string>& args);
};

const CliCommand kCommands[] = {
    {"list", "list", CliList},
    {"convert", "convert [--candidate NAME]... [TEXT]...", CliConvert},
    {"sets", "sets 1|2|3", CliSets},
    {"validate", "validate [--faster] [--show-errors] [NAME]...", CliValidate},
    {"benchmark", "benchmark [NAME]...", CliBenchmark},
    {"sysinfo", "sysinfo", CliSysinfo},
};

int Usage() {
  std::cerr << "usage: strtoint32-cli COMMAND [ARGUMENTS]\n";
  for (const CliCommand& command : kCommands)
    std::cerr << "  strtoint32-cli " << command.usage << '\n';
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  const std::string name = argv[1];
  const std::vector<std::string> args(argv + 2, argv + argc);
  for (const CliCommand& command : kCommands) {
    if (name == command.name) {
      InitialiseModules();
      return command.run(args);
    }
  }
  std::cerr << "strtoint32-cli: unknown command '" << name << "'\n";
  return Usage();
}
