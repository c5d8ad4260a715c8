#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// A stretch of machine code at its run-time address.
struct TCodePiece {
  std::string Name;
  uintptr_t Address = 0;
  std::vector<uint8_t> Bytes;
};

// Everything that one placement copy runs of its own, in an order that corresponds between the
// copies: each routine followed by its out-of-line parts.
using TCodeCopy = std::vector<TCodePiece>;

// Empty when `other` has the same code as `first`: byte for byte, except 32-bit displacement
// fields that reach, from both copies, either the same address outside them or the same offset
// in the corresponding piece of each copy (a copy calling its own scanning routine or jumping to
// its own out-of-line part). Otherwise says where they first differ.
std::string CompareCopies(const TCodeCopy& first, const TCodeCopy& other);

// Reads from the running program the code of the routines `routineNames` and of their
// out-of-line parts (symbols named routine + "." + suffix, as GCC names its cold parts).
// Throws std::runtime_error when a routine is missing from the symbol table or has no size.
TCodeCopy ReadCodeCopy(const std::vector<std::string>& routineNames);
