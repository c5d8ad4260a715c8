/*
 * Parses a command's arguments against that command's option table and hands back the operands and
 * the options with their values. ParseArguments records each option by name in the order given,
 * and Has, Values and Value search that record afterwards. The number functions turn a value's
 * text into a checked number. A command line that does not fit raises TUsageError, whose message
 * names the argument at fault.
 */
#include "cli/CliOptions.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>

namespace {

const TCliOption* FindOption(std::span<const TCliOption> options, std::string_view name) {
  const auto found = std::find_if(options.begin(), options.end(),
                                  [&](const TCliOption& option) { return option.Name == name; });
  return found == options.end() ? nullptr : &*found;
}

std::string Quoted(std::string_view text) {
  return "'" + std::string(text) + "'";
}

constexpr TCliOption kHelpOption = {"-h, --help", nullptr, "show this help and exit"};

std::string OptionLabel(const TCliOption& option) {
  std::string label = option.Name;
  if (option.ValueName != nullptr) label += std::string(" ") + option.ValueName;
  return label;
}

}  // namespace

void TCliArguments::CheckKnown(std::string_view option) const {
  // An unknown name here is a mistake in the program, not on the command line, so it raises
  // std::logic_error; that passes RunCommand's handler and ends in kExitFailure.
  if (FindOption(options_, option) == nullptr) {
    throw std::logic_error("no option " + Quoted(option) + " in the command's table");
  }
}

bool TCliArguments::Has(std::string_view option) const {
  CheckKnown(option);
  return std::any_of(given_.begin(), given_.end(),
                     [&](const auto& given) { return given.first == option; });
}

std::vector<std::string> TCliArguments::Values(std::string_view option) const {
  CheckKnown(option);
  std::vector<std::string> values;
  for (const auto& [name, value] : given_) {
    if (name == option) values.push_back(value);
  }
  return values;
}

std::string TCliArguments::Value(std::string_view option, std::string_view fallback) const {
  const std::vector<std::string> values = Values(option);
  return values.empty() ? std::string(fallback) : values.back();
}

TCliArguments ParseArguments(std::span<const std::string> args,
                             std::span<const TCliOption> options) {
  TCliArguments parsed(options);
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--") {
      parsed.Operands.insert(parsed.Operands.end(), args.begin() + i + 1, args.end());
      break;
    }
    if (arg == "-h" || arg == "--help") {
      // The rest is left unread, so a mistake after --help goes unreported, while one before it
      // has already raised an error.
      parsed.Help = true;
      break;
    }
    if (!arg.starts_with("-") || arg == "-") {
      parsed.Operands.push_back(arg);
      continue;
    }
    // Only a long option is split at '=': "--jobs=4" becomes the name --jobs and the value 4.
    // Without '=', equals is npos and substr yields the whole argument.
    const std::size_t equals = arg.starts_with("--") ? arg.find('=') : std::string::npos;
    const std::string name = arg.substr(0, equals);
    const TCliOption* const option = FindOption(options, name);
    if (option == nullptr) {
      throw TUsageError("unknown option " + Quoted(name) +
                        " (an operand that begins with '-' goes after '--')");
    }
    if (option->ValueName == nullptr) {
      if (equals != std::string::npos) throw TUsageError(Quoted(name) + " takes no value");
      parsed.Add(name, {});
    } else if (equals != std::string::npos) {
      parsed.Add(name, arg.substr(equals + 1));
    } else if (i + 1 < args.size()) {
      // The next argument is the value even if it begins with '-', so "--jobs -1" reaches
      // NonNegativeInteger and is refused there.
      parsed.Add(name, args[++i]);
    } else {
      throw TUsageError(Quoted(name) + " needs a value (" + option->ValueName + ")");
    }
  }
  return parsed;
}

std::string OptionsHelp(std::span<const TCliOption> options) {
  std::size_t width = OptionLabel(kHelpOption).size();
  for (const TCliOption& option : options) width = std::max(width, OptionLabel(option).size());
  std::string text;
  const auto addLine = [&](const TCliOption& option) {
    const std::string label = OptionLabel(option);
    // With "--call-timeout SECONDS" as the widest label, 22 characters, "--jobs N" is followed by
    // 22 - 8 + 2 = 16 spaces.
    text += "  " + label + std::string(width - label.size() + 2, ' ') + option.Help + '\n';
  };
  for (const TCliOption& option : options) addLine(option);
  addLine(kHelpOption);
  return text;
}

int NonNegativeInteger(std::string_view option, const std::string& text, int maximum) {
  int value = 0;
  const char* const end = text.data() + text.size();
  const std::from_chars_result read = std::from_chars(text.data(), end, value);
  // The whole text has to be the number: for "12x" the reading stops at x, before the end, and the
  // text is refused. A value too large for int comes back as an error code.
  if (text.empty() || read.ec != std::errc() || read.ptr != end || value < 0 || value > maximum) {
    throw TUsageError(std::string(option) + " needs a whole number from 0 to " +
                      std::to_string(maximum) + ", not " + Quoted(text));
  }
  return value;
}

namespace {

double NonNegativeNumber(std::string_view option, const std::string& text, const char* what) {
  double value = 0;
  const char* const end = text.data() + text.size();
  // The fixed format reads no exponent, so "1e3" stops at e and is refused. from_chars does accept
  // "inf" and "nan", which isfinite then turns away.
  const std::from_chars_result read =
      std::from_chars(text.data(), end, value, std::chars_format::fixed);
  if (text.empty() || read.ec != std::errc() || read.ptr != end || !std::isfinite(value) ||
      value < 0) {
    throw TUsageError(std::string(option) + " needs " + what + " from 0 up, not " + Quoted(text));
  }
  return value;
}

}  // namespace

double NonNegativeSeconds(std::string_view option, const std::string& text) {
  return NonNegativeNumber(option, text, "a number of seconds");
}

double NonNegativePercent(std::string_view option, const std::string& text) {
  return NonNegativeNumber(option, text, "a percentage");
}
