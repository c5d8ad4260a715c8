/*
 * Narrows the calling thread's affinity mask to its current processor and puts the old mask back
 * on destruction. Both steps act on the thread that runs them, so a pin must be destroyed on the
 * thread that created it.
 */
#include "benchmark/ProcessorPin.h"

#ifdef __linux__
#include <pthread.h>
#include <sched.h>
#endif

#ifdef __linux__

struct TProcessorPin::TSavedMask {
  cpu_set_t Mask;
};

TProcessorPin::TProcessorPin() {
  TSavedMask saved;
  const int processor = sched_getcpu();
  if (processor < 0 || pthread_getaffinity_np(pthread_self(), sizeof saved.Mask, &saved.Mask) != 0)
    return;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(processor, &one);
  if (pthread_setaffinity_np(pthread_self(), sizeof one, &one) != 0) return;
  // Set only once the narrowing has succeeded, so a null saved_ tells the destructor there is
  // nothing to restore.
  saved_ = std::make_unique<TSavedMask>(saved);
  processor_ = processor;
}

TProcessorPin::~TProcessorPin() {
  if (saved_ == nullptr) return;
  pthread_setaffinity_np(pthread_self(), sizeof saved_->Mask, &saved_->Mask);
}

#else

struct TProcessorPin::TSavedMask {};
TProcessorPin::TProcessorPin() = default;
TProcessorPin::~TProcessorPin() = default;

#endif
