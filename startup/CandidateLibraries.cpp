#include "startup/CandidateLibraries.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <system_error>

#include "registry/FunctionRegistry.h"
#include "strtoint32/candidate.h"
#include "validation/CandidateCall.h"

namespace {

constexpr const char* kEntryPoint = "strtoint32_candidates";
// The whole probe: opening, the description and one call of each entry.
constexpr double kProbeSeconds = 10.0;
constexpr double kProbeCallSeconds = 5.0;
// Far beyond any real library; a larger count is a broken description.
constexpr std::size_t kMaxEntries = 4096;

std::vector<std::string> Loaded;

using TClock = std::chrono::steady_clock;

double SecondsSince(TClock::time_point start) {
  return std::chrono::duration<double>(TClock::now() - start).count();
}

// A refusal of the whole library, with its reason.
class ELibraryRefused : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

std::string Quoted(const std::string& text) {
  return "'" + text + "'";
}

// dlerror()'s text without the file name it usually begins with.
std::string OpenError(const std::string& file) {
  const char* const error = dlerror();
  std::string text = error == nullptr ? "cannot be opened" : error;
  const std::string prefix = file + ": ";
  if (text.starts_with(prefix)) text.erase(0, prefix.size());
  return text;
}

void* OpenLibrary(const std::string& file) {
  void* const handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) throw ELibraryRefused(OpenError(file));
  return handle;
}

using TDescribe = const strtoint32_library* (*)();

// The entry point, checked for a description of a known version and size before anything of the
// library beyond it is used.
const strtoint32_library& Describe(void* handle) {
  dlerror();
  void* const symbol = dlsym(handle, kEntryPoint);
  if (symbol == nullptr) throw ELibraryRefused(std::string("no entry point ") + kEntryPoint);
  const strtoint32_library* const library = reinterpret_cast<TDescribe>(symbol)();
  if (library == nullptr)
    throw ELibraryRefused(std::string(kEntryPoint) + " returned no description");
  if (library->api_version != STRTOINT32_CANDIDATE_API) {
    throw ELibraryRefused("interface version " + std::to_string(library->api_version) +
                          ", where this tool knows version " +
                          std::to_string(STRTOINT32_CANDIDATE_API));
  }
  if (library->size != sizeof(strtoint32_library)) {
    throw ELibraryRefused("a description of " + std::to_string(library->size) +
                          " bytes, where interface version " +
                          std::to_string(STRTOINT32_CANDIDATE_API) + " has " +
                          std::to_string(sizeof(strtoint32_library)));
  }
  if (library->count > kMaxEntries) {
    throw ELibraryRefused("a description of " + std::to_string(library->count) +
                          " entries, more than " + std::to_string(kMaxEntries));
  }
  if (library->count != 0 && library->entries == nullptr) {
    throw ELibraryRefused("a description of " + std::to_string(library->count) +
                          " entries without the entries");
  }
  return *library;
}

// Why the entry cannot be registered whatever the registry holds; empty when it can.
std::string EntryFault(const strtoint32_entry& entry) {
  if (entry.name == nullptr) return "the entry has no name";
  if (entry.function == nullptr) return "the function is null";
  return NameSchemeFault(entry.name);
}

// Why one call on "0" shows the entry unfit to load; empty when it returned 0.
std::string ProbeFault(const std::string& name, const TBatchOutcome& outcome,
                       const TCallResult& result) {
  if (outcome.End == TBatchEnd::Raised) {
    return name + " raised an exception other than the rejection for '0'";
  }
  if (outcome.End != TBatchEnd::Completed) return name + " called on '0': " + outcome.Reason;
  if (result.Rejected) return name + " rejected '0'";
  if (result.Value != 0) return name + " returned " + std::to_string(result.Value) + " for '0'";
  return {};
}

