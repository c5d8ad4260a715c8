// The front ends' entry point: verdicts and reports in the order of the entries, stop, progress,
// threads and their priority, and what becomes of exceptions raised by the listener.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "data/BenchmarkData.h"
#include "tests/validation/EngineTestSupport.h"
#include "validation/EngineTest.h"
#include "validation/ValidationEngine.h"
#include "validation/ValidationRun.h"
#include "validation/ValidationSets.h"
#include "validation/ValidationTests.h"

namespace {

using TKind = TDeviation::TKind;

// Stores each callback's arguments before it runs the matching hook, so a test can throw or
// request a stop from inside a callback and still find that callback recorded. An empty hook is
// skipped, since calling an empty std::function throws.
class TRecordingListener : public TValidationListener {
 public:
  void ShowFailureReport(const std::string& caption, const std::string& message) override {
    reports.push_back(caption + ": " + message);
    if (onReport) onReport();
  }
  void EntryValidated(std::size_t index, const TValidationVerdict& verdict) override {
    validated.push_back(index);
    verdicts.push_back(verdict);
    if (onEntryValidated) onEntryValidated();
  }
  void Progress(const TValidationProgress& p) override {
    progress.push_back(p);
    if (onProgress) onProgress();
  }

  std::vector<std::string> reports;
  std::vector<std::size_t> validated;
  std::vector<TValidationVerdict> verdicts;
  std::vector<TValidationProgress> progress;
  std::function<void()> onReport;
  std::function<void()> onEntryValidated;
  std::function<void()> onProgress;
};

// Each test gets a new fixture, so the listener starts empty. Validate clears entries but not the
// listener, and a second call in one test would add to the first call's records.
class ValidateEntriesTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    BuildValidTestSets();
    BuildInvalidTestSets();
  }
  void SetUp() override {
    settings.FasterValidation = true;
    settings.ShowErrorDialog = true;
    settings.Jobs = 4;
  }

  std::vector<TValidationVerdict> Validate(const std::vector<TStrToInt32Function>& candidates,
                                           const std::atomic<bool>* stop = nullptr) {
    entries.clear();
    for (const TStrToInt32Function candidate : candidates) entries.push_back({"", candidate});
    return ValidateEntries(entries, settings, listener, stop);
  }

  TValidationSettings settings;
  TRecordingListener listener;
  std::vector<TFunctionEntry> entries;
};

TEST_F(ValidateEntriesTest, VerdictsAndReportsComeInTheOrderOfTheEntries) {
  // Each candidate is wrong on one text, and each text fails a different test: 92 in test 1, 0XFF
  // in test 6, X in test 7.
  const std::vector<TStrToInt32Function> candidates = {
      DeviatingCandidate(0, {{"92", TKind::Value, 0}}),
      DeviatingCandidate(1, {{"0XFF", TKind::Value, 0}}),
      DeviatingCandidate(2, {{"X", TKind::Value, 0}}),
  };
  const std::vector<TValidationVerdict> verdicts = Validate(candidates);
  ASSERT_EQ(verdicts.size(), 3u);
  const int failingTests[] = {1, 6, 7};
  for (std::size_t e = 0; e < 3; ++e) {
    EXPECT_FALSE(verdicts[e].Passed);
    EXPECT_EQ(verdicts[e].FailingTest, failingTests[e]);
    // A plain mismatch leaves Detail empty; the text and the result go into the report, while
    // Detail carries the words of an exception.
    EXPECT_EQ(verdicts[e].Detail, "");
  }
  EXPECT_EQ(listener.validated, (std::vector<std::size_t>{0, 1, 2}));
  EXPECT_EQ(listener.reports,
            (std::vector<std::string>{FailureMessage(1, "92", 0), FailureMessage(6, "0XFF", 0),
                                      FailureMessage(7, "X", 0)}));
}

TEST_F(ValidateEntriesTest, WithoutTheDialogNothingIsShown) {
  settings.ShowErrorDialog = false;
  const std::vector<TValidationVerdict> verdicts =
      Validate({DeviatingCandidate(0, {{"-1", TKind::Value, 1}})});
  ASSERT_EQ(verdicts.size(), 1u);
  EXPECT_EQ(verdicts[0].FailingTest, 4);
  EXPECT_TRUE(listener.reports.empty());
}

