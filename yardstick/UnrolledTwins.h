// The C++ twins of the assembler designs 4 and 5 (Unrolled.S): the same conversions by the same
// method, listed in the library where the assembler does not run, and validated everywhere.
#pragma once

#include <cstddef>
#include <cstdint>

// Design 4: one byte at a time.
int32_t SingleBytesTwin(const char* chars, size_t length);
// Design 5: design 4 with the digits from offset 4 on two bytes at a time at even addresses.
int32_t PairsTwin(const char* chars, size_t length);
