#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/CommandLine.h"
#include "app/MainFormController.h"
#include "app/ValidationCommands.h"
#include "benchmark/BenchmarkLine.h"
#include "candidates/StrToInt32RTLUnit.h"
#include "results/RunLog.h"
#include "sysinfo/QuilvarCPUID.h"
#include "sysinfo/SystemInfoUnit.h"
#include "tests/shell/FakeMainFormView.h"
#include "tests/shell/ShellTestSupport.h"
#include "validation/FaultGuard.h"
#include "validation/ThreadPriority.h"
#include "validation/ValidationTests.h"

namespace {

using namespace std::chrono_literals;

// Wrong but harmless: "92" gives 184, so validation fails, while a benchmark completes with
// doubled figures, 2000, 4000 and 6000.
int32_t Doubling(const char* chars, std::size_t length) {
  return 2 * ReferenceStrToInt32(chars, length);
}

// Reads through a null pointer, as a broken candidate might. Left uninstrumented so that the
// sanitizers leave the fault to the fault guard.
__attribute__((no_sanitize("address", "undefined"))) int32_t ReadingNullPointer(const char*,
                                                                                std::size_t) {
  // With both the pointer and its target volatile the compiler can neither reason from the null
  // value nor drop the read, so the fault really happens at run time.
  const volatile int32_t* volatile address = nullptr;
  return *address;
}

// Has no return statement because the raise does not come back.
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
  // Registered out of name order on purpose of the start-up test: the indices above hold once
  // FormCreate has sorted the registry.
  RegisterFunction("StrToInt32_TST_Pas_5_a", ReferenceCopyA);
  RegisterFunction("StrToInt32_TST_Pas_4_a", RejectingEverything);
  RegisterFunction("StrToInt32_TST_Pas_3_a", ReadingNullPointer);
  RegisterFunction("StrToInt32_TST_Pas_5_b", ReferenceCopyB);
  RegisterFunction("StrToInt32_TST_Pas_2_a", Doubling);
  RegisterFunction("StrToInt32_RTL_Pas_1_a", ReferenceStrToInt32);
}

// Converts with whichever candidate is current, so the result depends on StrToInt32Function having
// been set before the call.
double Convert(const char* text) {
  return CallCandidate(StrToInt32Function, text);
}

// A point where a command's worker waits until the test lets it go on.
class TGate {
 public:
  // Worker side: tells that it has arrived, then waits to be let through.
  void Pass() {
    // The wait gives the mutex back while it sleeps, so Arrived and Open can get in. Because the
    // wait looks at open_ first, an Open that comes before Pass is not lost.
    std::unique_lock lock(mutex_);
    arrived_ = true;
    changed_.notify_all();
    changed_.wait(lock, [this] { return open_; });
  }
  bool Arrived() {
    const std::lock_guard lock(mutex_);
    return arrived_;
  }
  // There is no way back: an opened gate lets later calls of Pass through at once, so a test that
  // wants to hold a worker again needs a new gate.
  void Open() {
    const std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool arrived_ = false;
  bool open_ = false;
};

class CommandsTest : public ::testing::Test {
 protected:
  // The member `registry` is built before this body runs and has already saved and emptied the
  // global registry, so the test candidates are alone in it.
  CommandsTest() { RegisterTestCandidates(); }

  void SetUp() override { Create({}); }
  // A test that ended early on a failed assertion may have left its worker at the gate, and
  // nothing else would let it go on.
  void TearDown() override { gate->Open(); }

  // A fresh window over the test registry whose engine converts a few texts instead of running
  // the real validation and sub-benchmarks: validation passes when "92" gives 92; the figures are
  // the values of "1000", "2000" and "3000" (copy b takes 60 more in the third).
  void Create(std::vector<std::string> arguments) {
    // The old controller is destroyed before the new one is built; a plain assignment would have
    // both alive for a moment on the same view and registry.
    form.reset();
    form = std::make_unique<TMainFormController>(view, std::move(arguments));
    // Set before FormCreate and inside the temporary directory, which keeps the tests apart from a
    // user's own settings file.
    form->SetSettingsFileName(directory.File("Norvik.Ini"));
    view.ErrorBoxes.clear();
    TEngineOperations& engine = form->Engine();
    engine.ValidateEntries = [this](std::span<const TFunctionEntry> entries,
                                    const TValidationSettings& settings,
                                    TValidationListener& listener, const std::atomic<bool>* stop) {
      return StandInValidation(entries, settings, listener, stop);
    };
    engine.BenchmarkEntries = [this](std::span<const TFunctionEntry> entries,
                                     const TBenchmarkSettings&, TBenchmarkListener& listener,
                                     const std::atomic<bool>* stop) {
      return StandInBenchmark(entries, listener, stop);
    };
    // Assigned anew by each Create, so a test that wants other figures sets them afterwards. Copy
    // b totals 1000 + 2000 + 3060 = 6060, the other correct candidates 6000.
    figures = [](int subBenchmark) {
      const char* const texts[] = {"1000", "2000", "3000"};
      return Convert(texts[subBenchmark]) +
             (subBenchmark == 2 && StrToInt32Function == ReferenceCopyB ? 60 : 0);
    };
    form->FormCreate();
    ASSERT_TRUE(view.ErrorBoxes.empty());
    // Start-up leaves events and repaints of its own; without them a test sees just what its
    // command did.
    view.Events.clear();
    view.Repaints = 0;
  }

