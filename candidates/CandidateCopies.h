#pragma once

#include "strtoint32/candidate.h"

// Declares and lists the four placement copies "_a" to "_d" of one candidate.
#define S32_DECLARE_COPIES(stem)                           \
  int32_t stem##_a(const char* chars, std::size_t length); \
  int32_t stem##_b(const char* chars, std::size_t length); \
  int32_t stem##_c(const char* chars, std::size_t length); \
  int32_t stem##_d(const char* chars, std::size_t length);

// Declares the four copies of a scanning routine that reports an error position.
#define S32_DECLARE_SCAN_COPIES(stem)                     \
  int32_t stem##_a(const char* chars, int32_t* position); \
  int32_t stem##_b(const char* chars, int32_t* position); \
  int32_t stem##_c(const char* chars, int32_t* position); \
  int32_t stem##_d(const char* chars, int32_t* position);

// Registers the four copies in the order a, b, c, d.
#define S32_REGISTER_COPIES(stem)           \
  do {                                      \
    RegisterFunction(#stem "_a", stem##_a); \
    RegisterFunction(#stem "_b", stem##_b); \
    RegisterFunction(#stem "_c", stem##_c); \
    RegisterFunction(#stem "_d", stem##_d); \
  } while (0)

// One placement copy in C++: a routine of its own, never inlined, whose entry lies `residue`
// bytes past a 16-byte boundary (16-byte alignment, then `residue` one-byte NOPs that never run).
#define S32_PLACED(residue) STRTOINT32_PLACED(residue)

// The name of a C++ version of an IA32 candidate: its registered name, or, in the second
// compilation beside the assembler versions (S32_CPP_TWIN_SUFFIX), its twin name ending in "_Cpp".
#define S32_CPP_TWIN_NAME(name) name##_Cpp
#ifdef S32_CPP_TWIN_SUFFIX
#define S32_CPP_NAME(name) S32_CPP_TWIN_NAME(name)
#else
#define S32_CPP_NAME(name) name
#endif