// The child's side of the probe: it reports each stage it enters on `out`, one line each, then
// "ok" or "fail REASON". A crash, hang or exit leaves the last stage as the parent's clue.
[[noreturn]] void ProbeInChild(const std::string& file, int out) {
  const auto say = [out](const std::string& line) {
    const std::string text = line + '\n';
    for (std::size_t done = 0; done < text.size();) {
      const ssize_t wrote = write(out, text.data() + done, text.size() - done);
      if (wrote < 0 && errno == EINTR) continue;
      if (wrote <= 0) _exit(1);
      done += static_cast<std::size_t>(wrote);
    }
  };
  // A library that prints must not mix into the program's own output.
  const int null = open("/dev/null", O_WRONLY);
  if (null >= 0) dup2(null, STDOUT_FILENO);
  try {
    say("stage open");
    void* const handle = OpenLibrary(file);
    say("stage describe");
    const strtoint32_library& library = Describe(handle);
    static const char kZero[] = "0";
    const TTextRef text{kZero, 1};
    for (std::size_t i = 0; i < library.count; ++i) {
      const strtoint32_entry& entry = library.entries[i];
      if (!EntryFault(entry).empty()) continue;
      const std::string name = entry.name;
      say("stage call " + name);
      TCallResult result;
      const TBatchOutcome outcome = CallCandidate(entry.function, {&text, 1}, &result,
                                                  TCallSettings{true, kProbeCallSeconds});
      const std::string fault = ProbeFault(name, outcome, result);
      if (!fault.empty()) throw ELibraryRefused(fault);
    }
    say("ok");
  } catch (const ELibraryRefused& e) {
    say(std::string("fail ") + e.what());
  } catch (...) {
    say("fail the probe raised an exception");
  }
  _exit(0);
}

// What the stage the child was in when it ended means.
std::string StageText(const std::string& stage) {
  if (stage == "open") return "the library's initialisation";
  if (stage == "describe") return std::string(kEntryPoint);
  if (stage.starts_with("call ")) return stage.substr(5) + ", called on '0',";
  return "the probe";
}

std::string SignalName(int signal) {
  const char* const abbreviation = sigabbrev_np(signal);
  return abbreviation == nullptr ? "signal " + std::to_string(signal)
                                 : std::string("SIG") + abbreviation;
}

// What the child said: the stage it entered last, and its verdict once it has one.
struct TProbeReport {
  std::string Stage = "probe";
  std::optional<std::string> Verdict;
  std::string Pending;  // the start of a line still arriving

  void Take(std::string_view data) {
    Pending.append(data);
    for (std::size_t end; (end = Pending.find('\n')) != std::string::npos;) {
      const std::string line = Pending.substr(0, end);
      Pending.erase(0, end + 1);
      if (line.starts_with("stage ")) Stage = line.substr(6);
      if (!Verdict && (line == "ok" || line.starts_with("fail "))) Verdict = line;
    }
    // No line of the child is this long; what arrives beyond it is dropped.
    if (Pending.size() > 4096) Pending.clear();
  }
};

