// What the parent makes of its children's messages. This program defines ValidateEntries itself
// (the linker then takes no engine from the library): in each child it runs the script of the
// test, so that every message, and every way of ending, is exactly what the test asks for.
#include <errno.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "candidates/SysUtils.h"
#include "data/BenchmarkData.h"
#include "tests/isolation/RecordingListener.h"
#include "supervision/IsolatedValidation.h"

namespace {

// What the engine does in a child for its one entry; returns the entry's verdict.
using TScript = std::function<TValidationVerdict(const TFunctionEntry&, const TValidationSettings&,
                                                 TValidationListener&)>;
// Set in the parent before each run and called in the children. A child works on its own copy of
// memory, so what a script assigns there stays unseen by the test; results come back through the
// listener or a pipe.
TScript script;

}  // namespace

// The stop flag is left unnamed and unread, so a script that hangs can be ended only from the
// parent. The index passed to the listener counts within the entries this child was given; the
// tests expect the parent to turn it into the index of the whole run.
std::vector<TValidationVerdict> ValidateEntries(std::span<const TFunctionEntry> entries,
                                                const TValidationSettings& settings,
                                                TValidationListener& listener,
                                                const std::atomic<bool>*) {
  std::vector<TValidationVerdict> verdicts;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    verdicts.push_back(script(entries[i], settings, listener));
    listener.EntryValidated(i, verdicts.back());
  }
  return verdicts;
}

namespace {

// Each entry gets the reference conversion, but the scripts decide by name alone and do not call
// it.
std::vector<TFunctionEntry> Entries(const std::vector<std::string>& names) {
  std::vector<TFunctionEntry> entries;
  for (const std::string& name : names) entries.push_back({name, ReferenceStrToInt32});
  return entries;
}

// pause() returns once a signal handler has run, hence the loop. As the function does not return,
// a script may end with it and needs no verdict after it.
[[noreturn]] void SleepForever() {
  for (;;) pause();
}

const TValidationVerdict kPassed = {true, 0, ""};

class IsolationRelay : public ::testing::Test {
 protected:
  void TearDown() override {
    // Every child is reaped, however its entry ended.
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
    // Only ECHILD means that no child is left: waitpid would return 0 for one still running and
    // the process id for one that ended without being reaped.
    EXPECT_EQ(errno, ECHILD);
  }

  // The entries must outlive the call, which takes them as a view. All runs of a test record into
  // the same listener, so a second run adds to the calls of the first unless they are cleared.
  std::vector<TValidationVerdict> Run(const std::vector<std::string>& names,
                                      const TValidationSettings& settings = {},
                                      const std::atomic<bool>* stop = nullptr) {
    const std::vector<TFunctionEntry> entries = Entries(names);
    return ValidateEntriesIsolated(entries, settings, listener, stop);
  }

