#include "validation/ThreadPriority.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include "candidates/SysUtils.h"

namespace {

// The highest nice value, the lowest priority of the normal policy.
constexpr int kLowestNiceValue = 19;

bool SetCurrentThreadPolicy(int policy) {
  const sched_param parameters{};
  return pthread_setschedparam(pthread_self(), policy, &parameters) == 0;
}

bool CurrentThreadPolicyIs(int policy) {
  int current = 0;
  sched_param parameters{};
  return pthread_getschedparam(pthread_self(), &current, &parameters) == 0 && current == policy;
}

}  // namespace

bool SetCurrentThreadPriority(TThreadPriority priority) {
  switch (priority) {
    case TThreadPriority::Lowest:
      // Without the right to raise its priority a thread cannot leave the idle policy; it then
      // already runs below the lowest normal priority, which is all that the command needs.
      if (CurrentThreadPolicyIs(SCHED_IDLE) && !SetCurrentThreadPolicy(SCHED_OTHER)) return true;
      if (!CurrentThreadPolicyIs(SCHED_OTHER) && !SetCurrentThreadPolicy(SCHED_OTHER)) return false;
      // The nice value of one thread is set through its thread id.
      return setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), kLowestNiceValue) == 0;
    case TThreadPriority::Idle:
      return SetCurrentThreadPolicy(SCHED_IDLE);
  }
  return false;
}

void RaiseThreadPriorityFailed(TThreadPriority priority) {
  throw Exception(priority == TThreadPriority::Lowest
                      ? "SetThreadPriority to THREAD_PRIORITY_LOWEST failed"
                      : "SetThreadPriority to THREAD_PRIORITY_IDLE failed");
}
