#include <unistd.h>

#include <iostream>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include "cli/CliCommands.h"
#include "cli/CliExitCodes.h"
#include "cli/CliStreams.h"
#include "cli/CliText.h"
#include "registry/FunctionRegistry.h"
#include "supervision/SupervisedConversion.h"
#include "validation/CandidateCall.h"

namespace {

// A longer line of standard input is reported as bad instead of being held in memory; far
// beyond any text a conversion test needs (runs of blanks or zeros past 65536).
constexpr std::size_t kMaxInputLineLength = std::size_t{1} << 20;

// An entry's answer to a text: "VALUE", "rejected<TAB>MESSAGE" or "CLASS<TAB>MESSAGE" for another
// exception. Through the checked call, so that a fault, a call that does not return or a broken
// calling convention is the answer ("failed<TAB>REASON") instead of the end of the process.
std::string Answer(TStrToInt32Function func, const AnsiString& text) {
  const TTextRef ref{text.data(), text.length()};
  TCallResult result;
  const TBatchOutcome outcome = CallCandidate(func, std::span(&ref, 1), &result);
  try {
    switch (outcome.End) {
      case TBatchEnd::Completed:
        return result.Rejected
                   ? "rejected\t" +
                         EscapeText(FormatInvalidIntegerMessage(text.data(), text.length()))
                   : std::to_string(result.Value);
      case TBatchEnd::Raised:
        std::rethrow_exception(outcome.Exception);
      default:
        return "failed\t" + EscapeText(outcome.Reason);
    }
  } catch (const EConvertError& e) {
    return "rejected\t" + EscapeText(e.Message());
  } catch (const Exception& e) {
    return e.ClassName() + std::string("\t") + EscapeText(e.Message());
  } catch (const std::exception& e) {
    return "std::exception\t" + EscapeText(e.what());
  }
}

std::string AnswerLine(const TFunctionEntry& entry, const std::string& text) {
  return entry.Name + '\t' + EscapeText(text) + '\t' + Answer(entry.Func, AnsiString(text)) + '\n';
}

// The answer of an entry whose conversion ended the process that made it.
std::string FailedAnswerLine(const TFunctionEntry& entry, const std::string& text,
                             const std::string& reason) {
  return entry.Name + '\t' + EscapeText(text) + "\tfailed\t" + EscapeText(reason) + '\n';
}

// Converts each text with every entry, in a supervised child process unless `inProcess`.
class TConverter {
 public:
  TConverter(std::span<const TFunctionEntry> entries, bool inProcess) : entries_(entries) {
    if (!inProcess) {
      supervised_.emplace(entries, AnswerLine, FailedAnswerLine, TCallSettings().TimeoutSeconds);
    }
  }

  void ConvertWithEach(const std::string& text) {
    if (supervised_) {
      supervised_->Convert(text, [](const std::string& line) { std::cout << line; });
      return;
    }
    for (const TFunctionEntry& entry : entries_) std::cout << AnswerLine(entry, text);
  }

 private:
  std::span<const TFunctionEntry> entries_;
  std::optional<TSupervisedConversion> supervised_;
};

void ReportBadLine(std::size_t lineNumber, const std::string& why) {
  std::cerr << "strtoint32-cli: standard input, line " << lineNumber << ": " << why << '\n';
}

// Converts each line of standard input as soon as it has arrived, its answers flushed at once, so
// that a program at the other end of a pipe can ask one text at a time. A bad line is reported
// and the others are still converted.
int ConvertStandardInput(TConverter& converter) {
  TLineReader input(STDIN_FILENO, kMaxInputLineLength);
  bool anyBadLine = false;
  std::string line;
  try {
    for (std::size_t lineNumber = 1;; ++lineNumber) {
      const TLineReader::TResult read = input.Next(line);
      if (read == TLineReader::TResult::End) break;
      if (read == TLineReader::TResult::TooLong) {
        ReportBadLine(lineNumber, "longer than " + std::to_string(kMaxInputLineLength) + " bytes");
        anyBadLine = true;
        continue;
      }
      try {
        converter.ConvertWithEach(UnescapeText(line));
      } catch (const BadEscape& e) {
        ReportBadLine(lineNumber, std::string("bad escape: ") + e.what());
        anyBadLine = true;
        continue;
      }
      if (!StandardOutputWritten()) break;
    }
  } catch (const std::system_error& e) {
    std::cerr << "strtoint32-cli: standard input: " << e.code().message() << '\n';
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
  for (const std::string& operand : args.Operands) {
    try {
      texts.push_back(UnescapeText(operand));
    } catch (const BadEscape& e) {
      throw TUsageError(std::string("bad escape: ") + e.what());
    }
  }
  SortFunctions();
  const std::vector<TFunctionEntry> entries = SelectEntries(args.Values("--candidate"));
  TConverter converter(entries, args.Has("--in-process"));
  if (texts.empty()) return ConvertStandardInput(converter);
  for (const std::string& text : texts) converter.ConvertWithEach(text);
  return kExitSuccess;
}

const TCliOption kConvertOptions[] = {
    {"--candidate", "NAME", "convert with this entry (repeatable; every entry when none is named)"},
    {"--in-process", nullptr,
     "without the supervised child process: a candidate that ends or hangs it ends the command"},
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
    "entry;\n"
    "a fault, a call that does not return within 10 s, a broken calling convention or an end of\n"
    "the conversion process gives \"NAME<TAB>TEXT<TAB>failed<TAB>REASON\".\n"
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
