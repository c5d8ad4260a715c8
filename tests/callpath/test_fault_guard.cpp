// The fault guard: faults and overrun time limits become exceptions, on any number of threads at
// once, and what is not guarded dies of its fault as without the guard.

#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "candidates/StrToInt32RTLUnit.h"
#include "tests/callpath/BatchTexts.h"
#include "tests/callpath/HostileCandidates.h"
#include "validation/FaultGuard.h"

namespace {

int32_t ExecutingAnIllegalInstruction(const char*, std::size_t) {
  __builtin_trap();
}

int32_t DividingByZero(const char*, std::size_t length) {
#if defined(__x86_64__)
  int32_t quotient = 1;
  asm volatile("xorl %%ecx, %%ecx\n\tcltd\n\tidivl %%ecx" : "+a"(quotient) : : "ecx", "edx");
  return quotient + static_cast<int32_t>(length);
#else
  raise(SIGFPE);
  return static_cast<int32_t>(length);
#endif
}

int32_t RaisingBusError(const char*, std::size_t length) {
  raise(SIGBUS);
  return static_cast<int32_t>(length);
}

// The message of what the guard raised around `action`, or "nothing".
template <typename TAction>
std::string GuardedOutcome(TAction&& action, double timeLimit = 0) {
  try {
    RunWithFaultGuard(action, timeLimit);
  } catch (const Exception& e) {
    return std::string(e.ClassName()) + ": " + e.Message();
  }
  return "nothing";
}

TEST(FaultGuard, TurnsEachFaultIntoAnExceptionAgainAndAgain) {
  const struct {
    TStrToInt32Function candidate;
    std::string signal;
  } cases[] = {
      {ReadsForbiddenMemory, "SIGSEGV"},   {ExecutingAnIllegalInstruction, "SIGILL"},
      {DividingByZero, "SIGFPE"},          {RaisingBusError, "SIGBUS"},
      {OverflowsTheStackInCpp, "SIGSEGV"},
  };
  OnAThreadOfItsOwn([&cases] {
    for (int round = 0; round < 3; ++round) {
      for (const auto& c : cases) {
        const std::string outcome = GuardedOutcome([&c] { c.candidate("1", 1); });
        EXPECT_TRUE(outcome.starts_with("EExternal: External exception " + c.signal + " ("))
            << outcome;
      }
    }
  });
}

TEST(FaultGuard, LetsExceptionsPassAndRunsCleanCodeToItsEnd) {
  bool ran = false;
  RunWithFaultGuard([&ran] { ran = true; });
  EXPECT_TRUE(ran);
  EXPECT_EQ(GuardedOutcome([] { ReferenceStrToInt32("x", 1); }),
            "EConvertError: 'x' is not a valid integer value");
}

TEST(FaultGuard, AnInnerGuardCatchesItsFaultAndTheOuterOneStaysArmed) {
  int innerFaults = 0;
  EXPECT_THROW(RunWithFaultGuard([&innerFaults] {
                 try {
                   RunWithFaultGuard([] { ReadsForbiddenMemory(nullptr, 0); });
                 } catch (const EExternal&) {
                   ++innerFaults;
                 }
                 ExecutingAnIllegalInstruction(nullptr, 0);
               }),
               EExternal);
  EXPECT_EQ(innerFaults, 1);
}

TEST(FaultGuard, AbandonsAnActionThatOverrunsItsTimeLimit) {
  EXPECT_EQ(GuardedOutcome([] { NeverReturnsInCpp(nullptr, 0); }, 0.2),
            "ETimedOut: did not return within 0.2 s");
  // The limit of an outer guard holds for what runs inside an inner one.
  EXPECT_EQ(GuardedOutcome([] { RunWithFaultGuard([] { NeverReturnsInCpp(nullptr, 0); }); }, 0.1),
            "ETimedOut: did not return within 0.1 s");
  EXPECT_EQ(GuardedOutcome([] {}, 0.1), "nothing");
}

// A long time limit (a timed loop's) must not leave the watchdog asleep until it passes: a call
// timeout or a shorter limit that comes later, inside the long guard or after it, still holds.
// Each long guard first waits a little, long enough for the watchdog to plan its next look by
// the long limit alone; were that plan kept, the calls after it would hang for an hour.
TEST(FaultGuard, AShortTimeoutAfterALongTimeLimitStillHolds) {
  constexpr double kHour = 3600;
  const auto letTheWatchdogPlan = [] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  };
  const TCallSettings shortTimeout = {true, 0.2};
  TBatchTexts texts = {"1"};
  EXPECT_EQ(GuardedOutcome(letTheWatchdogPlan, kHour), "nothing");
  EXPECT_EQ(texts.Call(NeverReturnsInCpp, shortTimeout).Reason, "did not return within 0.2 s");
  EXPECT_EQ(GuardedOutcome(
                [&] {
                  letTheWatchdogPlan();
                  EXPECT_EQ(texts.Call(NeverReturnsInCpp, shortTimeout).Reason,
                            "did not return within 0.2 s");
                  letTheWatchdogPlan();
                  RunWithFaultGuard([] { NeverReturnsInCpp(nullptr, 0); }, 0.1);
                },
                kHour),
            "ETimedOut: did not return within 0.1 s");
}

TEST(FaultGuard, LeavesAFaultInsideACheckedCallToTheCall) {
  TBatchOutcome outcome;
  const std::string guarded = GuardedOutcome([&outcome] {
    TBatchTexts texts = {"1"};
    outcome = texts.Call(ReadsForbiddenMemory);
  });
  EXPECT_EQ(guarded, "nothing");
  EXPECT_EQ(EndName(outcome.End), "Faulted");
}

TEST(FaultGuard, PutsBackTheStateOfACheckedCallItAbandons) {
  // The time limit runs out inside a batch, whose own timeout is longer. The texts live outside
  // the action, whose frames are abandoned.
  const TTextRef text{"1", 1};
  TCallResult result;
  EXPECT_EQ(GuardedOutcome(
                [&] {
                  CallCandidate(NeverReturnsInCpp, {&text, 1}, &result, {true, 100});
                },
                0.1),
            "ETimedOut: did not return within 0.1 s");
  TBatchTexts texts = {"1", "x"};
  const TBatchOutcome outcome = texts.Call(ReferenceStrToInt32);
  EXPECT_EQ(EndName(outcome.End), "Completed");
  EXPECT_TRUE(texts.Results()[1].Rejected);
  EXPECT_EQ(GuardedOutcome([] { ReferenceStrToInt32("y", 1); }),
            "EConvertError: 'y' is not a valid integer value");
}

TEST(FaultGuard, GuardsManyThreadsAtOnce) {
  constexpr int kThreads = 6;
  constexpr int kRounds = 200;
  std::latch start(kThreads);
  std::atomic<int> caught{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      start.arrive_and_wait();
      for (int round = 0; round < kRounds; ++round) {
        if (GuardedOutcome([] { ReadsForbiddenMemory(nullptr, 0); }).starts_with("EExternal")) {
          ++caught;
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(caught.load(), kThreads * kRounds);
}

TEST(FaultGuardDeathTest, AFaultOutsideEveryGuardKillsAsWithoutTheGuard) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // With the handlers installed, on this thread and on one that never used a guard.
  EXPECT_DEATH(
      {
        GuardedOutcome([] {});
        ReadsForbiddenMemory(nullptr, 0);
      },
      "");
  EXPECT_DEATH(
      {
        GuardedOutcome([] {});
        std::thread([] { ReadsForbiddenMemory(nullptr, 0); }).join();
      },
      "");
}

}  // namespace