TEST_F(ValidateEntriesTest, AnExceptionLeavingTheDriverIsTheVerdictsDetail) {
  const std::vector<TValidationVerdict> verdicts =
      Validate({DeviatingCandidate(0, {{"3234234234", TKind::IntOverflow}})});
  ASSERT_EQ(verdicts.size(), 1u);
  EXPECT_EQ(verdicts[0].FailingTest, 7);
  // 3234234234 exceeds 2147483647, and a rejection by EIntOverflow is not the one test 7 accepts,
  // so the exception leaves the test. Detail is then the class name, a colon and the message.
  EXPECT_EQ(verdicts[0].Detail, "EIntOverflow: Arithmetic overflow");
  EXPECT_TRUE(listener.reports.empty());
}

// As in the window's handler, whatever the failure report's box raises fails the entry; the run
// goes on with the next.
TEST_F(ValidateEntriesTest, AnExceptionOfTheReportsBoxFailsTheEntryOnly) {
  listener.onReport = [] { throw std::runtime_error("the box failed"); };
  const std::vector<TValidationVerdict> verdicts =
      Validate({DeviatingCandidate(0, {{"92", TKind::Value, 0}}),
                DeviatingCandidate(1, {{"0XFF", TKind::Value, 0}})});
  ASSERT_EQ(verdicts.size(), 2u);
  EXPECT_EQ(verdicts[0].FailingTest, 1);
  // The box fails after the mismatch was found, so the verdict keeps test 1 and takes the
  // exception's message as Detail.
  EXPECT_EQ(verdicts[0].Detail, "the box failed");
  EXPECT_EQ(verdicts[1].FailingTest, 6);
}

TEST_F(ValidateEntriesTest, AnExceptionOfTheListenerEndsTheRun) {
  // Unlike an exception of the report's box, one from EntryValidated is not turned into a verdict:
  // it goes through ValidateEntries to the caller, and the second entry is never announced.
  listener.onEntryValidated = [] { throw std::runtime_error("listener"); };
  EXPECT_THROW(Validate({DeviatingCandidate(0, {{"92", TKind::Value, 0}}),
                         DeviatingCandidate(1, {{"92", TKind::Value, 0}})}),
               std::runtime_error);
  EXPECT_EQ(listener.validated, std::vector<std::size_t>{0});
}

// ---- Stop ----

TEST_F(ValidateEntriesTest, AStopBeforeTheStartValidatesNothing) {
  const std::atomic<bool> stop{true};
  EXPECT_TRUE(Validate({DeviatingCandidate(0, {{"92", TKind::Value, 0}})}, &stop).empty());
  EXPECT_TRUE(listener.reports.empty());
}

TEST_F(ValidateEntriesTest, AStopBetweenEntriesKeepsTheVerdictsBeforeIt) {
  std::atomic<bool> stop{false};
  // Set while entry 0 is being announced, the flag is too late to take back its verdict but keeps
  // entry 1 from getting one.
  listener.onEntryValidated = [&stop] { stop = true; };
  const std::vector<TValidationVerdict> verdicts =
      Validate({DeviatingCandidate(0, {{"92", TKind::Value, 0}}),
                DeviatingCandidate(1, {{"92", TKind::Value, 0}})},
               &stop);
  EXPECT_EQ(verdicts.size(), 1u);
  EXPECT_EQ(listener.validated, std::vector<std::size_t>{0});
}

// Stopped inside a long test, the entry gets no verdict, and the generator is where the
// finished entries left it.
TEST_F(ValidateEntriesTest, AStopInsideATestEndsTheRunWithoutTheEntrysVerdict) {
  // Puts the long enumerations into the run, so that there is still work left when the stop comes.
  settings.FasterValidation = false;
  std::atomic<bool> stop{false};
  listener.onProgress = [this, &stop] {
    // The listener has already stored the report when the hook runs, so back() is the current one.
    // Waiting for a fraction above 0 gives the later checks on RunFraction and SecondsLeft
    // something to measure.
    if (listener.progress.back().RunFraction > 0) stop = true;
  };
  RandomState = 0xABCDEF;
  EXPECT_TRUE(Validate({ReferenceStrToInt32}, &stop).empty());
  EXPECT_TRUE(listener.validated.empty());
  // No entry finished, so the state must equal the seed even if the run had begun on tests that
  // draw random numbers.
  EXPECT_EQ(RandomState, 0xABCDEFu);
  ASSERT_FALSE(listener.progress.empty());
  const TValidationProgress& progress = listener.progress.back();
  EXPECT_EQ(progress.Entry, 0u);
  EXPECT_EQ(progress.EntryCount, 1u);
  EXPECT_GE(progress.Test, 1);
  EXPECT_GE(progress.TestFraction, 0.0);
  EXPECT_LE(progress.TestFraction, 1.0);
  EXPECT_GT(progress.RunFraction, 0.0);
  EXPECT_LT(progress.RunFraction, 1.0);
  EXPECT_GT(progress.SecondsLeft, 0.0);
}