  TRecordingListener listener;
};

TEST_F(IsolationRelay, ProgressAndVerdictsBecomeTheRunsInTheirOrder) {
  script = [](const TFunctionEntry& entry, const TValidationSettings&,
              TValidationListener& engineListener) {
    TValidationProgress progress;
    // The child speaks as if its entry were the whole run; the parent has to put in the real entry
    // index and count.
    progress.EntryCount = 1;
    progress.Test = 3;
    progress.TestFraction = 0.5;
    progress.RunFraction = 0.5;
    progress.SecondsLeft = 7;
    engineListener.Progress(progress);
    // The explicit length keeps the NUL and what follows it: 3 + 1 + 4 = 8 bytes. With the 19
    // characters of "Failed in test 44: " the expected text has 27.
    if (entry.Name == "B") return TValidationVerdict{false, 44, std::string("odd\0text", 8)};
    return kPassed;
  };
  const std::vector<TValidationVerdict> verdicts = Run({"A", "B", "C"});
  const std::vector<std::string> expected = {
      "Passed", std::string("Failed in test 44: odd\0text", 27), "Passed"};
  EXPECT_EQ(VerdictTexts(verdicts), expected);
  EXPECT_EQ(listener.Calls,
            (std::vector<std::string>{"entry 0: " + expected[0], "entry 1: " + expected[1],
                                      "entry 2: " + expected[2]}));
  ASSERT_EQ(listener.ProgressCalls.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    const TValidationProgress& progress = listener.ProgressCalls[i];
    EXPECT_EQ(progress.Entry, i);
    EXPECT_EQ(progress.EntryCount, 3u);
    EXPECT_EQ(progress.Test, 3);
    EXPECT_EQ(progress.TestFraction, 0.5);
    // Half of entry 1 done makes (1 + 0.5) / 3 = 0.5 of the run. The remaining time depends on the
    // clock, so it is only required not to be negative.
    EXPECT_DOUBLE_EQ(progress.RunFraction, (static_cast<double>(i) + 0.5) / 3);
    EXPECT_GE(progress.SecondsLeft, 0);
  }
}

TEST_F(IsolationRelay, AFailureReportReachesTheListenerWhileTheChildWaitsForIt) {
  // Made before the run so that the child inherits the write end and the parent can see whether it
  // went on.
  int notification[2];
  ASSERT_EQ(pipe(notification), 0);
  // 38 characters up to the 8, then the NUL and the byte 0xFF, then 9 more: 49. Both odd bytes
  // must arrive unchanged.
  const std::string message(
      "Function failed in Validate3 String: 8\0\xFF"
      "Result: 9",
      49);
  script = [&](const TFunctionEntry&, const TValidationSettings&,
               TValidationListener& engineListener) {
    engineListener.ShowFailureReport("Error", message);
    // Only once the parent's listener has returned.
    (void)!write(notification[1], "R", 1);
    return TValidationVerdict{false, 3, ""};
  };
  // Starts as true so that the test also fails when the report does not reach the listener.
  bool childWent = true;
  listener.OnReport = [&] {
    // Time enough for a child that does not wait to go on.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    pollfd readable{notification[0], POLLIN, 0};
    // A timeout of 0 makes poll look without waiting: 1 means that the child has already written
    // its byte.
    childWent = poll(&readable, 1, 0) == 1;
  };
  Run({"A"});
  EXPECT_FALSE(childWent);
  EXPECT_EQ(listener.Calls,
            (std::vector<std::string>{"report Error: " + message, "entry 0: Failed in test 3: "}));
  // The byte must be there after the run. It shows that the child did go on once released, so the
  // empty pipe seen during the report was due to its waiting.
  char byte = 0;
  EXPECT_EQ(read(notification[0], &byte, 1), 1);
  close(notification[0]);
  close(notification[1]);
}

// Puts the settings into one line, so that the child can send them as a report and the parent can
// compare them with its own. The settings of the test below begin with "110 jobs 3" and hold
// "timeout 2.500000 fast 0".
std::string SettingsText(const TValidationSettings& s) {
  return std::to_string(s.FasterValidation) + std::to_string(s.ShowErrorDialog) +
         std::to_string(s.ExtendedValidation) + " jobs " + std::to_string(s.Jobs) + " priority " +
         (s.WorkerPriority ? std::to_string(static_cast<int>(*s.WorkerPriority)) : "none") +
         " timeout " + std::to_string(s.Calls.TimeoutSeconds) + " fast " +
         std::to_string(s.Calls.FastRejection);
}

TEST_F(IsolationRelay, TheChildsEngineGetsTheSettings) {
  script = [](const TFunctionEntry&, const TValidationSettings& settings,
              TValidationListener& engineListener) {
    engineListener.ShowFailureReport("settings", SettingsText(settings));
    return kPassed;
  };
  TValidationSettings settings;
  settings.FasterValidation = true;
  settings.ShowErrorDialog = true;
  settings.ExtendedValidation = false;
  settings.Jobs = 3;
  settings.WorkerPriority = TThreadPriority::Lowest;
  settings.Calls.TimeoutSeconds = 2.5;
  settings.Calls.FastRejection = false;
  Run({"A"}, settings);
  EXPECT_EQ(listener.Calls, (std::vector<std::string>{"report settings: " + SettingsText(settings),
                                                      "entry 0: Passed"}));
}

TEST_F(IsolationRelay, TheRandomStateGoesFromChildToChildAndADeadOneDrawsNothing) {
  script = [](const TFunctionEntry& entry, const TValidationSettings&, TValidationListener&) {
    // Ends the process at once with status 5, before a verdict or a new random state can be sent.
    if (entry.Name == "dies") _exit(5);
    for (int k = 0; k < 3; ++k) RandomInt(1000);
    return kPassed;
  };
  // The expected state is that after six draws in one process: two children that draw three times
  // each, and none for the one that dies. Were the state not handed on between children, it would
  // stand after three.
  RandomState = 4711;
  for (int k = 0; k < 6; ++k) RandomInt(1000);
  const uint32_t expected = RandomState;
  // The loop above moved the state on, so the run needs the seed again.
  RandomState = 4711;
  const std::vector<TValidationVerdict> verdicts = Run({"draws", "dies", "draws"});
  EXPECT_EQ(RandomState, expected);
  EXPECT_EQ(
      VerdictTexts(verdicts),
      (std::vector<std::string>{
          "Passed", "Failed in test 0: the validation process exited with code 5", "Passed"}));
}

TEST_F(IsolationRelay, AnEngineErrorInTheChildLeavesTheRun) {
  script = [](const TFunctionEntry&, const TValidationSettings&,
              TValidationListener&) -> TValidationVerdict {
    throw EOSError("pthread_create failed");
  };
  try {
    Run({"A", "B"});
    // Reached only if the run returns normally.
    ADD_FAILURE() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "the validation process failed: EOSError: pthread_create failed");
  }
  // The exception ends the whole run: A gets no verdict and B is not validated.
  EXPECT_TRUE(listener.Calls.empty());
}