  // The sequential engine's contract, quickly: the priority first, then each entry unless
  // stopped, its verdict told in order.
  std::vector<TValidationVerdict> StandInValidation(std::span<const TFunctionEntry> entries,
                                                    const TValidationSettings& settings,
                                                    TValidationListener& listener,
                                                    const std::atomic<bool>* stop) {
    // Recorded before the priority can be refused, so the settings of a refused run are seen as
    // well. The refusal leaves as an exception before any entry has run.
    settingsSeen.push_back(settings);
    if (settings.WorkerPriority && !priorityAllowed)
      RaiseThreadPriorityFailed(*settings.WorkerPriority);
    std::vector<TValidationVerdict> verdicts;
    for (std::size_t i = 0; i < entries.size(); ++i) {
      // The gate comes before the look at `stop`, so a Stop pressed while the worker waits ends
      // the run before this entry: a gate at entry 3 leaves three verdicts, those of entries 0 to
      // 2.
      if (gateAtEntry == static_cast<int>(i)) gate->Pass();
      if (stop->load()) break;
      listener.Progress({i, entries.size(), 1, 0.5, double(i) / double(entries.size()), -1});
      // Changes the global candidate and does not put it back; what is current after the command
      // is up to the controller, and the tests check it.
      StrToInt32Function = entries[i].Func;
      ++validations;
      TValidationVerdict verdict;
      try {
        // The guard turns a fault into an exception, and the empty handler below leaves the
        // verdict as it was constructed, which the tests expect to read as failed.
        RunWithFaultGuard([&] { verdict.Passed = Convert("92") == 92; });
      } catch (...) {
      }
      verdicts.push_back(verdict);
      listener.EntryValidated(i, verdict);
    }
    // Shorter than `entries` after a stop: it holds the finished verdicts only.
    return verdicts;
  }

  // The benchmark engine's contract, quickly: each entry's three figures from `figures`, a failure
  // line when one raises or faults, Stop seen before each of them.
  TBenchmarkRunResult StandInBenchmark(std::span<const TFunctionEntry> entries,
                                       TBenchmarkListener& listener,
                                       const std::atomic<bool>* stop) {
    TBenchmarkRunResult run;
    // Unlike StandInValidation this does not set StrToInt32Function. The entry has to be current
    // before the call, or the figures would be those of another candidate.
    for (std::size_t i = 0; i < entries.size(); ++i) {
      TBenchmarkResult result;
      result.Benchmarked = true;
      // The first figure that raises ends the entry. A faulty candidate therefore never gets to
      // SubBench2 and does not count in subBench2Calls.
      for (int k = 0; k < 3 && result.Benchmarked; ++k) {
        // A stop drops the entry in progress, figures and all; the results hold the entries
        // finished before it.
        if (stop->load()) {
          run.Stopped = true;
          return run;
        }
        try {
          // figures(k) is evaluated before Figure is entered, so a worker held at the gate has
          // already converted its text. The stop is then seen before the third figure.
          RunWithFaultGuard([&] { result.Figures[k].Value = Figure(k, figures(k)); });
        } catch (...) {
          result.Benchmarked = false;
        }
      }
      const TFunctionEntry& entry = entries[i];
      result.Line =
          result.Benchmarked
              ? FormatBenchmarkLine(entry.Name, PlacementDigit(entry.Func), result.Figures[0].Value,
                                    result.Figures[1].Value, result.Figures[2].Value)
              : FormatBenchmarkFailureLine(entry.Name);
      run.Results.push_back(result);
      listener.EntryBenchmarked(i, result);
    }
    return run;
  }

  // Counts the calls of each sub-benchmark; the gated call waits for the test.
  double Figure(int subBenchmark, double value) {
    // The left side keeps the other sub-benchmarks from being counted. The count starts at 0 and
    // grows, so a gate value of -1 is never met.
    if (subBenchmark == 1 && ++subBench2Calls == gateAtSubBench2Call) gate->Pass();
    return value;
  }

  // Runs what the command's worker hands to the user-interface thread until `done` holds.
  template <typename TCondition>
  void RunUntil(TCondition done) {
    // The limit turns a command that hangs into a failed test. The assertion leaves this helper
    // alone, not the test that called it.
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (!done()) {
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the command does not end";
      // The short wait matters for conditions such as gate->Arrived(), which no task announces:
      // they are looked at again after at most about 5 ms without work.
      form->Tasks().WaitAndRunPending(5ms);
    }
  }
  void RunToEnd() {
    RunUntil([this] { return !form->CommandRunning(); });
  }
  // The command stopped while the worker waits at the gate.
  void StopAtGate() {
    // The order makes the stop certain to be seen: wait for the arrival, ask for the stop, and
    // only then open the gate. Opened first, the worker could run on past the next check.
    RunUntil([this] { return gate->Arrived(); });
    form->StopButtonClick();
    gate->Open();
    RunToEnd();
  }

  TFunctionSelection& Selection() { return form->FunctionSelection(); }
  const std::vector<std::string>& Lines() { return form->ReportLines(); }

  // `entry` is an index into the sorted registry; at() throws on an index outside it.
  static std::string Name(int entry) {
    return RegisteredFunctions.at(static_cast<std::size_t>(entry)).Name;
  }
  // Computed from the function's address, which changes with the build, so the expected lines
  // cannot hold a fixed digit.
  static char Digit(int entry) {
    return PlacementDigit(RegisteredFunctions.at(static_cast<std::size_t>(entry)).Func);
  }
  static std::string Validated(int entry, bool passed) {
    return FormatValidationLine(Name(entry), Digit(entry), passed);
  }
  // `total3` is the third figure, not a total. With factor 2, as for Doubling, the line holds
  // 2000, 4000 and 6000.
  static std::string Benchmarked(int entry, double total3 = 3000, double factor = 1) {
    return FormatBenchmarkLine(Name(entry), Digit(entry), 1000 * factor, 2000 * factor,
                               total3 * factor);
  }
  static std::string Failed(int entry) { return FormatBenchmarkFailureLine(Name(entry)); }
  // The report after Benchmark All, sorted by total.
  static std::vector<std::string> AllBenchmarked() {
    // The totals run 6000, 6000, 6060, then the 9999 of the two failure lines, then 12000 for
    // Doubling: a failure line sorts by its 9999 and so comes before a slow but working candidate.
    // Equal totals stand in entry order.
    return {Benchmarked(0), Benchmarked(4), Benchmarked(5, 3060),
            Failed(2),      Failed(3),      Benchmarked(1, 3000, 2)};
  }

