/*
 * Checks that a pin narrows the calling thread's affinity mask to one processor taken from its
 * earlier mask, and that leaving the pin's scope restores that mask exactly.
 */
#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>

#include "benchmark/ProcessorPin.h"

namespace {

cpu_set_t CurrentAffinity() {
  cpu_set_t mask;
  CPU_ZERO(&mask);
  EXPECT_EQ(pthread_getaffinity_np(pthread_self(), sizeof mask, &mask), 0);
  return mask;
}

TEST(ProcessorPin, HoldsTheThreadOnOneProcessorAndGivesBackWhatItHad) {
  const cpu_set_t before = CurrentAffinity();
  {
    const TProcessorPin pin;
    const cpu_set_t during = CurrentAffinity();
    if (pin.Processor() < 0) {
      // Refused by the system: nothing changed.
      EXPECT_TRUE(CPU_EQUAL(&during, &before));
    } else {
      EXPECT_EQ(CPU_COUNT(&during), 1);
      EXPECT_TRUE(CPU_ISSET(pin.Processor(), &during));
      EXPECT_TRUE(CPU_ISSET(pin.Processor(), &before));
      // With a single processor in its mask the thread cannot migrate, so this comparison has no
      // race.
      EXPECT_EQ(sched_getcpu(), pin.Processor());
    }
  }
  const cpu_set_t after = CurrentAffinity();
  EXPECT_TRUE(CPU_EQUAL(&after, &before));
}

}  // namespace
