/*
 * Turns the program's arguments into one command run and one exit code. RunCli is the entry: the
 * --load options are taken out first and their libraries loaded, then the rest is dispatched to
 * the program's help, its version or a command from kCommands. Usage errors are reported on the
 * way and give exit code 2, while other exceptions derived from std::exception travel up to RunCli
 * and give 5. Standard output is checked last, so its failure overrides the code that the command
 * returned.
 */
#include "cli/CliMain.h"

#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "candidates/SysUtils.h"
#include "cli/CliCommands.h"
#include "cli/CliExitCodes.h"
#include "cli/CliStreams.h"
#include "cli/CliSysinfoCommand.h"
#include "startup/CandidateLibraries.h"
#include "sysinfo/SystemInfoUnit.h"

namespace {

constexpr const char* kProgram = "strtoint32-cli";

int RunSysinfo(const TCliArguments& args) {
  ExpectNoOperands(args);
  return CliSysinfo({});
}

const TCliCommand SysinfoCommand = {
    "sysinfo",
    "",
    "the system texts",
    "The processor, operating-system, program and target texts, one \"LABEL: TEXT\" line each.\n",
    {},
    RunSysinfo};

const TCliCommand* const kCommands[] = {&ListCommand,     &ConvertCommand,   &SetsCommand,
                                        &ValidateCommand, &BenchmarkCommand, &SysinfoCommand,
                                        &CompareCommand,  &ReportCommand,    &ClusterCommand};

constexpr const char* kExitCodesHelp =
    "Exit codes: 0 success; 1 an entry failed its validation or its benchmark; 2 a usage error;\n"
    "3 standard output could not be written; 4 a line of standard input was bad or it could not\n"
    "be read; 5 any other error; 130 a SIGINT (Ctrl-C) stopped the run; 143 a SIGTERM stopped "
    "it.\n";

constexpr const char* kLoadHelp =
    "--load LIBRARY (repeatable, before or after the command) adds the candidates of a shared\n"
    "library, or of every .so file in a folder; so does the environment variable\n"
    "STRTOINT32_CANDIDATES, a colon-separated list of libraries and folders. A library that\n"
    "cannot be loaded is reported and left out; the exit code is then 5 if it was a --load.\n";

std::string UsageLine(const TCliCommand& command) {
  std::string line = std::string(kProgram) + " " + command.Name;
  if (!command.Options.empty()) line += " [OPTION]...";
  if (*command.Operands != '\0') line += std::string(" ") + command.Operands;
  return line;
}

std::string ProgramHelp() {
  std::string text = "usage: " + std::string(kProgram) +
                     " [--load LIBRARY]... COMMAND [OPTION]... [OPERAND]...\n" + "       " +
                     kProgram + " --help | --version\n\n" +
                     "The StrToInt32 engine without a window. Commands:\n";
  for (const TCliCommand* command : kCommands) {
    const std::string name = command->Name;
    // The briefs line up 12 characters after the start of the name: "sets" gets 8 spaces. A name
    // must stay shorter than 12, because the unsigned difference would wrap for a longer one.
    text += "  " + name + std::string(12 - name.size(), ' ') + command->Brief + '\n';
  }
  return text + "\n'" + kProgram + " COMMAND --help' describes a command and its options.\n" +
         kLoadHelp + kExitCodesHelp;
}

std::string CommandHelp(const TCliCommand& command) {
  return "usage: " + UsageLine(command) + "\n\n" + command.Summary + "\nOptions:\n" +
         OptionsHelp(command.Options) + '\n' + kExitCodesHelp;
}

std::string VersionText() {
  std::string fileVersion;
  ReadFileVersion("/proc/self/exe", false, fileVersion);
  return std::string(kProgram) + " " + ProgramVersionText() + " (file version " + fileVersion +
         ")\n";
}

// The message, and where the help is; `command` is empty for the program itself.
int UsageError(const std::string& command, const std::string& message) {
  const std::string prefix = command.empty() ? "" : command + ": ";
  const std::string helpCommand = command.empty() ? "" : command + " ";
  std::cerr << kProgram << ": " << prefix << message << "\nTry '" << kProgram << " " << helpCommand
            << "--help'.\n";
  return kExitUsage;
}

const TCliCommand* FindCommand(const std::string& name) {
  for (const TCliCommand* command : kCommands) {
    if (name == command->Name) return command;
  }
  return nullptr;
}

int RunCommand(const TCliCommand& command, std::span<const std::string> args) {
  // The try covers both the parsing and the run, so a TUsageError raised inside a command, such as
  // the operand check of RunSets, is also reported under the command's name. Help is answered
  // before Run, and the command itself then does nothing.
  try {
    const TCliArguments parsed = ParseArguments(args, command.Options);
    if (parsed.Help) {
      std::cout << CommandHelp(command);
      return kExitSuccess;
    }
    return command.Run(parsed);
  } catch (const TUsageError& e) {
    return UsageError(command.Name, e.what());
  }
}

int Dispatch(std::span<const std::string> args) {
  // Help that was not asked for goes to standard error with the usage code; --help writes the same
  // text to standard output and succeeds.
  if (args.empty()) {
    std::cerr << ProgramHelp();
    return kExitUsage;
  }
  const std::string& first = args.front();
  if (first == "-h" || first == "--help") {
    std::cout << ProgramHelp();
    return kExitSuccess;
  }
  if (first == "--version") {
    std::cout << VersionText();
    return kExitSuccess;
  }
  if (first.starts_with("-")) return UsageError("", "unknown option '" + first + "'");
  const TCliCommand* const command = FindCommand(first);
  if (command == nullptr) return UsageError("", "unknown command '" + first + "'");
  return RunCommand(*command, args.subspan(1));
}

// An exception that no command handles: the environment or the engine failed.
int UnexpectedError() {
  // The bare throw raises again the exception being handled, so this may be called only from
  // inside a catch block; elsewhere it would terminate the program. Handlers are tried in order,
  // and Exception comes first so that its class name is printed too.
  try {
    throw;
  } catch (const Exception& e) {
    std::cerr << kProgram << ": " << e.ClassName() << ": " << e.Message() << '\n';
  } catch (const std::exception& e) {
    std::cerr << kProgram << ": " << e.what() << '\n';
  }
  return kExitFailure;
}

// The arguments without the "--load" options before a "--", and the libraries those name.
struct TLoadArguments {
  std::vector<std::string> Libraries;
  std::vector<std::string> Rest;
};

// Runs before the command is known, which is why --load may stand on either side of it. For
// "--load a.so validate --jobs 2", Libraries gets a.so and Rest gets validate, --jobs and 2, in
// that order.
TLoadArguments TakeLoadArguments(std::span<const std::string> args) {
  constexpr std::string_view kLoad = "--load";
  TLoadArguments taken;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--") {
      // The "--" stays in front of the operands it protects, because ParseArguments has to meet it
      // as well.
      taken.Rest.insert(taken.Rest.end(), args.begin() + i, args.end());
      break;
    }
    if (arg == kLoad) {
      if (i + 1 == args.size()) throw TUsageError("'--load' needs a value (LIBRARY)");
      taken.Libraries.push_back(args[++i]);
    } else if (arg.starts_with("--load=")) {
      taken.Libraries.push_back(arg.substr(kLoad.size() + 1));
    } else {
      taken.Rest.push_back(arg);
    }
  }
  return taken;
}