  // The lines of every block of a log, without the header and system lines. A benchmark's noise
  // line after a block is no part of it.
  static std::vector<std::vector<std::string>> LogBlocks(const std::string& fileName) {
    return Blocks(SplitLines(FileContent(fileName)));
  }
  static std::vector<std::vector<std::string>> Blocks(const std::vector<std::string>& lines) {
    std::vector<std::vector<std::string>> blocks;
    std::vector<std::string> block;
    for (const std::string& line : lines) {
      // The noise line comes after the empty line that ends a block, when `block` is empty. Inside
      // a block the same text would be kept and compared.
      if (block.empty() && line.starts_with("Machine noise")) continue;
      if (line.empty()) {
        // Skips the header and the system line, so a block has to hold at least these two before
        // its empty line.
        blocks.push_back(std::vector<std::string>(block.begin() + 2, block.end()));
        block.clear();
      } else {
        block.push_back(line);
      }
    }
    // Lines after the last empty line would otherwise be left out of the result without notice.
    EXPECT_TRUE(block.empty()) << "an unfinished block";
    return blocks;
  }
  static std::string LogHeader(const std::string& fileName) {
    return SplitLines(FileContent(fileName)).at(0);
  }
  std::size_t CountEvents(const std::string& event) const {
    return static_cast<std::size_t>(std::count(view.Events.begin(), view.Events.end(), event));
  }

