/*
 * Turns the soft process limit into a job count, 1024 when it is unreadable or unlimited.
 */
#include "validation/WorkerLimit.h"

#include <sys/resource.h>

#include <algorithm>

int MaximumValidationJobs() {
  constexpr rlim_t kMaximumJobs = 1024;
  rlimit limit{};
  if (getrlimit(RLIMIT_NPROC, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return kMaximumJobs;
  // A limit of 0 still gives 1.
  return static_cast<int>(std::clamp<rlim_t>(limit.rlim_cur, 1, kMaximumJobs));
}
