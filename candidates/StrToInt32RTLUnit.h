#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "candidates/AnsiString.h"
#include "candidates/SysUtils.h"
#include "strtoint32/candidate.h"

// A candidate implementation of StrToInt32: the public contract (strtoint32/candidate.h), which
// loaded libraries implement too. Calling shape, fixed so that hand-written x86-64 assembler can
// implement it (System V ABI): rdi = chars, the first character of the text, or nullptr for the
// empty text without storage, a NUL always following the last character; rsi = length, the number
// of characters, NULs included; eax = the converted value.
// A candidate may read whole aligned words (up to 8 bytes) that hold a character of the text or
// its first NUL, as a word-at-a-time scan does: such a word never crosses a page. Anything before
// that may be an inaccessible page, and so may anything past the aligned word of the NUL:
// validation and the check before timing place texts at page starts and ends beside inaccessible
// pages, read-only, and a read there or a write into the text fails the candidate ("read past the
// end of its text", "wrote into its text").
using TStrToInt32Function = strtoint32_function;

inline int32_t CallCandidate(TStrToInt32Function func, const AnsiString& text) {
  return func(text.data(), text.length());
}

// The template of every rejection message; %s stands for the complete text.
inline constexpr std::string_view InvalidIntegerMessage = "'%s' is not a valid integer value";

// InvalidIntegerMessage with the complete text, NULs and all that follows them included.
std::string FormatInvalidIntegerMessage(const char* chars, std::size_t length);

// RaiseInvalidInteger (declared by the public contract) rejects the complete text: it throws
// EConvertError with its message. C linkage, so that assembler candidates and loaded libraries
// call it by name. While RejectionHook is set it hands the rejection to the hook instead (on
// x86-64).

// What RaiseInvalidInteger does without a hook: throws EConvertError for the complete text.
extern "C" [[noreturn]] void ThrowInvalidInteger(const char* chars, std::size_t length);

// Set by the engine's checked call on its thread while it calls candidates, null otherwise. The
// address of an assembler routine, not of a C++ function: RaiseInvalidInteger, and the modules'
// raise routines through it, jump there with every register and the stack as at their own entry.
extern "C" __thread const void* RejectionHook;

// Defines `name` as a further raise routine of the RaiseInvalidInteger signature. On x86-64 it is
// a bare jump to RaiseInvalidInteger, so that an assembler candidate's tail jump arrives there with
// its caller's stack, as if the candidate's caller had called RaiseInvalidInteger itself.
// clang-format off
#if defined(__x86_64__)
#define S32_DEFINE_RAISE_ROUTINE(name)        \
  asm(".pushsection .text\n"                 \
      ".globl " #name "\n"                    \
      ".type " #name ", @function\n"          \
      ".p2align 4\n"                          \
      #name ":\n"                             \
      ".cfi_startproc\n"                      \
      "jmp RaiseInvalidInteger@PLT\n"         \
      ".cfi_endproc\n"                        \
      ".size " #name ", . - " #name "\n"      \
      ".popsection\n");
#else
#define S32_DEFINE_RAISE_ROUTINE(name)                \
  void name(const char* chars, std::size_t length) { \
    RaiseInvalidInteger(chars, length);               \
  }
#endif
// clang-format on

// The reference conversion, registered as "StrToInt32_RTL_Pas_1_a" and used as the oracle.
// Returns the value of a valid text, throws EConvertError for every other text.
extern "C" int32_t ReferenceStrToInt32(const char* chars, std::size_t length);

// The same conversion without an exception: true with `value` set for a valid text, false
// otherwise.
bool TryReferenceStrToInt32(const char* chars, std::size_t length, int32_t& value);

inline int32_t ReferenceStrToInt32(const AnsiString& text) {
  return ReferenceStrToInt32(text.data(), text.length());
}
inline bool TryReferenceStrToInt32(const AnsiString& text, int32_t& value) {
  return TryReferenceStrToInt32(text.data(), text.length(), value);
}

// Module start-up: registers the reference candidate.
void InitStrToInt32RTLUnit();