// ---- Threads ----

TEST(ValidationThreads, ZeroJobsIsEveryProcessorOfTheAffinityMask) {
  cpu_set_t set;
  ASSERT_EQ(sched_getaffinity(0, sizeof set, &set), 0);
  EXPECT_EQ(AvailableProcessors(), CPU_COUNT(&set));
  TValidationSettings settings;
  settings.Jobs = 0;
  EXPECT_EQ(ValidationThreads(settings), CPU_COUNT(&set));
  settings.Jobs = 3;
  EXPECT_EQ(ValidationThreads(settings), 3);
}

// What each thread that converted one of a set of texts ran at.
std::mutex seenMutex;
// The sets are filled under seenMutex and read without it once RunValidation has returned. They
// are globals because a candidate is a plain function with no place for state.
std::set<pid_t> threadsSeen;
std::set<int> niceValuesSeen;
std::set<int> policiesSeen;

// The reference, noting the thread of every text whose last four digits are 0000.
int32_t NotingThreads(const char* chars, std::size_t length) {
  // Nine characters are $ and eight hex digits, and chars + 5 is the second group of four, as in
  // $00010000. One such text in 65536 matches, which keeps the lock and the system calls rare.
  if (length == 9 && std::string_view(chars + 5, 4) == "0000") {
    const std::lock_guard lock(seenMutex);
    threadsSeen.insert(gettid());
    // Linux keeps the nice value per thread, so the thread id is passed where a process id is
    // usual.
    niceValuesSeen.insert(getpriority(PRIO_PROCESS, static_cast<id_t>(gettid())));
    policiesSeen.insert(sched_getscheduler(0));
  }
  return ReferenceStrToInt32(chars, length);
}

// Runs in a process of its own, since it lowers the priority of the calling thread for good.
TEST(ValidationThreadsDeathTest, EveryThreadRunsAtTheWorkerPriority) {
  const auto run = [](TThreadPriority priority, int expectedPolicy, int expectedNice) {
    const std::vector<TFunctionEntry> entries = {{"", NotingThreads}};
    // Keeps the run to a window of test 31 that starts at 0, with 8 << 20 = 8388608 in place of
    // the full 2^32. The request holds the window's address, so the window must outlive
    // RunValidation.
    const TSequenceWindow window(*NumberedTest(31).AsSequence(), 0, 8 << 20);
    TRunRequest request;
    request.Entries = entries;
    request.Tests = {&window};
    request.Threads = 4;
    request.WorkerPriority = priority;
    const auto results = RunValidation(request);
    // An empty threadsSeen would mean that nothing was measured. Comparing with a set of one value
    // requires that each noting thread ran at that policy; a negative expectedNice skips the nice
    // check.
    const bool ok = results.size() == 1 && results[0].Verdict.Passed && !threadsSeen.empty() &&
                    policiesSeen == std::set<int>{expectedPolicy} &&
                    (expectedNice < 0 || niceValuesSeen == std::set<int>{expectedNice});
    // EXPECT_EXIT runs this in a child process, so the result travels as the exit code, and the
    // sets filled there do not reach the second call.
    std::exit(ok ? 0 : 1);
  };
  EXPECT_EXIT(run(TThreadPriority::Lowest, SCHED_OTHER, 19), ::testing::ExitedWithCode(0), "");
  EXPECT_EXIT(run(TThreadPriority::Idle, SCHED_IDLE, -1), ::testing::ExitedWithCode(0), "");
}

}  // namespace
