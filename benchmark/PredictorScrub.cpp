#include "benchmark/PredictorScrub.h"

#include <cstdint>

namespace {

// Each round runs 8192 conditional branches at distinct addresses, each taken by the sign of the
// next state of a linear congruential generator: outcomes no predictor can learn, so that every
// one of them takes over predictor entries.
constexpr int kScrubRounds = 128;

}  // namespace

[[gnu::noinline]] void ScrubBranchPredictor() {
  uint64_t state = 0x9E3779B97F4A7C15;
  const uint64_t multiplier = 6364136223846793005ULL;
  const uint64_t increment = 1442695040888963407ULL;
  for (int round = 0; round < kScrubRounds; ++round) {
    asm volatile(
        ".rept 8192\n\t"
        "imul %1, %0\n\t"
        "add %2, %0\n\t"
        "js 1f\n\t"
        "nop\n"
        "1:\n\t"
        ".endr"
        : "+r"(state)
        : "r"(multiplier), "r"(increment)
        : "cc");
  }
}
