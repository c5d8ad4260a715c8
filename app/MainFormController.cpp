#include "app/MainFormController.h"

#include <clocale>
#include <cstring>

#include "app/CommandLine.h"
#include "app/RunLog.h"
#include "app/Settings.h"
#include "app/BenchmarkCommands.h"
#include "benchmark/BenchmarkData.h"
#include "benchmark/SubBench.h"
#include "candidates/SysUtils.h"
#include "registry/EngineForm.h"
#include "sysinfo/QuilvarCPUID.h"
#include "sysinfo/SystemInfoUnit.h"
#include "sysinfo/TextFormat.h"
#include "app/ValidationCommands.h"
#include "validation/ValidationSets.h"
#include "validation/ValidationTests.h"

namespace {

constexpr TFormEdit kAllEdits[] = {
    TFormEdit::SpreadBench1,
    TFormEdit::SpreadBench2,
    TFormEdit::FunctionName,
    TFormEdit::MaxSpreadBenchPercentage,
    TFormEdit::AlignSpreadBench1,
    TFormEdit::AlignSpreadBench2,
    TFormEdit::AlignMaxSpreadBenchPercentage,
    TFormEdit::AlignFunctionName1,
    TFormEdit::AlignFunctionName2,
    TFormEdit::AlignCheck,
    TFormEdit::Result,
};

// The decimal point of the numeric locale that the front end has taken from the user; "." when
// that is not a single character.
char UserDecimalSeparator() {
  const char* point = std::localeconv()->decimal_point;
  return point != nullptr && std::strlen(point) == 1 ? point[0] : '.';
}

std::string WindowCaption() {
  return FormatText("%s   (%s with %s) (%s : %s)", std::string(DesignedCaption).c_str(),
                    CompilerNameText().c_str(), CompilerSettingsText().c_str(),
                    TargetNames[ProcessorTarget], ProcessorFeatureText().c_str());
}

}  // namespace

TEngineOperations SystemEngineOperations() {
  return TEngineOperations{
      [] { return ValidateSelectedFunction(); },
      SubBench1,
      SubBench2,
      SubBench3,
      SetCurrentThreadPriority,
  };
}

TMainFormController::TMainFormController(TMainFormView& view, std::vector<std::string> arguments)
    : view_(view),
      report_(view, UserDecimalSeparator()),
      arguments_(std::move(arguments)),
      engine_(SystemEngineOperations()),
      settingsFileName_(UserSettingsFileName()) {
  EngineForm = &view_;
}

TMainFormController::~TMainFormController() {
  if (EngineForm == &view_) EngineForm = nullptr;
}

void TMainFormController::HandleEvent(const std::function<void()>& handler) {
  try {
    handler();
  } catch (const Exception& error) {
    view_.ShowErrorBox(error.Message());
  } catch (const std::exception& error) {
    view_.ShowErrorBox(error.what());
  }
  report_.Show();
}

void TMainFormController::FormCreate() {
  // A failing step skips the rest; the window then opens as far as it was prepared.
  HandleEvent([this] {
    ClearEdits();
    report_.Clear();
    BuildDataSets();
    ReadTimerFrequency();
    SortFunctions();
    selection_.Fill();
    ReadSettings(*this);
    view_.SetCaption(WindowCaption());
    validationLogName_ = RunFileName(ValidationLogNameFormat);
    benchmarkLogName_ = RunFileName(BenchmarkLogNameFormat);
    resultsFileName_ = RunFileName(ResultsFileNameFormat);
    runLogLines_.clear();
    if (!arguments_.empty()) view_.PostCommandLineMessage();
  });
}

void TMainFormController::WMCommandLine() {
  HandleEvent([this] { ::WMCommandLine(*this); });
}

void TMainFormController::ValidateButtonClick() {
  HandleEvent([this] { ::ValidateButtonClick(*this); });
}

void TMainFormController::ValidateAllButtonClick() {
  HandleEvent([this] { ::ValidateAllButtonClick(*this); });
}

void TMainFormController::BenchmarkButtonClick() {
  HandleEvent([this] { ::BenchmarkButtonClick(*this); });
}

void TMainFormController::BenchmarkAllButtonClick(bool hasSender) {
  HandleEvent([this, hasSender] { ::BenchmarkAllButtonClick(*this, hasSender); });
}

void TMainFormController::BenchTestButtonClick() {
  HandleEvent([this] { ::BenchTestButtonClick(*this); });
}

void TMainFormController::AlignCheckButtonClick() {
  HandleEvent([this] { ::AlignCheckButtonClick(report_, selection_); });
}

void TMainFormController::CleanButtonClick() {
  HandleEvent([this] { ::CleanButtonClick(report_); });
}

void TMainFormController::ClearButtonClick() {
  HandleEvent([this] { report_.Clear(); });
}

void TMainFormController::FormClose() {
  WriteSettings(*this);
}

void TMainFormController::SaveReport(const std::string& fileName) {
  SaveReportLines(fileName, report_.Lines);
}

void TMainFormController::ClearEdits() {
  for (const TFormEdit edit : kAllEdits) view_.SetEditText(edit, "");
}

void TMainFormController::AppendRunLog(const std::string& fileName, const char* headerFormat) {
  ::AppendRunLog(runLogLines_, fileName, headerFormat, report_.Lines);
}

TRunningCaption::TRunningCaption(TMainFormView& view, TFormButton button)
    : view_(view), button_(button) {
  view_.SetButtonCaption(button_, std::string(RunningCaption));
}

TRunningCaption::~TRunningCaption() {
  if (running_) view_.SetButtonCaption(button_, std::string(DesignedButtonCaption(button_)));
}

void TRunningCaption::Finish() {
  view_.SetButtonCaption(button_, std::string(DesignedButtonCaption(button_)));
  running_ = false;
}
