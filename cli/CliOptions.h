#pragma once

#include <climits>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The command line of every command, read by one parser from a table of the command's options.
//
// Long options only, "--name" for a switch, "--name VALUE" or "--name=VALUE" for an option with a
// value, anywhere among the operands; "-h" and "--help" ask for the command's help; "--" ends the
// options, so that an operand may begin with "-". Any other argument that begins with "-" (except
// "-" itself) is an unknown option and an error.

struct TCliOption {
  const char* Name;       // "--jobs"
  const char* ValueName;  // "N" for an option with a value; nullptr for a switch
  const char* Help;       // one line
};

// Raised for a command line that the command does not accept; the message says why.
class TUsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TCliArguments {
 public:
  explicit TCliArguments(std::span<const TCliOption> options) : options_(options) {}

  bool Help = false;
  std::vector<std::string> Operands;

  // `option` must be one of the command's options.
  bool Has(std::string_view option) const;
  // The value of every occurrence, in order.
  std::vector<std::string> Values(std::string_view option) const;
  // The value of the last occurrence, or `fallback` when the option is absent.
  std::string Value(std::string_view option, std::string_view fallback) const;

  void Add(std::string option, std::string value) {
    given_.emplace_back(std::move(option), std::move(value));
  }

 private:
  void CheckKnown(std::string_view option) const;

  std::span<const TCliOption> options_;
  std::vector<std::pair<std::string, std::string>> given_;
};

// Reads `args` (the arguments after the command's name); stops at "-h" or "--help". Raises
// TUsageError for an unknown option, a missing value, or a value given to a switch.
TCliArguments ParseArguments(std::span<const std::string> args,
                             std::span<const TCliOption> options);

// The options' lines of a help text, "  --jobs N    help", aligned, ending with -h, --help.
std::string OptionsHelp(std::span<const TCliOption> options);

// Number arguments; TUsageError naming `option` for anything else.
// A whole number from 0 to `maximum`.
int NonNegativeInteger(std::string_view option, const std::string& text, int maximum = INT_MAX);
// A finite decimal number of seconds from 0 up.
double NonNegativeSeconds(std::string_view option, const std::string& text);
// A finite decimal number from 0 up, a percentage.
double NonNegativePercent(std::string_view option, const std::string& text);
