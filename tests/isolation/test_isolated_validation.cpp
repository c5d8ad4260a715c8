// Isolated validation through the real engine: hostile candidates fail alone, and every
// well-behaved entry gets what it gets in the caller's own process.
#include <errno.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "data/BenchmarkData.h"
#include "tests/isolation/RecordingListener.h"
#include "tests/isolation/TestCandidates.h"
#include "supervision/IsolatedValidation.h"
#include "validation/ValidationSets.h"

namespace {

#if defined(__SANITIZE_ADDRESS__)
// AddressSanitizer sees the wild write itself, reports it and ends the process.
const std::string kHeapCorruptionEnd = "the validation process exited with code 1";
#else
// Here malloc's own check aborts the process, so the expected text depends on the build.
const std::string kHeapCorruptionEnd = "the validation process aborted";
#endif

// Both runs of a comparison start from this state, so their final states can be compared directly.
constexpr uint32_t kSeed = 20240501;

// One run: what the listener was told, what came back, and the generator afterwards.
struct TRun {
  std::vector<std::string> Calls;
  std::vector<TValidationProgress> Progress;
  std::vector<std::string> Verdicts;
  uint32_t FinalRandomState = 0;
};

using TEngine = std::vector<TValidationVerdict> (*)(std::span<const TFunctionEntry>,
                                                    const TValidationSettings&,
                                                    TValidationListener&, const std::atomic<bool>*);

// Puts the global generator back to the seed, runs the engine and copies what the listener
// gathered. The listener is not cleared first, so it must be a fresh one for each run, or the
// calls of an earlier run would be counted again.
TRun RunFromSeed(TEngine engine, const std::vector<TFunctionEntry>& entries,
                 const TValidationSettings& settings, TRecordingListener& listener,
                 const std::atomic<bool>* stop = nullptr) {
  RandomState = kSeed;
  TRun run;
  run.Verdicts = VerdictTexts(engine(entries, settings, listener, stop));
  run.Calls = listener.Calls;
  run.Progress = listener.ProgressCalls;
  // Draws made in a child process change only the child's copy of RandomState, so the isolated run
  // must bring the state back for this value to match the one from a run in process.
  run.FinalRandomState = RandomState;
  return run;
}

TRun RunFromSeed(TEngine engine, const std::vector<TFunctionEntry>& entries,
                 const TValidationSettings& settings) {
  TRecordingListener listener;
  return RunFromSeed(engine, entries, settings, listener);
}

// Progress of the isolated run: always the entry being validated, inside its share of the run.
void ExpectProgressOfTheRun(const TRun& run, std::size_t entryCount) {
  // With 4 entries, progress of entry 1 must lie between 0.25 and 0.5. The fraction may stand
  // still but never go back, also across the change from one entry to the next. A run without
  // progress calls passes.
  double lastFraction = 0;
  for (const TValidationProgress& progress : run.Progress) {
    EXPECT_EQ(progress.EntryCount, entryCount);
    // A failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_LT(progress.Entry, entryCount);
    const double share = 1.0 / static_cast<double>(entryCount);
    EXPECT_GE(progress.RunFraction, static_cast<double>(progress.Entry) * share);
    EXPECT_LE(progress.RunFraction, static_cast<double>(progress.Entry + 1) * share);
    EXPECT_GE(progress.RunFraction, lastFraction);
    lastFraction = progress.RunFraction;
  }
}

TValidationSettings FastSettings() {
  TValidationSettings settings;
  settings.FasterValidation = true;
  settings.ShowErrorDialog = true;
  settings.Jobs = 2;
  return settings;
}

class IsolatedValidation : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { BuildDataSets(); }
  void TearDown() override {
    // Every child is reaped, however its entry ended.
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
    // ECHILD means that no child is left, neither running nor waiting to be reaped.
    EXPECT_EQ(errno, ECHILD);
  }
};