// Reports every problem of the loads on standard error; true when there was one.
bool ReportLoads(const std::vector<TLibraryLoad>& loads) {
  bool anyProblem = false;
  for (const TLibraryLoad& load : loads) {
    for (const std::string& problem : load.Problems) {
      std::cerr << kProgram << ": " << problem << '\n';
      anyProblem = true;
    }
  }
  return anyProblem;
}

// Loads the libraries of the environment and of the "--load" options, then runs the command.
int LoadAndDispatch(std::span<const std::string> args) {
  TLoadArguments taken;
  try {
    taken = TakeLoadArguments(args);
  } catch (const TUsageError& e) {
    return UsageError("", e.what());
  }
  // Both loads come before Dispatch, so the libraries are loaded by the time a command selects its
  // entries. A problem with a library from the environment is printed but leaves the exit code
  // alone.
  ReportLoads(LoadCandidateLibraries(CandidateLibrariesFromEnvironment()));
  const bool loadFailed = ReportLoads(LoadCandidateLibraries(ExpandLibraryPaths(taken.Libraries)));
  const int exitCode = Dispatch(taken.Rest);
  // A failed --load turns only a success into 5; a command that returned 1 keeps its 1.
  return loadFailed && exitCode == kExitSuccess ? kExitFailure : exitCode;
}

}  // namespace

int RunCli(std::span<const std::string> args) {
  ResetStandardOutput();
  int exitCode = kExitFailure;
  try {
    exitCode = LoadAndDispatch(args);
  } catch (const std::exception&) {
    exitCode = UnexpectedError();
  }
  // Checked after the command and after the error handling, so this code replaces even a 1 or a
  // 130.
  if (!StandardOutputWritten()) {
    std::cerr << kProgram << ": cannot write to standard output: " << StandardOutputFailure()
              << '\n';
    return kExitOutputFailed;
  }
  return exitCode;
}
