#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "benchmark/SubBench.h"
#include "validation/CandidateCall.h"
#include "validation/GuardedTexts.h"

// The check that comes before an entry is timed: every string of the three benchmark sets goes
// once through a checked call, and each value is compared with the reference's. A candidate that
// passes converts the sets correctly and keeps the calling convention on them, so its timed loops
// can run bare. The strings it calls are read-only copies, the first and last of each set next to
// an inaccessible page: a candidate that writes into its text fails here and changes nothing
// that another entry or the calibration reads.
// A figure is finite and not negative; otherwise the reason its entry fails ("the figure of
// SubBench2 is nan"), empty when it is sound.
std::string UnsoundFigure(int subBench, double figure);

class TBenchmarkCheck {
 public:
  // Takes the sets as they are now and the reference's value of each string.
  TBenchmarkCheck();

  // Empty when `candidate` passes; otherwise what went wrong, naming the sub-benchmark and the
  // string: "r14 not preserved on SubBench2 string 17 '-109440697'".
  std::string Check(TStrToInt32Function candidate, const TCallSettings& calls) const;

  // The read-only copy of set `subBench`, for the timed loops too: what a candidate does to its
  // texts there faults and changes nothing another entry or the calibration times.
  std::span<const TTextRef> Texts(int subBench) const {
    return texts_[static_cast<std::size_t>(subBench)]->Texts();
  }

 private:
  std::array<std::unique_ptr<TGuardedTexts>, SubBenchmarkCount> texts_;
  std::array<std::vector<int32_t>, SubBenchmarkCount> expected_;
  // Scratch for the results of one set; mutable as it holds nothing between calls.
  mutable std::vector<TCallResult> results_;
};
