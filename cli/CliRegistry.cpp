#include <iostream>
#include <string>
#include <vector>

#include "cli/CliCommands.h"
#include "cli/CliText.h"
#include "registry/FunctionRegistry.h"

namespace {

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

}  // namespace

bool SelectEntries(const std::vector<std::string>& names, std::vector<TFunctionEntry>& chosen) {
  if (names.empty()) {
    chosen = RegisteredFunctions;
    return true;
  }
  for (const std::string& name : names) {
    const TFunctionEntry* found = nullptr;
    for (const TFunctionEntry& entry : RegisteredFunctions) {
      if (entry.Name == name) found = &entry;
    }
    if (found == nullptr) {
      std::cerr << "strtoint32-cli: unknown candidate '" << name << "'\n";
      return false;
    }
    chosen.push_back(*found);
  }
  return true;
}

int CliList(const std::vector<std::string>& args) {
  if (!args.empty()) {
    std::cerr << "strtoint32-cli: list takes no arguments\n";
    return 2;
  }
  SortFunctions();
  for (const TFunctionEntry& entry : RegisteredFunctions) {
    std::cout << entry.Name << '\t' << PlacementDigit(entry.Func) << '\n';
  }
  return 0;
}

int CliConvert(const std::vector<std::string>& args) {
  std::vector<std::string> names;
  std::vector<std::string> texts;
  try {
    for (std::size_t i = 0; i < args.size(); ++i) {
      if (args[i] == "--candidate") {
        if (++i == args.size()) {
          std::cerr << "strtoint32-cli: --candidate needs a name\n";
          return 2;
        }
        names.push_back(args[i]);
      } else {
        texts.push_back(UnescapeText(args[i]));
      }
    }
    SortFunctions();
    std::vector<TFunctionEntry> entries;
    if (!SelectEntries(names, entries)) return 2;
    if (texts.empty()) {
      for (std::string line; std::getline(std::cin, line);) texts.push_back(UnescapeText(line));
    }
    for (const std::string& text : texts) {
      for (const TFunctionEntry& entry : entries) ConvertOne(entry, text);
    }
  } catch (const BadEscape& e) {
    std::cerr << "strtoint32-cli: bad escape: " << e.what() << '\n';
    return 2;
  }
  return 0;
}
