#include <gtest/gtest.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <thread>

#include "candidates/SysUtils.h"
#include "validation/ThreadPriority.h"

namespace {

int CurrentNiceValue() {
  return getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
}

// The priority changes are made on a thread of their own: they are never undone, and they must
// not slow down the rest of the tests.
template <typename Action>
void OnOwnThread(Action action) {
  std::thread thread(action);
  thread.join();
}

TEST(ThreadPriority, LowestIsTheHighestNiceValueAndIdleTheIdlePolicy) {
  const int mainNice = CurrentNiceValue();
  const int mainPolicy = sched_getscheduler(0);
  OnOwnThread([] {
    ASSERT_TRUE(SetCurrentThreadPriority(TThreadPriority::Lowest));
    EXPECT_EQ(CurrentNiceValue(), 19);
    EXPECT_EQ(sched_getscheduler(0), SCHED_OTHER);
    ASSERT_TRUE(SetCurrentThreadPriority(TThreadPriority::Idle));
    EXPECT_EQ(sched_getscheduler(0), SCHED_IDLE);
  });
  // Only the calling thread changed.
  EXPECT_EQ(CurrentNiceValue(), mainNice);
  EXPECT_EQ(sched_getscheduler(0), mainPolicy);
}

// Whether the process may raise priorities (CAP_SYS_NICE), which a superuser in a container may
// lack and an ordinary user may have been given.
bool MayRaisePriority() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("CapEff:", 0) == 0) return (std::stoull(line.substr(7), nullptr, 16) >> 23) & 1;
  }
  return false;
}

// A Validate after a Validate All must still run: where the system refuses to let the thread
// leave the idle policy, it stays there, below the lowest normal priority.
TEST(ThreadPriority, LowestAfterIdleSucceedsWithOrWithoutTheRightToRaise) {
  OnOwnThread([] {
    ASSERT_TRUE(SetCurrentThreadPriority(TThreadPriority::Idle));
    ASSERT_TRUE(SetCurrentThreadPriority(TThreadPriority::Lowest));
    if (sched_getscheduler(0) == SCHED_IDLE) {
      EXPECT_FALSE(MayRaisePriority());
      return;
    }
    EXPECT_EQ(sched_getscheduler(0), SCHED_OTHER);
    EXPECT_EQ(CurrentNiceValue(), 19);
  });
}

TEST(ThreadPriority, RefusalMessages) {
  const auto message = [](TThreadPriority priority) {
    try {
      RaiseThreadPriorityFailed(priority);
    } catch (const Exception& error) {
      return error.Message();
    }
    return std::string("no error");
  };
  EXPECT_EQ(message(TThreadPriority::Lowest), "SetThreadPriority to THREAD_PRIORITY_LOWEST failed");
  EXPECT_EQ(message(TThreadPriority::Idle), "SetThreadPriority to THREAD_PRIORITY_IDLE failed");
}

}  // namespace