// Reads the child's lines until it closes its end or the probe's time is up; false on time-out.
bool ReadProbe(int in, TClock::time_point start, TProbeReport& report) {
  char buffer[512];
  for (;;) {
    const double left = kProbeSeconds - SecondsSince(start);
    if (left <= 0) return false;
    pollfd ready{in, POLLIN, 0};
    const int polled = poll(&ready, 1, static_cast<int>(left * 1000) + 1);
    if (polled < 0 && errno == EINTR) continue;
    if (polled == 0) continue;
    if (polled < 0) throw std::system_error(errno, std::generic_category(), "poll");
    const ssize_t got = read(in, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return true;
    report.Take(std::string_view(buffer, static_cast<std::size_t>(got)));
  }
}

int WaitFor(pid_t child) {
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

// Opens the library in a child process, reads its description and calls each entry once on
// "0"; raises ELibraryRefused with the reason when anything of it goes wrong.
void Probe(const std::string& file) {
  int pipeEnds[2];
  if (pipe2(pipeEnds, O_CLOEXEC) != 0) {
    throw std::system_error(errno, std::generic_category(), "pipe");
  }
  const TClock::time_point start = TClock::now();
  const pid_t child = fork();
  if (child < 0) {
    const int error = errno;
    close(pipeEnds[0]);
    close(pipeEnds[1]);
    throw std::system_error(error, std::generic_category(), "fork");
  }
  if (child == 0) {
    close(pipeEnds[0]);
    ProbeInChild(file, pipeEnds[1]);
  }
  close(pipeEnds[1]);
  TProbeReport report;
  bool finished = false;
  try {
    finished = ReadProbe(pipeEnds[0], start, report);
  } catch (...) {
    close(pipeEnds[0]);
    kill(child, SIGKILL);
    WaitFor(child);
    throw;
  }
  close(pipeEnds[0]);
  if (!finished) kill(child, SIGKILL);
  const int status = WaitFor(child);

  const std::optional<std::string>& verdict = report.Verdict;
  const std::string what = StageText(report.Stage);
  if (!finished) {
    throw ELibraryRefused(what + " did not finish within " +
                          std::to_string(static_cast<int>(kProbeSeconds)) + " s");
  }
  if (WIFSIGNALED(status)) {
    throw ELibraryRefused(what + " was killed by " + SignalName(WTERMSIG(status)));
  }
  if (verdict && verdict->starts_with("fail ")) throw ELibraryRefused(verdict->substr(5));
  if (!verdict || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    throw ELibraryRefused(what + " exited with status " +
                          std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : status));
  }
}

std::string Identity(const std::string& file) {
  return std::filesystem::absolute(file).lexically_normal().string();
}

// Registers the entries that the registry can take; a line for each that it cannot.
void RegisterEntries(const strtoint32_library& library, const std::string& identity,
                     TLibraryLoad& load) {
  for (std::size_t i = 0; i < library.count; ++i) {
    const strtoint32_entry& entry = library.entries[i];
    std::string fault = EntryFault(entry);
    const std::string name = entry.name == nullptr ? "" : entry.name;
    if (fault.empty()) {
      if (const TFunctionEntry* const known = FindFunction(name)) {
        const std::string from = LibraryOf(known->Name);
        fault = from.empty() ? "a built-in entry has that name"
                             : "an entry of " + from + " has that name";
      }
    }
    if (!fault.empty()) {
      load.Problems.push_back(load.File + ": entry " + Quoted(name) + " refused: " + fault);
      continue;
    }
    RegisterLoadedFunction(name, entry.function, identity);
    ++load.Registered;
  }
}

TLibraryLoad LoadOne(const std::string& file) {
  TLibraryLoad load;
  load.File = file;
  const std::string identity = Identity(file);
  if (std::find(Loaded.begin(), Loaded.end(), identity) != Loaded.end()) {
    load.Loaded = true;
    return load;
  }
  try {
    // An absolute path, so that the loader never searches its own folders for a bare name.
    const TClock::time_point probeStart = TClock::now();
    Probe(identity);
    load.ProbeSeconds = SecondsSince(probeStart);
    const TClock::time_point loadStart = TClock::now();
    void* const handle = OpenLibrary(identity);
    RegisterEntries(Describe(handle), identity, load);
    load.LoadSeconds = SecondsSince(loadStart);
    load.Loaded = true;
    Loaded.push_back(identity);
  } catch (const std::exception& e) {
    load.Problems.push_back(file + ": not loaded: " + e.what());
  }
  return load;
}

}  // namespace

std::vector<std::string> CandidateLibrariesFromEnvironment() {
  const char* const value = std::getenv(kCandidateLibrariesVariable);
  std::vector<std::string> paths;
  if (value == nullptr) return paths;
  const std::string list = value;
  for (std::size_t from = 0; from <= list.size();) {
    const std::size_t end = std::min(list.find(':', from), list.size());
    if (end > from) paths.push_back(list.substr(from, end - from));
    from = end + 1;
  }
  return ExpandLibraryPaths(paths);
}

std::vector<std::string> ExpandLibraryPaths(const std::vector<std::string>& paths) {
  std::vector<std::string> files;
  for (const std::string& path : paths) {
    std::error_code error;
    if (!std::filesystem::is_directory(path, error)) {
      files.push_back(path);
      continue;
    }
    std::vector<std::string> inFolder;
    for (const auto& item : std::filesystem::directory_iterator(path, error)) {
      if (item.path().extension() == ".so" && !item.is_directory(error)) {
        inFolder.push_back(item.path().string());
      }
    }
    std::sort(inFolder.begin(), inFolder.end());
    files.insert(files.end(), inFolder.begin(), inFolder.end());
  }
  return files;
}

std::vector<TLibraryLoad> LoadCandidateLibraries(const std::vector<std::string>& paths) {
  std::vector<TLibraryLoad> loads;
  for (const std::string& file : paths) loads.push_back(LoadOne(file));
  return loads;
}

std::vector<std::string> LoadedCandidateLibraries() {
  return Loaded;
}

void UnloadCandidateLibrary(const std::string& file) {
  const std::string identity = Identity(file);
  UnregisterLibrary(identity);
  std::erase(Loaded, identity);
}