  // The order of these members counts, as they are destroyed from last to first: the controller
  // goes before the view it works on, then the registry is restored, and the directory is left and
  // removed at the end.
  TTemporaryDirectory directory;
  TRegistryScope registry;
  TFakeMainFormView view;
  std::unique_ptr<TMainFormController> form;
  // Written on the worker without a lock, as are settingsSeen and subBench2Calls. The tests read
  // them after RunToEnd, when the command is over.
  int validations = 0;
  std::vector<TValidationSettings> settingsSeen;
  bool priorityAllowed = true;
  // The worker waits at the gate before the entry of this index, or in this call of SubBench2.
  std::unique_ptr<TGate> gate = std::make_unique<TGate>();
  int gateAtEntry = -1;
  int gateAtSubBench2Call = -1;
  // Create does not reset this count or the gate values, so a test that runs several commands with
  // a gate has to do it itself.
  int subBench2Calls = 0;
  // The stand-in figure of the current candidate in each sub-benchmark, 0 to 2.
  std::function<double(int)> figures;
};

TEST_F(CommandsTest, StartUpSortsFillsAndComposesCaptionAndFileNames) {
  // Texts left in the fields beforehand show that start-up empties them and does not merely find
  // them empty.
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
  // With an argument start-up posts one message and starts no command itself; the work begins when
  // the window handles that message in WMCommandLine.
  Create({"anything"});
  EXPECT_EQ(view.PostedCommandLineMessages, 1);
}

TEST_F(CommandsTest, StartUpStopsAtTheFailingStep) {
  // The name has no number part, and the error text below shows an empty text being converted to a
  // number. That ends start-up before the selection is filled and before the caption, the log
  // names and the command line message.
  RegisterFunction("StrToInt32_BAD", ReferenceStrToInt32);
  view.Caption = "designed";
  form.reset();
  // Built by hand because Create asserts that start-up shows no error box.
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
  RunToEnd();
  form->ValidateButtonClick();
  RunToEnd();
  EXPECT_EQ(Lines(), (std::vector<std::string>{Validated(0, true), Validated(0, true)}));
  EXPECT_EQ(view.ShownReport, Lines());
  ASSERT_EQ(settingsSeen.size(), 2u);
  EXPECT_EQ(settingsSeen[0].WorkerPriority, TThreadPriority::Lowest);
  const std::vector<std::string> oneRun = {"running",          "caption Running",
                                           "repaint",          "status Validate Completed",
                                           "caption Validate", "idle"};
  // Both runs are in Events, so the first six are taken for one run. The status is set before the
  // button gets its caption back, and "idle" comes last.
  EXPECT_EQ(std::vector<std::string>(view.Events.begin(), view.Events.begin() + 6), oneRun);
}

TEST_F(CommandsTest, ValidateTakesTheCheckBoxesToTheEngine) {
  view.FasterValidation = true;
  view.ShowErrorDialog = true;
  form->ValidateButtonClick();
  RunToEnd();
  ASSERT_EQ(settingsSeen.size(), 1u);
  EXPECT_TRUE(settingsSeen[0].FasterValidation);
  EXPECT_TRUE(settingsSeen[0].ShowErrorDialog);
}

TEST_F(CommandsTest, ValidateRecordsWrongValuesFaultsAndRejectionsAsFailed) {
  // The three ways to fail in turn: a wrong value, a fault and an exception. None of them shows an
  // error box, and the button is ready again each time.
  for (const int entry : {1, 2, 3}) {
    Selection().SetItemIndex(entry);
    form->ValidateButtonClick();
    RunToEnd();
    EXPECT_EQ(Lines().back(), Validated(entry, false));
    EXPECT_EQ(view.Captions[TFormButton::Validate], "Validate");
  }
  EXPECT_TRUE(view.ErrorBoxes.empty());
}

TEST_F(CommandsTest, ValidateWithARefusedPriorityFailsWithoutValidating) {
  // Validate reports a refused priority as a failed line and completes, without a repaint.
  // Validate All treats the same refusal as an error that ends the command.
  priorityAllowed = false;
  form->ValidateButtonClick();
  RunToEnd();
  EXPECT_EQ(Lines(), std::vector<std::string>{Validated(0, false)});
  EXPECT_EQ(validations, 0);
  EXPECT_EQ(view.Events,
            (std::vector<std::string>{"running", "caption Running", "status Validate Completed",
                                      "caption Validate", "idle"}));
  EXPECT_TRUE(view.ErrorBoxes.empty());
}

TEST_F(CommandsTest, ValidateAllValidatesEveryEntryAndLogsTheWholeReport) {
  form->ValidateButtonClick();
  RunToEnd();
  form->ValidateAllButtonClick();
  RunToEnd();
  // The line of the earlier Validate stays in the report and goes into the log with the rest, so
  // entry 0 is there twice and the block has 1 + 6 lines.
  const std::vector<std::string> expected = {
      Validated(0, true),  Validated(0, true), Validated(1, false), Validated(2, false),
      Validated(3, false), Validated(4, true), Validated(5, true)};
  EXPECT_EQ(Lines(), expected);
  EXPECT_EQ(settingsSeen.back().WorkerPriority, TThreadPriority::Idle);
  EXPECT_EQ(Selection().ItemIndex(), 5);
  EXPECT_EQ(StrToInt32Function, ReferenceCopyB);
  EXPECT_EQ(view.Status, "Validate All Completed");
  EXPECT_EQ(view.Captions[TFormButton::ValidateAll], "Validate All");
  // One repaint by Validate, one after each verdict of Validate All.
  EXPECT_EQ(view.Repaints, 1 + 6);
  EXPECT_EQ(LogBlocks(form->ValidationLogName()), std::vector<std::vector<std::string>>{expected});
  EXPECT_NE(LogHeader(form->ValidationLogName()).find("validation version"), std::string::npos);
  EXPECT_FALSE(FileExists(form->BenchmarkLogName()));
}

TEST_F(CommandsTest, FasterValidationValidatesTheACopiesAndLeavesTheLastEntrySelected) {
  view.FasterValidation = true;
  form->ValidateAllButtonClick();
  RunToEnd();
  // Entry 5 is copy b and is left out, which makes five lines and not six. The selection still
  // moves to it, as after a full run.
  EXPECT_EQ(Lines(),
            (std::vector<std::string>{Validated(0, true), Validated(1, false), Validated(2, false),
                                      Validated(3, false), Validated(4, true)}));
  EXPECT_EQ(Selection().ItemIndex(), 5);
  EXPECT_EQ(StrToInt32Function, ReferenceCopyB);
  // The progress counts the entries that run, and ends at all of them.
  ASSERT_FALSE(view.Progress.empty());
  EXPECT_EQ(view.Progress.back().Bar, "5 of 5");
  EXPECT_DOUBLE_EQ(view.Progress.back().Fraction, 1.0);
}

TEST_F(CommandsTest, ValidateAllWithARefusedPriorityStopsAtOnce) {
  priorityAllowed = false;
  // Stands for the status of an earlier command, to show that the refused run leaves it alone.
  view.Status = "Validate Completed";
  form->ValidateAllButtonClick();
  RunToEnd();
  EXPECT_EQ(view.ErrorBoxes,
            std::vector<std::string>{"SetThreadPriority to THREAD_PRIORITY_IDLE failed"});
  EXPECT_EQ(view.Captions[TFormButton::ValidateAll], "Running");
  EXPECT_EQ(view.Status, "Validate Completed");
  EXPECT_EQ(validations, 0);
  EXPECT_TRUE(Lines().empty());
  EXPECT_FALSE(FileExists(form->ValidationLogName()));
}

TEST_F(CommandsTest, ProgressNamesTheEntryThatRuns) {
  // Entries 0 and 1 have told their progress when the worker stops before entry 2. The last one
  // told has index 1 and is shown counted from one, as "2 of 6".
  gateAtEntry = 2;
  form->ValidateAllButtonClick();
  RunUntil([this] { return gate->Arrived(); });
  // The entry before the gate told its progress last.
  form->ShowProgress();
  EXPECT_EQ(view.Status.rfind("Validating 2 of 6: StrToInt32_TST_Pas_2_a, test 1 (50 %)", 0), 0u)
      << view.Status;
  EXPECT_EQ(view.Progress.back().Bar, "2 of 6");
  gate->Open();
  RunToEnd();
  EXPECT_EQ(view.Status, "Validate All Completed");
}

TEST_F(CommandsTest, StopLeavesTheFinishedLinesAndNoLog) {
  enum TCommand { Validate, ValidateAll, BenchmarkAll, BenchTest };
  struct TCase {
    // GateAtEntry holds a validation and GateAtSubBench2Call a benchmark; -1 turns the one not
    // used off. Lines is the number of report lines left after the stop.
    const char* Name;
    TCommand Command;
    int GateAtEntry;
    int GateAtSubBench2Call;
    // Figures that do not call the candidates, so that no failure line clears a pass.
    bool PlainFigures;
    std::size_t Lines;
  };
  const TCase cases[] = {
      {"Validate", Validate, 0, -1, false, 0},
      {"Validate All", ValidateAll, 3, -1, false, 3},
      // The two faulty candidates fail in SubBench1: the third call of SubBench2 is entry 4's.
      {"Benchmark All", BenchmarkAll, -1, 3, false, 4},
      // The second pass's third entry: six lines of the first pass and two of the second.
      {"Bench Test", BenchTest, -1, 6 + 3, true, 6 + 2},
  };
  // Indexed by TCommand below, so the order has to follow that enumeration.
  constexpr TFormButton kButtons[] = {TFormButton::Validate, TFormButton::ValidateAll,
                                      TFormButton::BenchmarkAll, TFormButton::BenchTest};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Create({});
    Selection().SetItemIndex(1);
    // The gate of the case before is open for good. Its worker has ended in StopAtGate, so nothing
    // uses it any more when it is replaced.
    gate = std::make_unique<TGate>();
    gateAtEntry = c.GateAtEntry;
    gateAtSubBench2Call = c.GateAtSubBench2Call;
    subBench2Calls = 0;
    // After Create, which would otherwise set the figures back to the ones that call the
    // candidates.
    if (c.PlainFigures) figures = [](int subBenchmark) { return 1000.0 * (subBenchmark + 1); };
    switch (c.Command) {
      case Validate:
        form->ValidateButtonClick();
        break;
      case ValidateAll:
        form->ValidateAllButtonClick();
        break;
      case BenchmarkAll:
        form->BenchmarkAllButtonClick(true);
        break;
      case BenchTest:
        form->BenchTestButtonClick();
        break;
    }
    StopAtGate();
    EXPECT_EQ(Lines().size(), c.Lines);
    EXPECT_EQ(view.Status, "Stopped");
    const TFormButton button = kButtons[c.Command];
    EXPECT_EQ(view.Captions[button], std::string(DesignedButtonCaption(button)));
    if (c.Command == BenchTest) {
      // Bench Test must leave the Benchmark All button with its own caption too, not just its own
      // button.
      EXPECT_EQ(view.Captions[TFormButton::BenchmarkAll], "Benchmark All");
    }
    EXPECT_FALSE(FileExists(form->ValidationLogName()));
    EXPECT_FALSE(FileExists(form->BenchmarkLogName()));
    EXPECT_TRUE(view.ErrorBoxes.empty());
    EXPECT_FALSE(form->CommandRunning());
  }
}

