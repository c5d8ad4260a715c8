#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/CommandLine.h"
#include "app/MainFormController.h"
#include "app/RunLog.h"
#include "benchmark/BenchmarkLine.h"
#include "candidates/StrToInt32RTLUnit.h"
#include "sysinfo/QuilvarCPUID.h"
#include "sysinfo/SystemInfoUnit.h"
#include "tests/shell/FakeMainFormView.h"
#include "tests/shell/ShellTestSupport.h"
#include "app/ValidationCommands.h"
#include "validation/ValidationTests.h"

namespace {

int32_t Doubling(const char* chars, std::size_t length) {
  return 2 * ReferenceStrToInt32(chars, length);
}

// Reads through a null pointer, as a broken candidate might. Left uninstrumented so that the
// sanitizers leave the fault to the fault guard.
__attribute__((no_sanitize("address", "undefined"))) int32_t ReadingNullPointer(const char*,
                                                                                std::size_t) {
  const volatile int32_t* volatile address = nullptr;
  return *address;
}

int32_t RejectingEverything(const char* chars, std::size_t length) {
  RaiseInvalidInteger(chars, length);
}

int32_t ReferenceCopyA(const char* chars, std::size_t length) {
  return ReferenceStrToInt32(chars, length);
}

int32_t ReferenceCopyB(const char* chars, std::size_t length) {
  const int32_t value = ReferenceStrToInt32(chars, length);
  return length == SIZE_MAX ? -value : value;
}

// After sorting: 0 RTL 1 a (passes), 1 TST 2 a (wrong values), 2 TST 3 a (faults), 3 TST 4 a
// (rejects everything), 4 TST 5 a and 5 TST 5 b (copies of the reference).
void RegisterTestCandidates() {
  RegisterFunction("StrToInt32_TST_Pas_5_a", ReferenceCopyA);
  RegisterFunction("StrToInt32_TST_Pas_4_a", RejectingEverything);
  RegisterFunction("StrToInt32_TST_Pas_3_a", ReadingNullPointer);
  RegisterFunction("StrToInt32_TST_Pas_5_b", ReferenceCopyB);
  RegisterFunction("StrToInt32_TST_Pas_2_a", Doubling);
  RegisterFunction("StrToInt32_RTL_Pas_1_a", ReferenceStrToInt32);
}

double Convert(const char* text) {
  return CallCandidate(StrToInt32Function, text);
}

class CommandsTest : public ::testing::Test {
 protected:
  CommandsTest() { RegisterTestCandidates(); }

  void SetUp() override { Create({}); }

  // A fresh window over the test registry whose engine converts a few texts instead of running
  // the real validation and sub-benchmarks: validation passes when "92" gives 92; the figures are
  // the values of "1000", "2000" and "3000" (copy b takes 60 more in the third).
  void Create(std::vector<std::string> arguments) {
    form.reset();
    form = std::make_unique<TMainFormController>(view, std::move(arguments));
    form->SetSettingsFileName(directory.File("Norvik.Ini"));
    TEngineOperations& engine = form->Engine();
    engine.ValidateSelectedFunction = [this] {
      ++validations;
      return Convert("92") == 92;
    };
    engine.SubBench1 = [] { return Convert("1000"); };
    engine.SubBench2 = [] { return Convert("2000"); };
    engine.SubBench3 = [] {
      return Convert("3000") + (StrToInt32Function == ReferenceCopyB ? 60 : 0);
    };
    engine.SetThreadPriority = [this](TThreadPriority priority) {
      priorities.push_back(priority);
      return priorityAllowed;
    };
    form->FormCreate();
    ASSERT_TRUE(view.ErrorBoxes.empty());
    view.Events.clear();
    view.Repaints = 0;
  }

  TFunctionSelection& Selection() { return form->FunctionSelection(); }
  const std::vector<std::string>& Lines() { return form->ReportLines(); }

