/*
 * Checks that validation split over cluster tasks gives the outcome of one local run. The entries
 * share one random stream, so a task has to start from the state in which the task before it
 * ended. One test compares the predicted starts with a real run. The others write made-up task
 * results to a folder and check what happens when a start no longer fits or a result is absent,
 * first in the merge and its output files, then in the search for the first break of the chain.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/CliCommands.h"
#include "cli/CliOutput.h"
#include "cluster/ClusterFiles.h"
#include "cluster/ClusterValidation.h"
#include "data/BenchmarkData.h"
#include "results/JsonReader.h"
#include "startup/ProgramStartup.h"
#include "tests/cluster/ClusterTestFolder.h"
#include "validation/RandomStream.h"

namespace {

// Failure reports are dropped, since the test reads the outcome from the returned result.
class TQuietListener : public TValidationListener {
 public:
  void ShowFailureReport(const std::string&, const std::string&) override {}
};

TEST(ClusterValidation, ATaskStartsWhereALocalRunWouldBeAfterTheEntriesBeforeItPassed) {
  // This test runs a real entry through ValidateTask; the others work on made results and do
  // without this set-up.
  InitialiseModules();
  PrepareEngine();
  TClusterPlan plan;
  plan.Entries = {"StrToInt32_GAV_Pas_24_a", "StrToInt32_GAV_Pas_25_a"};
  plan.Validation = {true, false, false, 1, 10, "in-process"};
  plan.RandomStart = 987654321u;
  const uint64_t draws = PassingEntryDraws(plan.Validation);
  // With zero draws both tasks would share one start, and the checks below could not tell a right
  // offset from none.
  EXPECT_GT(draws, 0u);
  EXPECT_EQ(TaskRandomStart(plan, 0), plan.RandomStart);
  EXPECT_EQ(TaskRandomStart(plan, 1), AdvanceRandomState(plan.RandomStart, draws));
  // The engine's own run of a passing entry takes exactly those draws.
  TQuietListener listener;
  const TTaskResult result =
      ValidateTask(plan, 0, plan.RandomStart, SelectEntries({plan.Entries[0]}), listener,
                   CurrentRunContext(), "system");
  // An ASSERT, because the next line indexes the vector and must not run when it is empty.
  ASSERT_EQ(result.Validation.size(), 1u);
  EXPECT_TRUE(result.Validation[0].Passed);
  EXPECT_EQ(result.RandomStart, plan.RandomStart);
  // Ties the prediction to the engine: if validation draws more or fewer numbers than
  // PassingEntryDraws counts, this fails.
  EXPECT_EQ(result.RandomEnd, TaskRandomStart(plan, 1));
  EXPECT_EQ(RandomState, result.RandomEnd);
}

// Task results made by hand: each entry "passes" and moves the state by one step per entry.
TTaskResult MadeResult(const TClusterPlan& plan, int task, uint32_t start,
                       const std::string& target, bool passed = true) {
  TTaskResult result;
  result.Task = task;
  result.RandomStart = start;
  // The task number fills the last digit of the minutes, so the date is well formed for tasks 0 to
  // 9 only.
  result.Run = {"strtoint32-cli", "1.0.7", "CPU of " + target,
                "Debian",         target,  "2027-01-04T10:0" + std::to_string(task) + ":00Z"};
  result.SystemLine = "OS: \"Debian\". CPU :\"" + target + " / SSE2\".";
  uint32_t state = start;
  for (const std::size_t index : plan.TaskEntries(task)) {
    result.Validation.push_back({plan.Entries[index], '4', passed, passed ? 0 : 7, "", 64, ""});
    // The state depends on both the start and the number of entries: two entries from 100 give 301
    // and then 904.
    state = state * 3 + 1;
  }
  // A failing task ends one step after its start whatever its size, so from 100 it leaves 101
  // where a passing one leaves 904.
  result.RandomEnd = passed ? state : start + 1;
  return result;
}

// Five entries at two per task make task 0 (E_a, E_b), task 1 (E_c, E_d) and task 2 (E_e alone).
// The callbacks capture this fixture by address, so it must not be copied or moved while Sources
// is in use.
struct TMergeFixture {
  TClusterTestFolder Folder;
  TClusterPlan Plan;
  std::vector<std::pair<int, uint32_t>> Revalidated;
  std::vector<int> Missing;
  TMergeSources Sources;

  TMergeFixture() {
    Plan.Entries = {"E_a", "E_b", "E_c", "E_d", "E_e"};
    Plan.PerTask = 2;
    Plan.RandomStart = 100;
    Plan.Validation.Faster = true;
    Sources.MissingReason = [this](int task) {
      Missing.push_back(task);
      return std::string("the Slurm task ended CANCELLED by 0 (exit code 0:15)");
    };
    // Records the task and the state it was given, so a test can check both which tasks ran again
    // and from where. The result is always on T1 and passes.
    Sources.Revalidate = [this](int task, uint32_t start) {
      Revalidated.emplace_back(task, start);
      return MadeResult(Plan, task, start, "T1");
    };
    Sources.Failed = [](const std::string& name, const std::string& reason) {
      return TValidationResult{name, '0', false, 0, reason, std::nullopt, ""};
    };
  }
};

TEST(ClusterValidation, TheMergeFollowsTheChainAndValidatesAgainWhereAnEarlierEntryChangedIt) {
  TMergeFixture fixture;
  const TClusterPlan& plan = fixture.Plan;
  // Task 0 fails and draws less than the passing run task 1 assumed.
  const TTaskResult first = MadeResult(plan, 0, 100, "T1", false);
  WriteTaskResult(fixture.Folder.Path(), first);
  // The start 5555 cannot match the 101 that the failed task 0 leaves, so this stored result must
  // not be used.
  WriteTaskResult(fixture.Folder.Path(), MadeResult(plan, 1, 5555, "T1"));
  const TTaskResult again = MadeResult(plan, 1, first.RandomEnd, "T1");
  // Stored with the end of the repeated task 1 (101, 304, 913), so task 2 fits the mended chain
  // and needs no second run.
  WriteTaskResult(fixture.Folder.Path(), MadeResult(plan, 2, again.RandomEnd, "T1"));
  const TMergedValidation merged = MergeValidation(fixture.Folder.Path(), plan, fixture.Sources);
  EXPECT_EQ(fixture.Revalidated, (std::vector<std::pair<int, uint32_t>>{{1, first.RandomEnd}}));
  EXPECT_TRUE(fixture.Missing.empty());
  ASSERT_EQ(merged.Targets.size(), 1u);
  std::vector<std::string> names;
  for (const TValidationResult& result : merged.Targets[0].Results) names.push_back(result.Name);
  // The merged results keep the plan's order, although those of task 1 come from the callback and
  // not from a file.
  EXPECT_EQ(names, plan.Entries);
  ASSERT_EQ(merged.Notes.size(), 1u);
  EXPECT_NE(merged.Notes[0].find("task 1 (E_c, E_d) validated again"), std::string::npos);
  // The date is that of task 0, the first task on the target, not that of the repeated task 1.
  EXPECT_EQ(merged.Targets[0].Context.Run.Date, "2027-01-04T10:00:00Z");
  EXPECT_TRUE(merged.Targets[0].Context.FasterValidation);
}

TEST(ClusterValidation, ATaskWithoutAResultFailsItsEntriesWithTheReasonAndDrawsNothing) {
  TMergeFixture fixture;
  const TClusterPlan& plan = fixture.Plan;
  const TTaskResult first = MadeResult(plan, 0, 100, "T1");
  WriteTaskResult(fixture.Folder.Path(), first);
  // Task 1 left nothing; task 2 ran from the state a passing task 1 would have left.
  WriteTaskResult(fixture.Folder.Path(), MadeResult(plan, 2, 777, "T1"));
  const TMergedValidation merged = MergeValidation(fixture.Folder.Path(), plan, fixture.Sources);
  EXPECT_EQ(fixture.Missing, std::vector<int>{1});
  // Task 1 draws nothing, so task 2 is due at 904, where task 0 ended; its stored start of 777
  // forces a second run.
  EXPECT_EQ(fixture.Revalidated, (std::vector<std::pair<int, uint32_t>>{{2, first.RandomEnd}}));
  ASSERT_EQ(merged.Targets.size(), 1u);
  const std::vector<TValidationResult>& results = merged.Targets[0].Results;
  ASSERT_EQ(results.size(), 5u);
  // Indices 2 and 3 are E_c and E_d, the entries of the absent task 1.
  for (const std::size_t i : {2u, 3u}) {
    EXPECT_FALSE(results[i].Passed);
    EXPECT_EQ(results[i].Detail, "the Slurm task ended CANCELLED by 0 (exit code 0:15)");
  }
  EXPECT_TRUE(results[4].Passed);
}

TEST(ClusterValidation, EachTargetGetsItsDocumentAndARunLogBlockAppended) {
  TMergeFixture fixture;
  const TClusterPlan& plan = fixture.Plan;
  const TTaskResult first = MadeResult(plan, 0, 100, "T1");
  // The chain runs on across targets: task 1 on T2 starts where task 0 on T1 ended, so nothing is
  // validated again here.
  const TTaskResult second = MadeResult(plan, 1, first.RandomEnd, "T2");
  WriteTaskResult(fixture.Folder.Path(), first);
  WriteTaskResult(fixture.Folder.Path(), second);
  WriteTaskResult(fixture.Folder.Path(), MadeResult(plan, 2, second.RandomEnd, "T1", false));
  const TMergedValidation merged = MergeValidation(fixture.Folder.Path(), plan, fixture.Sources);
  ASSERT_EQ(merged.Targets.size(), 2u);
  WriteMergedValidation(fixture.Folder.Path(), merged);
  // The second write is deliberate: it shows that the log grows while the JSON document is
  // replaced.
  WriteMergedValidation(fixture.Folder.Path(), merged);
  const std::string stem =
      fixture.Folder.Path() + "/StrToInt32_" + merged.Targets[0].Context.Run.Version;
  const std::string log = FileContent(stem + "_Validation_T1.txt");
  // E_e follows E_b directly, because E_c and E_d ran on T2 and belong in that target's log.
  const std::string block =
      "OS: \"Debian\". CPU :\"T1 / SSE2\".\r\nE_a\t4\tPassed\r\nE_b\t4\tPassed\r\n"
      "E_e\t4\tFailed\r\n\r\n";
  // Two blocks, each a header line and then the lines of the entries on that target.
  const std::size_t firstBlock = log.find(block);
  ASSERT_NE(firstBlock, std::string::npos) << log;
  // The search resumes after the first match, so one block cannot be counted twice.
  EXPECT_NE(log.find(block, firstBlock + block.size()), std::string::npos) << log;
  EXPECT_TRUE(log.starts_with("[")) << log;
  EXPECT_NE(log.find("\" validation version "), std::string::npos) << log;
  const TJson document = TJsonReader::Read(FileContent(stem + "_Validation_T2.json"));
  const TJsonArray& results = document["results"].Array();
  // Two results and not four after two writes: the document holds a single run.
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[0]["name"].String(), U"E_c");
  EXPECT_EQ(document["context"]["target"].String(), U"T2");
  EXPECT_EQ(document["context"]["mode"].String(), U"faster");
}

TEST(ClusterValidation, TheFirstBreakOfTheChainMovesTheStartsOfEveryTaskFromThereOn) {
  TMergeFixture fixture;
  // Not const, unlike in the tests above, because MoveTaskStarts changes the plan.
  TClusterPlan& plan = fixture.Plan;
  plan.Validation = {true, true, false, 1, 10, "supervised"};
  const uint64_t draws = PassingEntryDraws(plan.Validation);
  const TTaskResult first = MadeResult(plan, 0, plan.RandomStart, "T1");
  WriteTaskResult(fixture.Folder.Path(), first);
  // Task 1 left no result: it draws nothing, so task 2 should have started where task 0 ended.
  WriteTaskResult(fixture.Folder.Path(), MadeResult(plan, 2, TaskRandomStart(plan, 2), "T1"));
  const std::optional<TChainBreak> chainBreak = FirstChainBreak(fixture.Folder.Path(), plan);
  ASSERT_TRUE(chainBreak);
  // The absent task 1 is no break in itself; the break is reported at the next stored result whose
  // start does not fit.
  EXPECT_EQ(chainBreak->Task, 2);
  EXPECT_EQ(chainBreak->State, first.RandomEnd);
  MoveTaskStarts(plan, *chainBreak);
  EXPECT_EQ(TaskRandomStart(plan, 2), first.RandomEnd);
  // Task 1 lies before the break and keeps its predicted start, after the two entries of task 0.
  EXPECT_EQ(TaskRandomStart(plan, 1), AdvanceRandomState(plan.RandomStart, 2 * draws));
  // Replaces the earlier result of task 2 with one that starts at 904, which closes the chain.
  WriteTaskResult(fixture.Folder.Path(), MadeResult(plan, 2, first.RandomEnd, "T1"));
  EXPECT_FALSE(FirstChainBreak(fixture.Folder.Path(), plan));
}

}  // namespace
