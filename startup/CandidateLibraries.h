#pragma once

#include <string>
#include <vector>

// Candidates from shared libraries (strtoint32/candidate.h): each library is first probed in a
// child process, and only a library that passes is opened in this process, its entries registered
// beside the built-in ones. A front end calls LoadCandidateLibraries after InitialiseModules; a
// child process that must see the same entries calls it again with the same list.

// The environment variable with a colon-separated list of libraries or folders of libraries.
inline constexpr const char* kCandidateLibrariesVariable = "STRTOINT32_CANDIDATES";

// What became of one library.
struct TLibraryLoad {
  std::string File;  // as given
  bool Loaded = false;
  // One line per problem, each naming the file: the library refused ("FILE: not loaded: REASON"),
  // or an entry refused ("FILE: entry 'NAME' refused: REASON").
  std::vector<std::string> Problems;
  int Registered = 0;       // entries registered
  double ProbeSeconds = 0;  // the child's probe, from fork to verdict
  double LoadSeconds = 0;   // opening in this process and registering
};

// The libraries named by the environment variable, folders expanded; none when it is unset.
std::vector<std::string> CandidateLibrariesFromEnvironment();

// Each path, or for a folder the files in it whose names end in ".so", in name order.
std::vector<std::string> ExpandLibraryPaths(const std::vector<std::string>& paths);

// Probes, opens and registers each library in order; never throws for anything a library does.
// A library already loaded (the same file) is passed over. The registry is left unsorted.
std::vector<TLibraryLoad> LoadCandidateLibraries(const std::vector<std::string>& paths);

// The files of the libraries loaded so far, in load order, as given to LoadCandidateLibraries.
std::vector<std::string> LoadedCandidateLibraries();

// Removes the entries of a loaded library from the registry. The library stays mapped, since
// results and reports may still hold its entries' addresses.
void UnloadCandidateLibrary(const std::string& file);