TEST_F(CommandsTest, StoppedValidateAllKeepsTheSelectionAndTheCurrentCandidate) {
  Selection().SetItemIndex(1);
  gateAtEntry = 3;
  form->ValidateAllButtonClick();
  StopAtGate();
  EXPECT_EQ(Lines(), (std::vector<std::string>{Validated(0, true), Validated(1, false),
                                               Validated(2, false)}));
  EXPECT_EQ(Selection().ItemIndex(), 1);
  EXPECT_EQ(StrToInt32Function, Doubling);
}

TEST_F(CommandsTest, OneCommandAtATime) {
  gateAtEntry = 0;
  form->ValidateAllButtonClick();
  RunUntil([this] { return gate->Arrived(); });
  // The worker is held at the gate, so these clicks surely fall into the running command. Each has
  // to do nothing: six lines means Clear did not empty the report, and no call of SubBench2 means
  // no benchmark ran.
  form->BenchmarkAllButtonClick(true);
  form->ClearButtonClick();
  form->CleanButtonClick();
  form->AlignCheckButtonClick();
  gate->Open();
  RunToEnd();
  EXPECT_EQ(Lines().size(), 6u);
  EXPECT_EQ(subBench2Calls, 0);
  EXPECT_EQ(LogBlocks(form->ValidationLogName()).size(), 1u);
  EXPECT_FALSE(FileExists(form->BenchmarkLogName()));
}

// The window closes while a worker waits for it: the worker ends without touching it.
TEST_F(CommandsTest, ClosingTheWindowEndsTheRunningCommand) {
  gateAtEntry = 1;
  form->ValidateAllButtonClick();
  RunUntil([this] { return gate->Arrived(); });
  // Opened just before the controller is destroyed, so the worker may be anywhere in the remaining
  // entries by then. No pending task is run from here on, and no log may appear.
  gate->Open();
  form.reset();
  EXPECT_FALSE(FileExists(RunFileName(ValidationLogNameFormat)));
}

TEST_F(CommandsTest, BenchmarkAddsALineSortsAndComputesTheSpreads) {
  // Entry 5 goes first so that the expected order, 4 before 5, comes from the sort and not from
  // the order of the clicks.
  Selection().SetItemIndex(5);
  form->BenchmarkButtonClick();
  RunToEnd();
  EXPECT_EQ(view.Events.front(), "running");
  EXPECT_EQ(view.Events.back(), "idle");
  EXPECT_EQ(view.Captions[TFormButton::Benchmark], "Benchmark");
  EXPECT_EQ(view.Status, "Benchmark Completed");
  Selection().SetItemIndex(4);
  form->BenchmarkButtonClick();
  RunToEnd();
  EXPECT_EQ(Lines(), (std::vector<std::string>{Benchmarked(4), Benchmarked(5, 3060)}));
  EXPECT_EQ(view.Edit(TFormEdit::AlignSpreadBench1), "6000");
  EXPECT_EQ(view.Edit(TFormEdit::AlignSpreadBench2), "6060");
  // The two copies total 6000 and 6060: 100 * 60 / 6030 is 0.995, shown as 1.0.
  EXPECT_EQ(view.Edit(TFormEdit::AlignMaxSpreadBenchPercentage), "1.0");
  EXPECT_EQ(view.Edit(TFormEdit::FunctionName), "");
  EXPECT_EQ(view.ShownReport, Lines());
}

TEST_F(CommandsTest, BenchmarkClearsAReportHoldingValidationOrFailureLines) {
  form->ValidateButtonClick();
  RunToEnd();
  form->BenchmarkButtonClick();
  RunToEnd();
  EXPECT_EQ(Lines(), std::vector<std::string>{Benchmarked(0)});
  // Each failure line clears the way for the next command: the line for entry 2 is gone when entry
  // 3 is done, and that one goes when entry 0 is benchmarked. One line is left each time.
  for (const int failing : {2, 3}) {
    Selection().SetItemIndex(failing);
    form->BenchmarkButtonClick();
    RunToEnd();
    EXPECT_EQ(Lines().back(), Failed(failing));
  }
  EXPECT_EQ(Lines().size(), 1u);
  Selection().SetItemIndex(0);
  form->BenchmarkButtonClick();
  RunToEnd();
  EXPECT_EQ(Lines(), std::vector<std::string>{Benchmarked(0)});
  EXPECT_TRUE(view.ErrorBoxes.empty());
}

