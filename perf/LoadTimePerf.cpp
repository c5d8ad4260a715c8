// strtoint32-loadtime LIBRARY...: how long the probe in a child process and the loading into this
// process take for each candidate library, after the built-in modules' start-up.
#include <cstdio>
#include <string>
#include <vector>

#include "startup/CandidateLibraries.h"
#include "startup/ProgramStartup.h"

int main(int argc, char** argv) {
  InitialiseModules();
  const std::vector<std::string> files(argv + 1, argv + argc);
  bool anyProblem = false;
  std::printf("library\tentries\tprobe_ms\tload_ms\n");
  for (const TLibraryLoad& load : LoadCandidateLibraries(ExpandLibraryPaths(files))) {
    std::printf("%s\t%d\t%.2f\t%.3f\n", load.File.c_str(), load.Registered,
                load.ProbeSeconds * 1000, load.LoadSeconds * 1000);
    for (const std::string& problem : load.Problems) std::fprintf(stderr, "%s\n", problem.c_str());
    anyProblem = anyProblem || !load.Problems.empty();
  }
  return anyProblem ? 1 : 0;
}
