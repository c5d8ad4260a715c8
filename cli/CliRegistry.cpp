/*
 * Implements the list and convert commands on the table of registered entries. Convert decodes its
 * operands first, or reads standard input when there are none, and passes each text to every
 * selected entry; ConvertOne prints one line per entry and text. Both commands sort the table
 * before reading it. A bad escape in an operand ends the command as a usage error, while one on
 * standard input costs only its own line.
 */
#include <unistd.h>

#include <iostream>
#include <string>
#include <system_error>
#include <vector>

#include "cli/CliCommands.h"
#include "cli/CliExitCodes.h"
#include "cli/CliStreams.h"
#include "cli/CliText.h"
#include "registry/FunctionRegistry.h"

namespace {

// A longer line of standard input is reported as bad instead of being held in memory; far
// beyond any text a conversion test needs (runs of blanks or zeros past 65536).
constexpr std::size_t kMaxInputLineLength = std::size_t{1} << 20;

// Name and text go out before the call, so a value and an exception both complete the same line.
// Handlers are tried from the top: a conversion error prints the word rejected, another exception
// its class name, and the next entry still gets its turn.
void ConvertOne(const TFunctionEntry& entry, const std::string& text) {
  const AnsiString input(text);
  std::cout << entry.Name << '\t' << EscapeText(text) << '\t';
  try {
    std::cout << CallCandidate(entry.Func, input) << '\n';
  } catch (const EConvertError& e) {
    std::cout << "rejected\t" << EscapeText(e.Message()) << '\n';
  } catch (const Exception& e) {
    std::cout << e.ClassName() << '\t' << EscapeText(e.Message()) << '\n';
  } catch (const std::exception& e) {
    std::cout << "std::exception\t" << EscapeText(e.what()) << '\n';
  }
}

void ConvertWithEach(const std::vector<TFunctionEntry>& entries, const std::string& text) {
  for (const TFunctionEntry& entry : entries) ConvertOne(entry, text);
}

void ReportBadLine(std::size_t lineNumber, const std::string& why) {
  std::cerr << "strtoint32-cli: standard input, line " << lineNumber << ": " << why << '\n';
}

// Converts each line of standard input as soon as it has arrived, its answers flushed at once, so
// that a program at the other end of a pipe can ask one text at a time. A bad line is reported
// and the others are still converted.
int ConvertStandardInput(const std::vector<TFunctionEntry>& entries) {
  TLineReader input(STDIN_FILENO, kMaxInputLineLength);
  bool anyBadLine = false;
  std::string line;
  try {
    // Counts bad lines too, so the number reported matches the line's place in the input.
    for (std::size_t lineNumber = 1;; ++lineNumber) {
      const TLineReader::TResult read = input.Next(line);
      if (read == TLineReader::TResult::End) break;
      if (read == TLineReader::TResult::TooLong) {
        ReportBadLine(lineNumber, "longer than " + std::to_string(kMaxInputLineLength) + " bytes");
        anyBadLine = true;
        continue;
      }
      try {
        // The whole line is decoded before the first entry is called, so a bad escape leaves no
        // partial answers on standard output.
        ConvertWithEach(entries, UnescapeText(line));
      } catch (const BadEscape& e) {
        ReportBadLine(lineNumber, std::string("bad escape: ") + e.what());
        anyBadLine = true;
        continue;
      }
      // Flushes this line's answers, which could otherwise wait in the buffer of a pipe, and stops
      // reading once output has been lost.
      if (!StandardOutputWritten()) break;
    }
  } catch (const std::system_error& e) {
    std::cerr << "strtoint32-cli: standard input: " << e.code().message() << '\n';
    // A read failure ends the command with this code even when earlier lines were converted; their
    // answers have already been flushed.
    return kExitBadInput;
  }
  return anyBadLine ? kExitBadInput : kExitSuccess;
}

int RunList(const TCliArguments& args) {
  ExpectNoOperands(args);
  SortFunctions();
  for (const TFunctionEntry& entry : RegisteredFunctions) {
    std::cout << entry.Name << '\t' << PlacementDigit(entry.Func) << '\n';
  }
  return kExitSuccess;
}

int RunConvert(const TCliArguments& args) {
  std::vector<std::string> texts;
  // All operands are decoded before anything is converted, so a bad escape in the last one stops
  // the command with no output.
  for (const std::string& operand : args.Operands) {
    try {
      texts.push_back(UnescapeText(operand));
    } catch (const BadEscape& e) {
      throw TUsageError(std::string("bad escape: ") + e.what());
    }
  }
  // Must come before SelectEntries, which copies from the table: without names, the copy keeps
  // whatever order the table has at that moment.
  SortFunctions();
  const std::vector<TFunctionEntry> entries = SelectEntries(args.Values("--candidate"));
  // Each operand adds exactly one text or throws, so this means no operand was given. An empty
  // operand still counts as a text to convert.
  if (texts.empty()) return ConvertStandardInput(entries);
  for (const std::string& text : texts) ConvertWithEach(entries, text);
  return kExitSuccess;
}

const TCliOption kConvertOptions[] = {
    {"--candidate", "NAME", "convert with this entry (repeatable; every entry when none is named)"},
};

}  // namespace

const TCliCommand ListCommand = {"list",
                                 "",
                                 "every entry, with its placement digit",
                                 "Every entry in display order, with its placement digit.\n",
                                 {},
                                 RunList};

const TCliCommand ConvertCommand = {
    "convert",
    "[TEXT]...",
    "converts texts with the entries",
    "Converts each TEXT, or else each line of standard input as it arrives, with each entry:\n"
    "one line \"NAME<TAB>TEXT<TAB>VALUE\" or \"NAME<TAB>TEXT<TAB>rejected<TAB>MESSAGE\" per "
    "entry.\n"
    "Texts may use the escapes \\\\, \\0, \\t, \\n, \\r and \\xHH; the output escapes the same\n"
    "way. A line of standard input with a bad escape is reported with its number on standard\n"
    "error, and the other lines are still converted (exit code 4).\n",
    kConvertOptions,
    RunConvert};

// The result follows the order of the names, not of the table, and a name given twice yields its
// entry twice. One unknown name rejects the whole selection. The entries are copies, so sorting
// the table later does not reorder them.
std::vector<TFunctionEntry> SelectEntries(const std::vector<std::string>& names) {
  if (names.empty()) return RegisteredFunctions;
  std::vector<TFunctionEntry> chosen;
  for (const std::string& name : names) {
    const TFunctionEntry* found = nullptr;
    for (const TFunctionEntry& entry : RegisteredFunctions) {
      if (entry.Name == name) found = &entry;
    }
    if (found == nullptr) throw TUsageError("unknown candidate '" + name + "'");
    chosen.push_back(*found);
  }
  return chosen;
}

void ExpectNoOperands(const TCliArguments& args) {
  if (!args.Operands.empty()) {
    throw TUsageError("unexpected operand '" + args.Operands.front() + "'");
  }
}