  static std::string Name(int entry) {
    return RegisteredFunctions.at(static_cast<std::size_t>(entry)).Name;
  }
  static char Digit(int entry) {
    return PlacementDigit(RegisteredFunctions.at(static_cast<std::size_t>(entry)).Func);
  }
  static std::string Validated(int entry, bool passed) {
    return FormatValidationLine(Name(entry), Digit(entry), passed);
  }
  static std::string Benchmarked(int entry, double total3 = 3000, double factor = 1) {
    return FormatBenchmarkLine(Name(entry), Digit(entry), 1000 * factor, 2000 * factor,
                               total3 * factor);
  }
  static std::string Failed(int entry) { return FormatBenchmarkFailureLine(Name(entry)); }
  // The report after Benchmark All, sorted by total.
  static std::vector<std::string> AllBenchmarked() {
    return {Benchmarked(0), Benchmarked(4), Benchmarked(5, 3060),
            Failed(2),      Failed(3),      Benchmarked(1, 3000, 2)};
  }

  // The lines of every block of a log, without the header and system lines.
  static std::vector<std::vector<std::string>> LogBlocks(const std::string& fileName) {
    std::vector<std::vector<std::string>> blocks;
    std::vector<std::string> block;
    for (const std::string& line : SplitLines(FileContent(fileName))) {
      if (line.empty()) {
        blocks.push_back(std::vector<std::string>(block.begin() + 2, block.end()));
        block.clear();
      } else {
        block.push_back(line);
      }
    }
    EXPECT_TRUE(block.empty()) << "an unfinished block";
    return blocks;
  }
  static std::string LogHeader(const std::string& fileName) {
    return SplitLines(FileContent(fileName)).at(0);
  }

