#pragma once

#include <cstdint>

// The program's generator (RandomInt of the benchmark data sets) stepped on a state of its own,
// so that validation threads can draw the numbers that the sequential run would draw without
// touching RandomState.
class TRandomStream {
 public:
  explicit TRandomStream(uint32_t state) : state_(state) {}

  // As RandomInt(n): one step, then the upper half of n times the new state.
  int32_t Int(int32_t n) {
    state_ = state_ * kMultiplier + 1;
    return static_cast<int32_t>((uint64_t{static_cast<uint32_t>(n)} * state_) >> 32);
  }

  uint32_t State() const { return state_; }

  static constexpr uint32_t kMultiplier = 134775813;

 private:
  uint32_t state_;
};

// The state after `draws` steps from `state`, in O(log draws) steps.
uint32_t AdvanceRandomState(uint32_t state, uint64_t draws);
