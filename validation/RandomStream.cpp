#include "validation/RandomStream.h"

uint32_t AdvanceRandomState(uint32_t state, uint64_t draws) {
  // One step is the affine map x -> a x + c; composing the map with itself squares it:
  // (a, c) -> (a a, a c + c). The bits of `draws` choose the powers that make up the jump.
  uint32_t multiplier = TRandomStream::kMultiplier;
  uint32_t increment = 1;
  for (; draws != 0; draws >>= 1) {
    if ((draws & 1) != 0) state = state * multiplier + increment;
    increment = multiplier * increment + increment;
    multiplier *= multiplier;
  }
  return state;
}
