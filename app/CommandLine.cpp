#include "app/CommandLine.h"

#include <unistd.h>

#include "app/MainFormController.h"
#include "app/BenchmarkCommands.h"
#include "app/ValidationCommands.h"

namespace {

char UpperCase(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
}

// Deletes a run log when there is one; a failed deletion is not reported.
void DeleteLog(const std::string& fileName) {
  unlink(fileName.c_str());
}

}  // namespace

bool MatchesSwitch(std::string_view argument, char letter) {
  return argument.size() == 2 && (argument[0] == '-' || argument[0] == '/') &&
         UpperCase(argument[1]) == UpperCase(letter);
}

bool HasSwitch(const std::vector<std::string>& arguments, char letter) {
  for (const std::string& argument : arguments) {
    if (MatchesSwitch(argument, letter)) return true;
  }
  return false;
}

void WMCommandLine(TMainFormController& form) {
  const std::vector<std::string>& arguments = form.Arguments();
  TMainFormView& view = form.View();
  if (HasSwitch(arguments, ClearLogsSwitch)) {
    DeleteLog(form.ValidationLogName());
    DeleteLog(form.BenchmarkLogName());
  }
  if (HasSwitch(arguments, BenchmarkSwitch)) {
    view.PrepareForUnattendedRun();
    BenchmarkAllButtonClick(form, true);
    view.EndProgram(0);
  } else if (HasSwitch(arguments, ValidateSwitch)) {
    view.SetFasterValidationChecked(false);
    view.PrepareForUnattendedRun();
    ValidateAllButtonClick(form);
    view.EndProgram(0);
  }
}
