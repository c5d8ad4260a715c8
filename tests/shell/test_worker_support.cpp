/*
 * Checks the queue through which worker threads have tasks run on the user interface thread, and
 * the texts and fractions shown for a running command. In the queue tests the test's own thread
 * creates the queue and so plays the user interface: it runs pending tasks while a real worker
 * thread blocks in `Invoke`. The progress tests need no threads; they fill in a progress record
 * and pass made-up times, so the estimates come out the same on each run.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "app/UserInterfaceTasks.h"
#include "progress/CommandProgress.h"

namespace {

using namespace std::chrono_literals;

// Runs what `tasks` receives until `done` holds.
template <typename TCondition>
void RunUntil(TUserInterfaceTasks& tasks, TCondition done) {
  // Bounds the loop, so that a condition that never holds is reported as a failure instead of
  // looping forever.
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (!done()) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline);
    // The short wait lets `done` be checked again even when no task arrives: the workers set their
    // flag after their last task, and nothing is queued to announce it.
    tasks.WaitAndRunPending(5ms);
  }
}

TEST(UserInterfaceTasks, InvokeRunsOnTheCreatingThreadInOrderAndWaits) {
  TUserInterfaceTasks tasks;
  // Atomic, because the wake callback may run on the worker's thread.
  std::atomic<int> wakes = 0;
  tasks.SetWake([&] { ++wakes; });
  const std::thread::id userInterface = std::this_thread::get_id();
  std::vector<int> order;
  std::vector<std::thread::id> threads;
  std::atomic<bool> finished = false;
  // The vectors need no lock: the worker reads `order` only after `Invoke` has returned, and while
  // a task appends to them the worker is blocked.
  std::thread worker([&] {
    for (int i = 0; i < 3; ++i) {
      tasks.Invoke([&, i] {
        order.push_back(i);
        threads.push_back(std::this_thread::get_id());
      });
      // Invoke has returned: the task has run.
      EXPECT_EQ(order.size(), static_cast<std::size_t>(i + 1));
    }
    finished = true;
  });
  // The tasks must be run before the join. Joining first would deadlock, since the worker waits in
  // `Invoke` for this thread.
  RunUntil(tasks, [&] { return finished.load(); });
  worker.join();
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
  for (const std::thread::id id : threads) EXPECT_EQ(id, userInterface);
  // Each of the three calls waits for its own task, so each needs a wake; further wakes do no
  // harm.
  EXPECT_GE(wakes.load(), 3);
}

TEST(UserInterfaceTasks, InvokeOnTheUserInterfaceThreadRunsAtOnce) {
  TUserInterfaceTasks tasks;
  bool ran = false;
  // Queueing and waiting here would never end, because the thread that waits is the one that runs
  // the queue.
  tasks.Invoke([&] { ran = true; });
  EXPECT_TRUE(ran);
  EXPECT_TRUE(tasks.OnUserInterfaceThread());
}

TEST(UserInterfaceTasks, TheTasksErrorIsRaisedInTheWorker) {
  TUserInterfaceTasks tasks;
  std::string caught;
  std::atomic<bool> finished = false;
  std::thread worker([&] {
    try {
      tasks.Invoke([] { throw std::runtime_error("sort failed"); });
    } catch (const std::runtime_error& error) {
      caught = error.what();
    }
    finished = true;
  });
  RunUntil(tasks, [&] { return finished.load(); });
  worker.join();
  EXPECT_EQ(caught, "sort failed");
}

// A worker that waits for a window which closes is let go, and its tasks never run.
TEST(UserInterfaceTasks, CloseReleasesWaitingWorkersAndRefusesLaterTasks) {
  TUserInterfaceTasks tasks;
  std::atomic<bool> queued = false;
  // The wake tells that the first task is queued, so that `Close` below meets a worker already
  // inside `Invoke`.
  tasks.SetWake([&] { queued = true; });
  bool ran = false;
  int closedSeen = 0;
  std::thread worker([&] {
    // The first call is released while it waits, the second is refused because the queue is
    // already closed; both end in `TClosed`, hence the count of 2.
    for (int i = 0; i < 2; ++i) {
      try {
        tasks.Invoke([&] { ran = true; });
      } catch (const TUserInterfaceTasks::TClosed&) {
        ++closedSeen;
      }
    }
  });
  while (!queued) std::this_thread::sleep_for(1ms);
  tasks.Close();
  worker.join();
  // `Post` has no caller waiting for a result, so after closing it drops the task silently instead
  // of raising.
  tasks.Post([&] { ran = true; });
  tasks.RunPending();
  EXPECT_FALSE(ran);
  EXPECT_EQ(closedSeen, 2);
}

// Counts from the clock's epoch, so only the differences between the times used in a test have a
// meaning.
TCommandProgress::TClock::time_point At(double seconds) {
  return TCommandProgress::TClock::time_point(
      std::chrono::duration_cast<TCommandProgress::TClock::duration>(
          std::chrono::duration<double>(seconds)));
}

TEST(CommandProgress, TheDisplayNamesEntryStepShareAndTimeLeft) {
  TCommandProgress validation;
  validation.Activity = "Validating";
  validation.Entry = 3;
  validation.EntryCount = 23;
  validation.EntryName = "StrToInt32_GAV_Pas_24_a";
  validation.Step = "test 31";
  validation.StepFraction = 0.4;
  validation.RunFraction = 0.25;
  // A quarter of the run took 100 s, so the remaining three quarters take about 300 s, the 5
  // minutes in the text.
  TProgressDisplay display = DisplayProgress(validation, At(0), At(100));
  EXPECT_EQ(display.Status,
            "Validating 3 of 23: StrToInt32_GAV_Pas_24_a, test 31 (40 %), about 5 min left");
  EXPECT_EQ(display.Bar, "3 of 23");
  EXPECT_DOUBLE_EQ(display.Fraction, 0.25);

  // The engine's own estimate wins over the guess from the elapsed time.
  validation.SecondsLeft = 7200 + 300;
  const std::string status = DisplayProgress(validation, At(0), At(100)).Status;
  EXPECT_EQ(status.substr(status.rfind(", ") + 2), "about 2 h 5 min left");

  // A benchmark step tells no progress of its own: it moves by the mean time of the steps before.
  TCommandProgress benchmark;
  benchmark.Activity = "Benchmarking";
  benchmark.Pass = 2;
  benchmark.PassCount = 3;
  benchmark.Entry = 1;
  benchmark.EntryCount = 10;
  benchmark.EntryName = "StrToInt32_RTL_Pas_1_a";
  benchmark.Step = "SubBench1";
  benchmark.StepShare = 0.01;
  benchmark.RunFraction = 0.3;  // 30 steps in 60 s: two seconds each
  benchmark.StepStarted = At(60);
  // One second into a step that should take two is half a step: 0.3 + 0.5 * 0.01 = 0.305.
  display = DisplayProgress(benchmark, At(0), At(61));
  EXPECT_DOUBLE_EQ(display.Fraction, 0.305);
  EXPECT_EQ(display.Status.rfind(
                "Benchmarking, pass 2 of 3, 1 of 10: StrToInt32_RTL_Pas_1_a, SubBench1, about", 0),
            0u)
      << display.Status;
  // Never past the step before the worker says so.
  EXPECT_DOUBLE_EQ(DisplayProgress(benchmark, At(0), At(600)).Fraction, 0.3 + 0.01 * 0.95);

  // Before the first entry: the activity alone, no estimate.
  TCommandProgress starting;
  starting.Activity = "Benchmarking";
  starting.EntryCount = 89;
  // With a run fraction of 0 there is nothing to project the elapsed time from, so no time left is
  // shown.
  display = DisplayProgress(starting, At(0), At(1));
  EXPECT_EQ(display.Status, "Benchmarking");
  EXPECT_EQ(display.Bar, "0 of 89");
  EXPECT_DOUBLE_EQ(display.Fraction, 0);
}

// The bar's count says what it counts within, as the status does; a percentage goes only beside a
// count of the whole run.
TEST(CommandProgress, TheBarNamesThePassAndTheRoundItCountsWithin) {
  struct TCase {
    int Pass, PassCount, Round, RoundCount;
    const char* Bar;
    bool WholeRun;
    const char* StatusStart;
  };
  // A count of 0 leaves the pass or the round out of the texts. Within pass 2 of 3, 76 of 89 is
  // not the share of the run, so `WholeRun` is false as soon as either is named.
  const TCase cases[] = {
      {0, 0, 0, 0, "76 of 89", true, "Benchmarking 76 of 89: StrToInt32_GAV_Pas_24_a, SubBench2"},
      {2, 3, 0, 0, "pass 2 of 3, 76 of 89", false,
       "Benchmarking, pass 2 of 3, 76 of 89: StrToInt32_GAV_Pas_24_a, SubBench2"},
      {0, 0, 3, 100, "round 3 of 100, 76 of 89", false,
       "Benchmarking, round 3 of 100, 76 of 89: StrToInt32_GAV_Pas_24_a, SubBench2"},
      {2, 3, 3, 100, "pass 2 of 3, round 3 of 100, 76 of 89", false,
       "Benchmarking, pass 2 of 3, round 3 of 100, 76 of 89: StrToInt32_GAV_Pas_24_a, SubBench2"},
  };
  for (const TCase& c : cases) {
    TCommandProgress progress;
    progress.Activity = "Benchmarking";
    progress.Pass = c.Pass;
    progress.PassCount = c.PassCount;
    progress.Round = c.Round;
    progress.RoundCount = c.RoundCount;
    progress.Entry = 76;
    progress.EntryCount = 89;
    progress.EntryName = "StrToInt32_GAV_Pas_24_a";
    progress.Step = "SubBench2";
    progress.RunFraction = 0.03;
    const TProgressDisplay display = DisplayProgress(progress, At(0), At(10));
    EXPECT_EQ(display.Bar, c.Bar);
    EXPECT_EQ(display.BarCountsTheWholeRun, c.WholeRun) << c.Bar;
    // Only the start is compared, because an estimate of the time left follows it.
    EXPECT_EQ(display.Status.rfind(c.StatusStart, 0), 0u) << display.Status;
  }
}

// Minutes are rounded to the nearest: 89 s is 1.48 minutes and gives 1, 91 s is 1.52 and gives 2.
// The last case is 3725 s, about 62 minutes, split into 1 h 2 min.
TEST(CommandProgress, TimeLeftTexts) {
  EXPECT_EQ(TimeLeftText(2), "less than 5 s left");
  EXPECT_EQ(TimeLeftText(40.4), "about 40 s left");
  EXPECT_EQ(TimeLeftText(89), "about 1 min left");
  EXPECT_EQ(TimeLeftText(91), "about 2 min left");
  EXPECT_EQ(TimeLeftText(3600 + 125), "about 1 h 2 min left");
}

}  // namespace