TEST_F(CommandsTest, BenchmarkAllBenchmarksEveryEntryAndLogsOneBlock) {
  // Leaves a validation line, which the benchmark has to remove; it must show up neither in the
  // report nor in the logged block.
  form->ValidateButtonClick();
  RunToEnd();
  form->BenchmarkAllButtonClick(true);
  RunToEnd();
  EXPECT_EQ(Lines(), AllBenchmarked());
  EXPECT_EQ(Selection().ItemIndex(), 5);
  // One scroll to the top for each of the six lines added.
  EXPECT_EQ(view.ScrollsToTop, 6);
  EXPECT_EQ(view.Captions[TFormButton::BenchmarkAll], "Benchmark All");
  EXPECT_EQ(view.Status, "Benchmark All Completed");
  EXPECT_EQ(view.Progress.back().Bar, "6 of 6");
  EXPECT_EQ(LogBlocks(form->BenchmarkLogName()), std::vector<std::vector<std::string>>{Lines()});
  EXPECT_NE(LogHeader(form->BenchmarkLogName()).find("benchmark version"), std::string::npos);
  EXPECT_FALSE(FileExists(form->ValidationLogName()));
}

TEST_F(CommandsTest, ValidateAllAndBenchmarkAllEachWriteTheirOwnLog) {
  form->ValidateAllButtonClick();
  RunToEnd();
  const std::string validationLog = FileContent(form->ValidationLogName());
  form->BenchmarkAllButtonClick(true);
  RunToEnd();
  EXPECT_EQ(FileContent(form->ValidationLogName()), validationLog);
  // The validation lines still in the report when the second command starts do not get into the
  // benchmark log.
  EXPECT_EQ(LogBlocks(form->BenchmarkLogName()),
            std::vector<std::vector<std::string>>{AllBenchmarked()});
}

TEST_F(CommandsTest, BenchTestLeavesThreeLinesPerCandidateAndNoLog) {
  // These figures do not call the candidates, so even the faulty ones get ordinary lines. Without
  // a failure line nothing clears the report between passes, and three passes over six candidates
  // leave 18 lines.
  figures = [](int subBenchmark) { return 1000.0 * (subBenchmark + 1); };
  form->BenchTestButtonClick();
  RunToEnd();
  EXPECT_EQ(Lines().size(), 18u);
  EXPECT_EQ(std::count(Lines().begin(), Lines().end(),
                       FormatBenchmarkLine(Name(2), Digit(2), 1000, 2000, 3000)),
            3);
  EXPECT_EQ(view.Edit(TFormEdit::MaxSpreadBenchPercentage), "0.0");
  EXPECT_EQ(view.Captions[TFormButton::BenchTest], "Bench Test");
  EXPECT_EQ(view.Captions[TFormButton::BenchmarkAll], "Benchmark All");
  EXPECT_EQ(view.Status, "Bench Test Completed");
  // Neither a log nor a settings file was written into the current directory.
  EXPECT_EQ(directory.Entries(), std::vector<std::string>{});
}

TEST_F(CommandsTest, BenchTestStartsEachPassAfreshAfterAFailureLine) {
  // With the default figures entries 2 and 3 leave failure lines, which make the next pass clear
  // the report. Only the last pass remains, 6 lines instead of 18.
  form->BenchTestButtonClick();
  RunToEnd();
  EXPECT_EQ(Lines().size(), 6u);
  EXPECT_FALSE(FileExists(form->BenchmarkLogName()));
}

TEST_F(CommandsTest, SortErrorIsShownAndNoButtonStaysRunning) {
  // An Align Check line has no total, and the sort that follows a benchmark fails on its "C". The
  // new line is in the report by then, but the steps after the sort do not run, so the old
  // function name stays.
  const std::string alignCheckLine = "StrToInt32_TST_Pas_9_a\tC";
  form->Report().Add(alignCheckLine);
  view.SetEditText(TFormEdit::FunctionName, "old");
  form->BenchmarkButtonClick();
  RunToEnd();
  EXPECT_EQ(view.ErrorBoxes, std::vector<std::string>{"'C' is not a valid floating point value"});
  EXPECT_EQ(view.Captions[TFormButton::Benchmark], "Benchmark");
  EXPECT_EQ(view.Edit(TFormEdit::FunctionName), "old");

  // Adds one more line before the same sort error. The report then has three: the Align Check
  // line, the one from Benchmark and this one.
  form->BenchmarkAllButtonClick(true);
  RunToEnd();
  EXPECT_EQ(view.ErrorBoxes.size(), 2u);
  EXPECT_EQ(view.Captions[TFormButton::BenchmarkAll], "Benchmark All");
  // The run ended with its first candidate; nothing was logged.
  EXPECT_EQ(Lines().size(), 3u);
  EXPECT_FALSE(FileExists(form->BenchmarkLogName()));

  form->BenchTestButtonClick();
  RunToEnd();
  EXPECT_EQ(view.ErrorBoxes.size(), 3u);
  EXPECT_EQ(view.Captions[TFormButton::BenchTest], "Bench Test");
  EXPECT_EQ(view.Captions[TFormButton::BenchmarkAll], "Benchmark All");
}

TEST_F(CommandsTest, ClearEmptiesTheReportOnly) {
  form->Report().Lines = {"A_a\t0\t1\t2\t3\t3000", "A_a\t0\t1\t2\t3\t3060"};
  // Fills the spread field, so that there is a value which Clear must leave in place: the totals
  // 3000 and 3060 are about 2 percent apart.
  ComputeSpread(form->Report());
  form->ClearButtonClick();
  EXPECT_TRUE(Lines().empty());
  EXPECT_TRUE(view.ShownReport.empty());
  EXPECT_EQ(view.Edit(TFormEdit::MaxSpreadBenchPercentage), "2.0");
}