TEST_F(IsolatedValidation, WellBehavedEntriesGetWhatTheyGetInProcess) {
  const std::vector<TFunctionEntry> entries = {
      {"StrToInt32_TST_Pas_1_a", WrongAfterNul},
      {"StrToInt32_TST_Pas_2_a", WrongOnLongHexZero},
      {"StrToInt32_TST_Pas_3_a", RaisingIntOverflow},
      {"StrToInt32_TST_Pas_4_a", Faulting},
      {"StrToInt32_TST_Pas_5_a", WrongOnTheLongestDecimals},
      {"StrToInt32_TST_Pas_6_a", RejectingEverything},
  };
  TValidationSettings withoutDialog;
  withoutDialog.ExtendedValidation = false;
  withoutDialog.Jobs = 1;
  for (const TValidationSettings& settings : {FastSettings(), withoutDialog}) {
    const TRun isolated = RunFromSeed(ValidateEntriesIsolated, entries, settings);
    const TRun inProcess = RunFromSeed(ValidateEntries, entries, settings);
    EXPECT_EQ(isolated.Verdicts, inProcess.Verdicts);
    EXPECT_EQ(isolated.Calls, inProcess.Calls);
    // The state also links the entries: the second one draws before it fails in test 12, so the
    // entries after it start from a moved generator in both runs. Progress, in contrast, is only
    // held to its bounds and not compared between the runs.
    EXPECT_EQ(isolated.FinalRandomState, inProcess.FinalRandomState);
    ExpectProgressOfTheRun(isolated, entries.size());
  }
  // The runs above are worth comparing: they fail where the candidates are wrong, with reports
  // where the dialog is on, and the generator moved.
  const TRun isolated = RunFromSeed(ValidateEntriesIsolated, entries, FastSettings());
  ASSERT_EQ(isolated.Verdicts.size(), entries.size());
  // Nothing follows the colon when a test fails on a wrong result; exceptions and faults fill in
  // the detail, as the entries at 2, 3 and 5 show.
  EXPECT_EQ(isolated.Verdicts[0], "Failed in test 6: ");
  EXPECT_EQ(isolated.Verdicts[1], "Failed in test 12: ");
  EXPECT_TRUE(isolated.Verdicts[2].starts_with("Failed in test 7: EIntOverflow: "));
  EXPECT_TRUE(isolated.Verdicts[3].starts_with("Failed in test 1: ")) << isolated.Verdicts[3];
  EXPECT_EQ(isolated.Verdicts[4], "Failed in test 3: ");
  EXPECT_EQ(isolated.Verdicts[5],
            "Failed in test 1: EConvertError: '92' is not a valid integer value");
  for (const char* report :
       {"report Error: Function failed in Validate12 String: X000000000Result: 1",
        "report Error: Function failed in Validate3 String: 876543210Result: "
        "876543209",
        "report Error: Function failed in Validate3 String: 2147483647Result: "
        "2147483646"}) {
    EXPECT_NE(std::find(isolated.Calls.begin(), isolated.Calls.end(), report), isolated.Calls.end())
        << report;
  }
  // If nothing had been drawn, the equal final states above would prove nothing.
  EXPECT_NE(isolated.FinalRandomState, kSeed);
}

struct THostileCase {
  const char* Name;
  TStrToInt32Function Func;
  // A set, because a call that never returns may be ended either by the child's watchdog or by the
  // parent's wait.
  std::set<std::string> Ends;  // the details it may get
};

TEST_F(IsolatedValidation, AHostileEntryFailsAloneAndTheRunGoesOn) {
  // The parent's wait: 2 s longer than the call timeout of 0.25 s set below, which leaves a
  // watchdog in the child time to end the call first.
  const std::string silent = "the validation process did not answer within 2.25 s";
  const THostileCase cases[] = {
      {"StrToInt32_HST_Pas_1_a", ExitingWithZero, {"the validation process exited with code 0"}},
      {"StrToInt32_HST_Pas_2_a", ExitingWithThree, {"the validation process exited with code 3"}},
      {"StrToInt32_HST_Pas_3_a", Aborting, {"the validation process aborted"}},
      {"StrToInt32_HST_Pas_4_a",
       KillingItsProcess,
       {"the validation process was killed by SIGKILL"}},
      {"StrToInt32_HST_Pas_5_a", CorruptingTheHeap, {kHeapCorruptionEnd}},
      // The watchdog inside the child, where it runs, ends the call first.
      {"StrToInt32_HST_Pas_6_a", NeverReturning, {silent, "did not return within 0.25 s"}},
      {"StrToInt32_HST_Pas_7_a", NeverReturningDeaf, {silent}},
      {"StrToInt32_HST_Pas_8_a",
       ExitingAfterAHangingHandler,
       {"the validation process exited with code 5"}},
  };
  // This entry draws from the generator and fails with a report, so a disturbance of the
  // generator, the reports or the verdicts by the hostile entry before it would show.
  const TFunctionEntry wellBehaved = {"StrToInt32_TST_Pas_2_a", WrongOnLongHexZero};
  std::vector<TFunctionEntry> entries;
  std::vector<TFunctionEntry> wellBehavedOnly;
  // Hostile entries get the even indices and well-behaved ones the odd: 8 cases make 16 entries
  // here and 8 in the list for the run in process.
  for (const THostileCase& c : cases) {
    entries.push_back({c.Name, c.Func});
    entries.push_back(wellBehaved);
    wellBehavedOnly.push_back(wellBehaved);
  }
  TValidationSettings settings = FastSettings();
  settings.Calls.TimeoutSeconds = 0.25;
  const TRun isolated = RunFromSeed(ValidateEntriesIsolated, entries, settings);
  const TRun inProcess = RunFromSeed(ValidateEntries, wellBehavedOnly, settings);

  ASSERT_EQ(isolated.Verdicts.size(), entries.size());
  ASSERT_EQ(inProcess.Verdicts.size(), wellBehavedOnly.size());
  std::vector<std::string> wellBehavedCalls;
  for (std::size_t k = 0; k < std::size(cases); ++k) {
    // For k = 2 the hostile verdict is at 4 and the well-behaved one at 5, which is compared with
    // verdict 2 of the run in process.
    const std::string& verdict = isolated.Verdicts[2 * k];
    EXPECT_TRUE(verdict.starts_with("Failed in test "));
    // Cuts off "Failed in test N: " at the first colon, so the number of the test is not checked
    // for hostile entries.
    const std::string detail = verdict.substr(verdict.find(": ") + 2);
    EXPECT_TRUE(cases[k].Ends.contains(detail)) << cases[k].Name << ": " << verdict;
    EXPECT_EQ(isolated.Verdicts[2 * k + 1], inProcess.Verdicts[k]) << "after " << cases[k].Name;
  }
  // The well-behaved entries' reports and verdicts, renumbered as in the run without the others.
  std::size_t entry = 0;  // the entry that the next call concerns
  for (const std::string& call : isolated.Calls) {
    const bool verdict = call.starts_with("entry ");
    // Reports carry no entry number, so the position is found by counting verdicts: the reports of
    // an entry come before its verdict. With entry at 5, a report is kept as it is and "entry 5:
    // ..." becomes "entry 2: ...". Calls at even positions belong to hostile entries and are
    // dropped.
    if (entry % 2 == 1) {
      wellBehavedCalls.push_back(
          verdict ? "entry " + std::to_string(entry / 2) + call.substr(call.find(':')) : call);
    }
    // Counted up only after the verdict has been handled, since the verdict still belongs to the
    // entry it closes.
    if (verdict) ++entry;
  }
  EXPECT_EQ(wellBehavedCalls, inProcess.Calls);
  // Dead entries draw nothing.
  EXPECT_EQ(isolated.FinalRandomState, inProcess.FinalRandomState);
  ExpectProgressOfTheRun(isolated, entries.size());
}

