#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>

#include "candidates/StrToInt32RTLUnit.h"

// A candidate returned with a callee-saved register changed.
class ERegisterNotPreserved : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The trampoline itself: loads values[0..5] into rbx, rbp, r12 to r15, calls func(chars, length),
// stores each of those registers XOR its value into changed[0..5], and gives the caller its own
// registers back, on return and when an exception unwinds through it.
extern "C" int32_t CheckedCandidateCall(TStrToInt32Function func, const char* chars,
                                        std::size_t length, const uint64_t* values,
                                        uint64_t* changed);

// Calls `func` through an assembler trampoline that fills rbx, rbp and r12 to r15 with fresh
// random values before the call and compares them after it. Returns the candidate's value;
// throws ERegisterNotPreserved ("failed to preserve register rbx", ...) when a register differs.
// An exception of the candidate passes through unchanged.
int32_t CheckedCall(TStrToInt32Function func, const char* chars, std::size_t length);