TEST_F(CommandsTest, SaveWritesTheReportLines) {
  form->ValidateButtonClick();
  RunToEnd();
  // The relative name lands in the temporary directory, which is the current one while the fixture
  // lives.
  form->SaveReport("saved.txt");
  EXPECT_EQ(FileContent("saved.txt"), JoinLinesCrLf(Lines()));
}

TEST(CommandLineSwitches, DashOrSlashAndOneLetterInEitherCase) {
  EXPECT_TRUE(MatchesSwitch("-c", 'C'));
  EXPECT_TRUE(MatchesSwitch("/C", 'C'));
  EXPECT_TRUE(MatchesSwitch("-B", 'B'));
  EXPECT_TRUE(MatchesSwitch("/v", 'V'));
  // A switch is exactly two characters long, so letters cannot be combined.
  EXPECT_FALSE(MatchesSwitch("-cv", 'C'));
  EXPECT_FALSE(MatchesSwitch("c", 'C'));
  EXPECT_FALSE(MatchesSwitch("-", 'C'));
  EXPECT_FALSE(MatchesSwitch("--c", 'C'));
  EXPECT_FALSE(MatchesSwitch("\\c", 'C'));
  EXPECT_TRUE(RunsUnattended({"x", "/b"}));
  EXPECT_TRUE(RunsUnattended({"-V"}));
  // Clearing the logs alone does not make a run unattended, and "-bv" counts as neither switch.
  EXPECT_FALSE(RunsUnattended({"-c", "-bv"}));
}

class CommandLineTest : public CommandsTest {
 protected:
  // Writes old content into both logs so that a test can tell a deleted log from one added to and
  // one left alone. This has to follow Create, since start-up composes the log names. The message
  // is handled by a direct call because the test reads the fake view's posted messages as a count.
  // Faster validation is on, so that "-v" has something to switch off.
  void Run(std::vector<std::string> arguments) {
    Create(std::move(arguments));
    WriteFile(form->ValidationLogName(), "old validation block\r\n");
    WriteFile(form->BenchmarkLogName(), "old benchmark block\r\n");
    view.FasterValidation = true;
    form->WMCommandLine();
    RunToEnd();
  }
};

TEST_F(CommandLineTest, ClearAndBenchmarkDeletesBothLogsBenchmarksAllAndEnds) {
  Run({"-c", "-b"});
  EXPECT_FALSE(FileExists(form->ValidationLogName()));
  // One block with just the report's lines: the old content would have shown up in it had the log
  // not been deleted before the run.
  EXPECT_EQ(LogBlocks(form->BenchmarkLogName()), std::vector<std::vector<std::string>>{Lines()});
  EXPECT_EQ(Lines().size(), 6u);
  EXPECT_EQ(view.EndedWith, std::vector<int>{ExitRunCompleted});
  EXPECT_EQ(view.Events.front(), "prepare");
  EXPECT_EQ(view.Events.back(), "end 0");
  EXPECT_EQ(view.StandardOutput, "");
  // An automated run does not write the settings.
  EXPECT_FALSE(FileExists(form->SettingsFileName()));
}

TEST_F(CommandLineTest, BenchmarkWinsOverValidate) {
  Run({"/B", "/V"});
  EXPECT_EQ(validations, 0);
  EXPECT_EQ(FileContent(form->ValidationLogName()), "old validation block\r\n");
  // The old content, then one block of header, system line, six lines and the empty line, and
  // the noise line.
  const std::vector<std::string> log = SplitLines(FileContent(form->BenchmarkLogName()));
  EXPECT_EQ(log.at(0), "old benchmark block");
  // The old line, header and system line, six candidates, the empty line and the noise line: 11 in
  // all.
  EXPECT_EQ(log.size(), 1u + 2u + 6u + 1u + 1u);
  EXPECT_EQ(log.back(), "Machine noise not measured");
  EXPECT_EQ(view.EndedWith, std::vector<int>{ExitRunCompleted});
}

TEST_F(CommandLineTest, ValidateUnchecksFasterValidationAndValidatesAll) {
  Run({"-v"});
  EXPECT_FALSE(view.FasterValidation);
  EXPECT_EQ(Lines().size(), 6u);
  const std::vector<std::string> log = SplitLines(FileContent(form->ValidationLogName()));
  EXPECT_EQ(log.at(0), "old validation block");
  // Ten lines, as a validation block has no noise line after it.
  EXPECT_EQ(log.size(), 1u + 2u + 6u + 1u);
  EXPECT_EQ(FileContent(form->BenchmarkLogName()), "old benchmark block\r\n");
  EXPECT_EQ(view.EndedWith, std::vector<int>{ExitRunCompleted});
}

TEST_F(CommandLineTest, ClearAloneDeletesTheLogsAndStaysOpen) {
  Run({"-C"});
  EXPECT_FALSE(FileExists(form->ValidationLogName()));
  EXPECT_FALSE(FileExists(form->BenchmarkLogName()));
  // Without "-b" or "-v" the run is not unattended, so the window does not end itself.
  EXPECT_TRUE(view.EndedWith.empty());
  EXPECT_TRUE(Lines().empty());
}

TEST_F(CommandLineTest, UnmatchedArgumentsStartNothing) {
  Run({"-cv", "results.txt"});
  // Start-up posts the message for any argument; whether a switch matches is decided when it is
  // handled.
  EXPECT_EQ(view.PostedCommandLineMessages, 1);
  EXPECT_TRUE(FileExists(form->ValidationLogName()));
  EXPECT_TRUE(FileExists(form->BenchmarkLogName()));
  EXPECT_TRUE(view.EndedWith.empty());
  EXPECT_TRUE(Lines().empty());
  EXPECT_TRUE(view.Events.empty());
}

