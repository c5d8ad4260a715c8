#include "tests/candidates/CheckedCall.h"

#include <array>
#include <string>

namespace {

constexpr std::size_t kCheckedRegisters = 6;
// In the order in which the trampoline loads and compares them.
constexpr std::array<const char*, kCheckedRegisters> kRegisterNames = {"rbx", "rbp", "r12",
                                                                       "r13", "r14", "r15"};

// Fresh values for every call, so that a routine cannot pass by writing a fixed value.
std::array<uint64_t, kCheckedRegisters> FreshRegisterValues() {
  static uint64_t state = 0x2545F4914F6CDD1D;
  std::array<uint64_t, kCheckedRegisters> values;
  for (uint64_t& value : values) {
    uint64_t z = (state += 0x9E3779B97F4A7C15);  // splitmix64
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EB;
    value = z ^ (z >> 31);
  }
  return values;
}

}  // namespace

int32_t CheckedCall(TStrToInt32Function func, const char* chars, std::size_t length) {
  const std::array<uint64_t, kCheckedRegisters> values = FreshRegisterValues();
  std::array<uint64_t, kCheckedRegisters> changed{};
  const int32_t result = CheckedCandidateCall(func, chars, length, values.data(), changed.data());
  for (std::size_t i = 0; i < kCheckedRegisters; ++i) {
    if (changed[i] != 0) {
      throw ERegisterNotPreserved(std::string("failed to preserve register ") + kRegisterNames[i]);
    }
  }
  return result;
}
