#pragma once

// The C++ versions of the 16 IA32 candidates, compiled a second time under their twin names
// (library s32_cpp_twins, assembler build only), each paired with the assembler "a" copy of the
// same name.
#include <cstddef>
#include <cstdint>

#include "candidates/CandidateCopies.h"
#include "candidates/StrToInt32GAVUnit.h"
#include "candidates/StrToInt32NEBUnit.h"
#include "candidates/StrToInt32RTLUnit.h"

#define S32_IA32_CANDIDATES(X) \
  X(StrToInt32_GAV_IA32_4)     \
  X(StrToInt32_GAV_IA32_5)     \
  X(StrToInt32_GAV_IA32_33)    \
  X(StrToInt32_GAV_IA32_34)    \
  X(StrToInt32_GAV_IA32_35)    \
  X(StrToInt32_GAV_IA32_36)    \
  X(StrToInt32_GAV_IA32_37)    \
  X(StrToInt32_GAV_IA32_38)    \
  X(StrToInt32_GAV_IA32_39)    \
  X(StrToInt32_GAV_IA32_40)    \
  X(StrToInt32_GAV_IA32_41)    \
  X(StrToInt32_GAV_IA32_42)    \
  X(StrToInt32_GAV_IA32_43)    \
  X(StrToInt32_NEB_IA32_4)     \
  X(StrToInt32_NEB_IA32_6)     \
  X(StrToInt32_NEB_IA32_7)

#define S32_DECLARE_CPP_TWIN(stem) \
  int32_t S32_CPP_TWIN_NAME(stem##_a)(const char* chars, std::size_t length);

extern "C" {
S32_IA32_CANDIDATES(S32_DECLARE_CPP_TWIN)
}

struct TCppTwin {
  const char* Name;  // the registered name of the "a" copy
  TStrToInt32Function Assembler;
  TStrToInt32Function Cpp;
};

#define S32_CPP_TWIN(stem) {#stem "_a", stem##_a, S32_CPP_TWIN_NAME(stem##_a)},

inline constexpr TCppTwin CppTwins[] = {S32_IA32_CANDIDATES(S32_CPP_TWIN)};