  TTemporaryDirectory directory;
  TRegistryScope registry;
  TFakeMainFormView view;
  std::unique_ptr<TMainFormController> form;
  int validations = 0;
  std::vector<TThreadPriority> priorities;
  bool priorityAllowed = true;
};

TEST_F(CommandsTest, StartUpSortsFillsAndComposesCaptionAndFileNames) {
  view.SetEditText(TFormEdit::Result, "old");
  view.SetEditText(TFormEdit::AlignCheck, "old");
  Create({});
  EXPECT_EQ(Selection().Count(), 6);
  EXPECT_EQ(Selection().Item(0), "StrToInt32_RTL_Pas_1_a");
  EXPECT_EQ(Selection().Item(5), "StrToInt32_TST_Pas_5_b");
  EXPECT_EQ(StrToInt32Function, TStrToInt32Function{ReferenceStrToInt32});
  EXPECT_EQ(view.Caption, "Norvik for Quilvar Version 1.0.7   (" + CompilerNameText() + " with " +
                              CompilerSettingsText() + ") (" + TargetNames[ProcessorTarget] +
                              " : " + ProcessorFeatureText() + ")");
  EXPECT_EQ(form->ValidationLogName(), RunFileName(ValidationLogNameFormat));
  EXPECT_EQ(form->BenchmarkLogName(), RunFileName(BenchmarkLogNameFormat));
  EXPECT_EQ(form->ResultsFileName(), RunFileName(ResultsFileNameFormat));
  EXPECT_EQ(view.Edits.size(), 11u);
  for (const auto& [edit, text] : view.Edits) EXPECT_EQ(text, "") << static_cast<int>(edit);
  EXPECT_TRUE(Lines().empty());
  EXPECT_EQ(view.PostedCommandLineMessages, 0);
  Create({"anything"});
  EXPECT_EQ(view.PostedCommandLineMessages, 1);
}

TEST_F(CommandsTest, StartUpStopsAtTheFailingStep) {
  RegisterFunction("StrToInt32_BAD", ReferenceStrToInt32);
  view.Caption = "designed";
  form.reset();
  form = std::make_unique<TMainFormController>(view, std::vector<std::string>{"-b"});
  form->FormCreate();
  EXPECT_EQ(view.ErrorBoxes, std::vector<std::string>{"'' is not a valid integer value"});
  EXPECT_EQ(Selection().Count(), 0);
  EXPECT_EQ(view.Caption, "designed");
  EXPECT_EQ(form->ValidationLogName(), "");
  EXPECT_EQ(view.PostedCommandLineMessages, 0);
}

TEST_F(CommandsTest, ValidateAddsOneLineEachTime) {
  form->ValidateButtonClick();
  form->ValidateButtonClick();
  EXPECT_EQ(Lines(), (std::vector<std::string>{Validated(0, true), Validated(0, true)}));
  EXPECT_EQ(view.ShownReport, Lines());
  EXPECT_EQ(priorities,
            (std::vector<TThreadPriority>{TThreadPriority::Lowest, TThreadPriority::Lowest}));
  const std::vector<std::string> oneRun = {"caption Running", "repaint",
                                           "status Validate Completed", "caption Validate"};
  EXPECT_EQ(std::vector<std::string>(view.Events.begin(), view.Events.begin() + 4), oneRun);
}

TEST_F(CommandsTest, ValidateRecordsWrongValuesFaultsAndRejectionsAsFailed) {
  for (const int entry : {1, 2, 3}) {
    Selection().SetItemIndex(entry);
    view.Events.clear();
    form->ValidateButtonClick();
    EXPECT_EQ(Lines().back(), Validated(entry, false));
    // Only a run that ends normally repaints.
    EXPECT_EQ(std::count(view.Events.begin(), view.Events.end(), "repaint"), entry == 1 ? 1 : 0)
        << entry;
    EXPECT_EQ(view.Captions[TFormButton::Validate], "Validate");
  }
  EXPECT_TRUE(view.ErrorBoxes.empty());
}

TEST_F(CommandsTest, ValidateWithARefusedPriorityFailsWithoutValidating) {
  priorityAllowed = false;
  form->ValidateButtonClick();
  EXPECT_EQ(Lines(), std::vector<std::string>{Validated(0, false)});
  EXPECT_EQ(validations, 0);
  EXPECT_EQ(view.Events,
            (std::vector<std::string>{"status Validate Completed", "caption Validate"}));
  EXPECT_TRUE(view.ErrorBoxes.empty());
}

TEST_F(CommandsTest, ValidateAllValidatesEveryEntryAndLogsTheWholeReport) {
  form->ValidateButtonClick();
  form->ValidateAllButtonClick();
  const std::vector<std::string> expected = {
      Validated(0, true),  Validated(0, true), Validated(1, false), Validated(2, false),
      Validated(3, false), Validated(4, true), Validated(5, true)};
  EXPECT_EQ(Lines(), expected);
  EXPECT_EQ(priorities.back(), TThreadPriority::Idle);
  EXPECT_EQ(Selection().ItemIndex(), 5);
  EXPECT_EQ(view.StatusText, "Validate All Completed");
  EXPECT_EQ(view.Captions[TFormButton::ValidateAll], "Validate All");
  EXPECT_NE(std::find(view.Events.begin(), view.Events.end(),
                      "status Validating 3 of 6: StrToInt32_TST_Pas_3_a"),
            view.Events.end());
  // One repaint by Validate; then one before each of the six and one after each run that ended
  // normally.
  EXPECT_EQ(view.Repaints, 1 + 6 + 4);
  EXPECT_EQ(LogBlocks(form->ValidationLogName()), std::vector<std::vector<std::string>>{expected});
  EXPECT_NE(LogHeader(form->ValidationLogName()).find("validation version"), std::string::npos);
  EXPECT_FALSE(FileExists(form->BenchmarkLogName()));
}

TEST_F(CommandsTest, FasterValidationValidatesTheACopiesAndLeavesTheLastEntrySelected) {
  view.FasterValidation = true;
  form->ValidateAllButtonClick();
  EXPECT_EQ(Lines(),
            (std::vector<std::string>{Validated(0, true), Validated(1, false), Validated(2, false),
                                      Validated(3, false), Validated(4, true)}));
  EXPECT_EQ(Selection().ItemIndex(), 5);
  EXPECT_EQ(StrToInt32Function, ReferenceCopyB);
}

TEST_F(CommandsTest, ValidateAllWithARefusedPriorityStopsAtOnce) {
  priorityAllowed = false;
  form->ValidateAllButtonClick();
  EXPECT_EQ(view.ErrorBoxes,
            std::vector<std::string>{"SetThreadPriority to THREAD_PRIORITY_IDLE failed"});
  EXPECT_EQ(view.Captions[TFormButton::ValidateAll], "Running");
  EXPECT_EQ(view.StatusText, "");
  EXPECT_EQ(validations, 0);
  EXPECT_TRUE(Lines().empty());
  EXPECT_FALSE(FileExists(form->ValidationLogName()));
}

TEST_F(CommandsTest, BenchmarkAddsALineSortsAndComputesTheSpreads) {
  Selection().SetItemIndex(5);
  form->BenchmarkButtonClick();
  EXPECT_EQ(view.Events.front(), "caption Running");
  EXPECT_EQ(view.Events.back(), "caption Benchmark");
  Selection().SetItemIndex(4);
  form->BenchmarkButtonClick();
  EXPECT_EQ(Lines(), (std::vector<std::string>{Benchmarked(4), Benchmarked(5, 3060)}));
  EXPECT_EQ(view.Edit(TFormEdit::AlignSpreadBench1), "6000");
  EXPECT_EQ(view.Edit(TFormEdit::AlignSpreadBench2), "6060");
  EXPECT_EQ(view.Edit(TFormEdit::AlignMaxSpreadBenchPercentage), "1.0");
  EXPECT_EQ(view.Edit(TFormEdit::FunctionName), "");
  EXPECT_EQ(view.ShownReport, Lines());
}

TEST_F(CommandsTest, BenchmarkClearsAReportHoldingValidationOrFailureLines) {
  form->ValidateButtonClick();
  form->BenchmarkButtonClick();
  EXPECT_EQ(Lines(), std::vector<std::string>{Benchmarked(0)});
  for (const int failing : {2, 3}) {
    Selection().SetItemIndex(failing);
    form->BenchmarkButtonClick();
    EXPECT_EQ(Lines().back(), Failed(failing));
  }
  EXPECT_EQ(Lines().size(), 1u);
  Selection().SetItemIndex(0);
  form->BenchmarkButtonClick();
  EXPECT_EQ(Lines(), std::vector<std::string>{Benchmarked(0)});
  EXPECT_TRUE(view.ErrorBoxes.empty());
}

TEST_F(CommandsTest, BenchmarkAllBenchmarksEveryEntryAndLogsOneBlock) {
  form->ValidateButtonClick();
  form->BenchmarkAllButtonClick(true);
  EXPECT_EQ(Lines(), AllBenchmarked());
  EXPECT_EQ(Selection().ItemIndex(), 5);
  EXPECT_EQ(view.ScrollsToTop, 6);
  EXPECT_EQ(view.Captions[TFormButton::BenchmarkAll], "Benchmark All");
  EXPECT_EQ(LogBlocks(form->BenchmarkLogName()), std::vector<std::vector<std::string>>{Lines()});
  EXPECT_NE(LogHeader(form->BenchmarkLogName()).find("benchmark version"), std::string::npos);
  EXPECT_FALSE(FileExists(form->ValidationLogName()));
}

TEST_F(CommandsTest, ValidateAllAndBenchmarkAllEachWriteTheirOwnLog) {
  form->ValidateAllButtonClick();
  const std::string validationLog = FileContent(form->ValidationLogName());
  form->BenchmarkAllButtonClick(true);
  EXPECT_EQ(FileContent(form->ValidationLogName()), validationLog);
  EXPECT_EQ(LogBlocks(form->BenchmarkLogName()),
            std::vector<std::vector<std::string>>{AllBenchmarked()});
}

TEST_F(CommandsTest, BenchTestLeavesThreeLinesPerCandidateAndNoLog) {
  TEngineOperations& engine = form->Engine();
  engine.SubBench1 = [] { return 1000.0; };
  engine.SubBench2 = [] { return 2000.0; };
  engine.SubBench3 = [] { return 3000.0; };
  form->BenchTestButtonClick();
  EXPECT_EQ(Lines().size(), 18u);
  EXPECT_EQ(std::count(Lines().begin(), Lines().end(),
                       FormatBenchmarkLine(Name(2), Digit(2), 1000, 2000, 3000)),
            3);
  EXPECT_EQ(view.Edit(TFormEdit::MaxSpreadBenchPercentage), "0.0");
  EXPECT_EQ(view.Captions[TFormButton::BenchTest], "Bench Test");
  EXPECT_EQ(view.Captions[TFormButton::BenchmarkAll], "Benchmark All");
  EXPECT_EQ(directory.Entries(), std::vector<std::string>{});
}

TEST_F(CommandsTest, BenchTestStartsEachPassAfreshAfterAFailureLine) {
  form->BenchTestButtonClick();
  EXPECT_EQ(Lines().size(), 6u);
  EXPECT_FALSE(FileExists(form->BenchmarkLogName()));
}

TEST_F(CommandsTest, SortErrorIsShownAndNoButtonStaysRunning) {
  const std::string alignCheckLine = "StrToInt32_TST_Pas_9_a\tC";
  form->Report().Add(alignCheckLine);
  view.SetEditText(TFormEdit::FunctionName, "old");
  form->BenchmarkButtonClick();
  EXPECT_EQ(view.ErrorBoxes, std::vector<std::string>{"'C' is not a valid floating point value"});
  EXPECT_EQ(view.Captions[TFormButton::Benchmark], "Benchmark");
  EXPECT_EQ(view.Edit(TFormEdit::FunctionName), "old");

  form->BenchmarkAllButtonClick(true);
  EXPECT_EQ(view.ErrorBoxes.size(), 2u);
  EXPECT_EQ(view.Captions[TFormButton::BenchmarkAll], "Benchmark All");
  // The run ended with its first candidate; nothing was logged.
  EXPECT_EQ(Lines().size(), 3u);
  EXPECT_FALSE(FileExists(form->BenchmarkLogName()));

  form->BenchTestButtonClick();
  EXPECT_EQ(view.ErrorBoxes.size(), 3u);
  EXPECT_EQ(view.Captions[TFormButton::BenchTest], "Bench Test");
  EXPECT_EQ(view.Captions[TFormButton::BenchmarkAll], "Benchmark All");
}

TEST_F(CommandsTest, ClearEmptiesTheReportOnly) {
  form->Report().Lines = {"A_a\t0\t1\t2\t3\t3000", "A_a\t0\t1\t2\t3\t3060"};
  ComputeSpread(form->Report());
  form->ClearButtonClick();
  EXPECT_TRUE(Lines().empty());
  EXPECT_TRUE(view.ShownReport.empty());
  EXPECT_EQ(view.Edit(TFormEdit::MaxSpreadBenchPercentage), "2.0");
}

TEST_F(CommandsTest, SaveWritesTheReportLines) {
  form->ValidateButtonClick();
  form->SaveReport("saved.txt");
  EXPECT_EQ(FileContent("saved.txt"), JoinLinesCrLf(Lines()));
}

TEST(CommandLineSwitches, DashOrSlashAndOneLetterInEitherCase) {
  EXPECT_TRUE(MatchesSwitch("-c", 'C'));
  EXPECT_TRUE(MatchesSwitch("/C", 'C'));
  EXPECT_TRUE(MatchesSwitch("-B", 'B'));
  EXPECT_TRUE(MatchesSwitch("/v", 'V'));
  EXPECT_FALSE(MatchesSwitch("-cv", 'C'));
  EXPECT_FALSE(MatchesSwitch("c", 'C'));
  EXPECT_FALSE(MatchesSwitch("-", 'C'));
  EXPECT_FALSE(MatchesSwitch("--c", 'C'));
  EXPECT_FALSE(MatchesSwitch("\\c", 'C'));
}

class CommandLineTest : public CommandsTest {
 protected:
  void Run(std::vector<std::string> arguments) {
    Create(std::move(arguments));
    WriteFile(form->ValidationLogName(), "old validation block\r\n");
    WriteFile(form->BenchmarkLogName(), "old benchmark block\r\n");
    view.FasterValidation = true;
    form->WMCommandLine();
  }
};

TEST_F(CommandLineTest, ClearAndBenchmarkDeletesBothLogsBenchmarksAllAndEnds) {
  Run({"-c", "-b"});
  EXPECT_FALSE(FileExists(form->ValidationLogName()));
  EXPECT_EQ(LogBlocks(form->BenchmarkLogName()), std::vector<std::vector<std::string>>{Lines()});
  EXPECT_EQ(Lines().size(), 6u);
  EXPECT_EQ(view.EndedWith, std::vector<int>{0});
  EXPECT_EQ(view.Events.front(), "prepare");
  EXPECT_EQ(view.Events.back(), "end 0");
  // An automated run does not write the settings.
  EXPECT_FALSE(FileExists(form->SettingsFileName()));
}

TEST_F(CommandLineTest, BenchmarkWinsOverValidate) {
  Run({"/B", "/V"});
  EXPECT_EQ(validations, 0);
  EXPECT_EQ(FileContent(form->ValidationLogName()), "old validation block\r\n");
  // The old content, then one block of header, system line, six lines and the empty line.
  const std::vector<std::string> log = SplitLines(FileContent(form->BenchmarkLogName()));
  EXPECT_EQ(log.at(0), "old benchmark block");
  EXPECT_EQ(log.size(), 1u + 2u + 6u + 1u);
  EXPECT_EQ(view.EndedWith, std::vector<int>{0});
}

TEST_F(CommandLineTest, ValidateUnchecksFasterValidationAndValidatesAll) {
  Run({"-v"});
  EXPECT_FALSE(view.FasterValidation);
  EXPECT_EQ(Lines().size(), 6u);
  const std::vector<std::string> log = SplitLines(FileContent(form->ValidationLogName()));
  EXPECT_EQ(log.at(0), "old validation block");
  EXPECT_EQ(log.size(), 1u + 2u + 6u + 1u);
  EXPECT_EQ(FileContent(form->BenchmarkLogName()), "old benchmark block\r\n");
  EXPECT_EQ(view.EndedWith, std::vector<int>{0});
}

TEST_F(CommandLineTest, ClearAloneDeletesTheLogsAndStaysOpen) {
  Run({"-C"});
  EXPECT_FALSE(FileExists(form->ValidationLogName()));
  EXPECT_FALSE(FileExists(form->BenchmarkLogName()));
  EXPECT_TRUE(view.EndedWith.empty());
  EXPECT_TRUE(Lines().empty());
}

TEST_F(CommandLineTest, UnmatchedArgumentsStartNothing) {
  Run({"-cv", "results.txt"});
  EXPECT_EQ(view.PostedCommandLineMessages, 1);
  EXPECT_TRUE(FileExists(form->ValidationLogName()));
  EXPECT_TRUE(FileExists(form->BenchmarkLogName()));
  EXPECT_TRUE(view.EndedWith.empty());
  EXPECT_TRUE(Lines().empty());
  EXPECT_TRUE(view.Events.empty());
}

// The real validation driver and sub-benchmarks, on candidates that fail at their first text.
TEST_F(CommandsTest, RealEngineRecordsFaultingAndRejectingCandidatesAsFailed) {
  RegisteredFunctions.clear();
  RegisterFunction("StrToInt32_TST_Pas_3_a", ReadingNullPointer);
  RegisterFunction("StrToInt32_TST_Pas_4_a", RejectingEverything);
  Create({});
  const TEngineOperations system = SystemEngineOperations();
  TEngineOperations& engine = form->Engine();
  engine.ValidateSelectedFunction = system.ValidateSelectedFunction;
  engine.SubBench1 = system.SubBench1;
  engine.SubBench2 = system.SubBench2;
  engine.SubBench3 = system.SubBench3;
  form->ValidateAllButtonClick();
  EXPECT_EQ(Lines(), (std::vector<std::string>{Validated(0, false), Validated(1, false)}));
  // A fault inside the sub-benchmarks abandons what they allocated, which a leak checker reports;
  // the stand-in tests cover the fault there.
  form->BenchmarkButtonClick();
  EXPECT_EQ(Lines(), std::vector<std::string>{Failed(1)});
  EXPECT_TRUE(view.ErrorBoxes.empty());
}

}  // namespace