// A run log that cannot be written ends the run with the error, the block on standard output
// and its own exit code.
TEST_F(CommandLineTest, UnwritableRunLogEndsWithItsBlockOnStandardOutput) {
  Create({"-b"});
  // A directory under the log's name makes creating the file fail for the superuser too, whom file
  // permissions would not stop.
  std::filesystem::create_directory(form->BenchmarkLogName());
  form->WMCommandLine();
  RunToEnd();
  EXPECT_EQ(view.EndedWith, std::vector<int>{ExitRunLogNotWritten});
  // The first box gives the reason the file could not be created, the second tells that the block
  // went to standard output.
  ASSERT_EQ(view.ErrorBoxes.size(), 2u);
  EXPECT_EQ(view.ErrorBoxes[0].rfind("Cannot create file \"" + form->BenchmarkLogName() + "\"", 0),
            0u)
      << view.ErrorBoxes[0];
  EXPECT_NE(view.ErrorBoxes[1].find("standard output"), std::string::npos);
  const std::vector<std::string> output = SplitLines(view.StandardOutput);
  EXPECT_NE(output.at(0).find("benchmark version"), std::string::npos);
  EXPECT_EQ(Blocks(output), std::vector<std::vector<std::string>>{AllBenchmarked()});
  EXPECT_TRUE(std::filesystem::is_directory(form->BenchmarkLogName()));
}

TEST_F(CommandLineTest, ErrorsEndTheRunWithTheReportOnStandardOutput) {
  priorityAllowed = false;
  Create({"-v"});
  form->WMCommandLine();
  RunToEnd();
  EXPECT_EQ(view.EndedWith, std::vector<int>{ExitRunFailed});
  EXPECT_EQ(view.ErrorBoxes.front(), "SetThreadPriority to THREAD_PRIORITY_IDLE failed");
  // The refusal came before the first verdict, so the report that would be written out is empty.
  EXPECT_EQ(view.StandardOutput, "");
  EXPECT_FALSE(FileExists(form->ValidationLogName()));

  // A sort error after a line: the line is not lost.
  priorityAllowed = true;
  Create({"-b"});
  // Makes the sort after the first candidate fail. Standard output refuses the report as well, so
  // the last box has to tell that it cannot be written.
  form->Report().Add("StrToInt32_TST_Pas_9_a\tC");
  view.StandardOutputWritable = false;
  form->WMCommandLine();
  RunToEnd();
  // Create clears the error boxes but not EndedWith, which still holds the exit code of the first
  // run.
  EXPECT_EQ(view.EndedWith.back(), ExitRunFailed);
  EXPECT_NE(view.ErrorBoxes.back().find("cannot be written"), std::string::npos);
}

TEST_F(CommandLineTest, StoppedRunEndsWithItsLinesAndNoLog) {
  Create({"-b"});
  // Entry 0 makes the first call and is finished; entry 1 is held in the second and dropped by the
  // stop. Its line is missing from the output.
  gateAtSubBench2Call = 2;
  form->WMCommandLine();
  StopAtGate();
  EXPECT_EQ(view.EndedWith, std::vector<int>{ExitRunStopped});
  EXPECT_EQ(SplitLines(view.StandardOutput), std::vector<std::string>{Benchmarked(0)});
  EXPECT_FALSE(FileExists(form->BenchmarkLogName()));
}

// SIGINT and SIGTERM during "-v" are Stop: the verdicts known so far on standard output, no log;
// afterwards the signals do what they did before the run.
class SignalDuringUnattendedRun : public CommandLineTest {
 protected:
  void StopWith(int signal) {
    Create({"-v"});
    gateAtEntry = 2;
    form->WMCommandLine();
    RunUntil([this] { return gate->Arrived(); });
    // raise returns after the handler has run on this thread, so the signal has been taken before
    // the gate opens. The worker waits before entry 2, which leaves the verdicts of entries 0 and
    // 1.
    raise(signal);
    gate->Open();
    RunToEnd();
    EXPECT_EQ(view.EndedWith, std::vector<int>{ExitRunStopped});
    EXPECT_EQ(SplitLines(view.StandardOutput),
              (std::vector<std::string>{Validated(0, true), Validated(1, false)}));
    EXPECT_FALSE(FileExists(form->ValidationLogName()));
    struct sigaction action {};
    // With a null new action this call changes nothing and just reads the present handler.
    sigaction(signal, nullptr, &action);
    EXPECT_EQ(action.sa_handler, SIG_DFL);
  }
};

TEST_F(SignalDuringUnattendedRun, SigintIsStop) {
  StopWith(SIGINT);
}

TEST_F(SignalDuringUnattendedRun, SigtermIsStop) {
  StopWith(SIGTERM);
}

// The real validation engine and sub-benchmarks, on candidates that fail at their first text.
TEST_F(CommandsTest, RealEngineRecordsFaultingAndRejectingCandidatesAsFailed) {
  RegisteredFunctions.clear();
  RegisterFunction("StrToInt32_TST_Pas_3_a", ReadingNullPointer);
  RegisterFunction("StrToInt32_TST_Pas_4_a", RejectingEverything);
  Create({});
  form->Engine() = SystemEngineOperations();
  form->ValidateAllButtonClick();
  RunToEnd();
  EXPECT_EQ(Lines(), (std::vector<std::string>{Validated(0, false), Validated(1, false)}));
  // A fault inside the sub-benchmarks abandons what they allocated, which a leak checker reports;
  // the stand-in tests cover the fault there.
  form->BenchmarkButtonClick();
  RunToEnd();
  // Validate All left the last entry selected, so this is the candidate that raises an exception
  // and not the one that faults. Its failure line has replaced the validation lines.
  EXPECT_EQ(Lines(), std::vector<std::string>{Failed(1)});
  EXPECT_TRUE(view.ErrorBoxes.empty());
}

}  // namespace