TEST_F(IsolationRelay, AStopKillsTheRunningChildAndItsEntryGetsNoVerdict) {
  script = [](const TFunctionEntry& entry, const TValidationSettings&,
              TValidationListener& engineListener) {
    if (entry.Name != "hangs") return kPassed;
    // Tells the parent that this child is running; its listener then sets the stop flag. A sends
    // no progress, so the stop cannot come before the second entry.
    engineListener.Progress({});
    SleepForever();
  };
  std::atomic<bool> stop = false;
  listener.OnProgress = [&stop](const TValidationProgress&) { stop = true; };
  RandomState = 99;
  EXPECT_EQ(VerdictTexts(Run({"A", "hangs", "C"}, {}, &stop)),
            (std::vector<std::string>{"Passed"}));
  EXPECT_EQ(listener.Calls, (std::vector<std::string>{"entry 0: Passed"}));
  // No script here draws, and the killed child must not disturb the state either.
  EXPECT_EQ(RandomState, 99u);

  // Stopped before it starts: nothing is validated.
  listener.Calls.clear();
  // The flag is still set from the run above.
  EXPECT_TRUE(Run({"A"}, {}, &stop).empty());
  EXPECT_TRUE(listener.Calls.empty());
}

TEST_F(IsolationRelay, AChildThatShowsNoAdvanceForTheCallTimeoutAndTheMarginIsKilled) {
  script = [](const TFunctionEntry& entry, const TValidationSettings&,
              TValidationListener& engineListener) {
    if (entry.Name == "silent") SleepForever();
    if (entry.Name == "repeats") {
      // Progress that does not move is no answer.
      for (;;) {
        // The same message every 50 ms, about 45 of them within the limit; if each restarted the
        // clock, this child would run forever.
        engineListener.Progress({});
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
    }
    return kPassed;
  };
  TValidationSettings settings;
  // 0.25 s for the call and a margin of 2 s give the 2.25 s of the message. A, after two killed
  // children, must still be validated.
  settings.Calls.TimeoutSeconds = 0.25;
  const std::string killed =
      "Failed in test 0: the validation process did not answer within 2.25 s";
  EXPECT_EQ(VerdictTexts(Run({"silent", "repeats", "A"}, settings)),
            (std::vector<std::string>{killed, killed, "Passed"}));
}

TEST_F(IsolationRelay, AChildThatAdvancesMayTakeLongerThanTheLimit) {
  // 25 steps of 100 ms take at least 2.5 s, longer than the 0.01 s timeout with its 2 s margin,
  // while each single gap stays far below it.
  constexpr int kSteps = 25;
  script = [](const TFunctionEntry&, const TValidationSettings&,
              TValidationListener& engineListener) {
    TValidationProgress progress;
    progress.Test = 31;
    for (int k = 0; k < kSteps; ++k) {
      // Only the fraction moves, from 0 to 0.96, while the test number stays 31: that alone must
      // count as an advance.
      progress.TestFraction = static_cast<double>(k) / kSteps;
      engineListener.Progress(progress);
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return kPassed;
  };
  TValidationSettings settings;
  settings.Calls.TimeoutSeconds = 0.01;
  EXPECT_EQ(VerdictTexts(Run({"A"}, settings)), (std::vector<std::string>{"Passed"}));
  // Every message is relayed, none dropped or merged.
  EXPECT_EQ(listener.ProgressCalls.size(), static_cast<std::size_t>(kSteps));
}

}  // namespace
