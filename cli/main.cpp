// strtoint32-cli: the engine's command-line front end.
#include <string>
#include <vector>

#include "cli/CliMain.h"
#include "cli/CliStreams.h"
#include "startup/ProgramStartup.h"

int main(int argc, char** argv) {
  // Comes before the modules start, so that no file they open can take descriptor 0, 1 or 2.
  ReserveStandardDescriptors();
  InitialiseModules();
  const std::vector<std::string> args(argv + 1, argv + argc);
  return RunCli(args);
}