// The parent's watchdog has watched calls before the fork: the child still gets one of its own,
// which ends the call that never returns before the parent's wait for an answer runs out.
TEST_F(IsolatedValidation, AChildOfAParentThatWatchedCallsStillHasAWatchdog) {
  TCallSettings inParent;
  inParent.TimeoutSeconds = 0.25;
  const TTextRef text{"1", 1};
  TCallResult result;
  // Makes the parent use its watchdog before the fork. fork copies only the calling thread, so a
  // thread started here would not exist in the child.
  ASSERT_EQ(CallCandidate(NeverReturning, {&text, 1}, &result, inParent).End, TBatchEnd::TimedOut);

  const std::vector<TFunctionEntry> entries = {{"StrToInt32_HST_Pas_6_a", NeverReturning}};
  TValidationSettings settings = FastSettings();
  settings.Calls.TimeoutSeconds = 0.25;
  const TRun isolated = RunFromSeed(ValidateEntriesIsolated, entries, settings);
  ASSERT_EQ(isolated.Verdicts.size(), 1u);
  // Only the child's own text is accepted here; the parent's 2.25 s message, allowed in the test
  // above, would mean that the child had no working watchdog.
  EXPECT_EQ(isolated.Verdicts[0].substr(isolated.Verdicts[0].find(": ") + 2),
            "did not return within 0.25 s");
}

TEST_F(IsolatedValidation, AStopKillsTheRunningProcessAndItsEntryGetsNoVerdict) {
  const std::vector<TFunctionEntry> entries = {
      {"StrToInt32_TST_Pas_2_a", WrongOnLongHexZero},
      {"StrToInt32_HST_Pas_7_a", NeverReturningDeaf},
      {"StrToInt32_TST_Pas_1_a", WrongAfterNul},
  };
  TValidationSettings settings = FastSettings();
  settings.Calls.TimeoutSeconds = 0;  // nothing but the stop ends the second entry
  std::atomic<bool> stop = false;
  std::thread stopper;
  TRecordingListener listener;
  // Runs after the first entry's verdict. The wait happens in a thread of its own so that the
  // listener returns at once and the second entry can start; the stop then comes 300 ms later,
  // while that entry is blocked. The test relies on exactly one verdict: assigning to a thread
  // that has not been joined would terminate the program.
  listener.OnVerdict = [&](std::size_t) {
    stopper = std::thread([&stop] {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      stop = true;
    });
  };
  const TRun stopped = RunFromSeed(ValidateEntriesIsolated, entries, settings, listener, &stop);
  // Joined before stop goes out of scope, because the thread writes to it by reference.
  stopper.join();
  const TRun first = RunFromSeed(ValidateEntries, {entries[0]}, settings);
  // The stopped run must look like a run of the first entry alone: the second leaves no verdict,
  // call or draw behind, and the third never starts.
  EXPECT_EQ(stopped.Verdicts, first.Verdicts);
  EXPECT_EQ(stopped.Calls, first.Calls);
  EXPECT_EQ(stopped.FinalRandomState, first.FinalRandomState);
}

}  // namespace
