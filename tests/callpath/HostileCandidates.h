#pragma once

// Test-only candidates that break the rules of a candidate on purpose, registered nowhere.

#include <cstddef>
#include <cstdint>

extern "C" {
// Assembler (x86-64 only): the reference's result, then one rule broken on return.
int32_t ChangesRbx(const char* chars, std::size_t length);
int32_t ChangesRbp(const char* chars, std::size_t length);
int32_t ChangesR12(const char* chars, std::size_t length);
int32_t ChangesR13(const char* chars, std::size_t length);
int32_t ChangesR14(const char* chars, std::size_t length);
int32_t ChangesR15(const char* chars, std::size_t length);
int32_t LeavesDirectionFlagSet(const char* chars, std::size_t length);
int32_t LowersStackPointerBy8(const char* chars, std::size_t length);
int32_t RaisesStackPointerBy8(const char* chars, std::size_t length);
int32_t ChangesMxcsr(const char* chars, std::size_t length);
int32_t ChangesX87ControlWord(const char* chars, std::size_t length);
// Break one rule only when the text starts with "7"; a rejection from inside them finds the
// registers unlike the values loaded.
int32_t ChangesR14OnSeven(const char* chars, std::size_t length);
int32_t ChangesMxcsrOnSeven(const char* chars, std::size_t length);
int32_t LeavesDirectionFlagSetOnSeven(const char* chars, std::size_t length);
int32_t LeavesMmxStateOnSeven(const char* chars, std::size_t length);
// The reference's result, and the x87 or vector state left in use: MMX without EMMS, a value on
// the x87 stack, the upper halves of ymm1 set without VZEROUPPER (for AVX processors only).
int32_t LeavesMmxState(const char* chars, std::size_t length);
int32_t LeavesAValueOnTheX87Stack(const char* chars, std::size_t length);
int32_t LeavesTheUpperVectorStateDirty(const char* chars, std::size_t length);
// Changes r14, then rejects its text by a tail jump to RaiseInvalidInteger_GAV.
int32_t ChangesR14AndRejectsByJump(const char* chars, std::size_t length);
// Rejects every text by a tail jump, quoting "other".
int32_t RejectsAnotherTextByJump(const char* chars, std::size_t length);
// The reference's result after writing the 32 bytes above its return address.
int32_t WritesTheHomeSpace(const char* chars, std::size_t length);
// The reference's result with every callee-saved register used and put back.
int32_t PreservesEverything(const char* chars, std::size_t length);
int32_t NeverReturns(const char* chars, std::size_t length);
int32_t ReadsAddressZero(const char* chars, std::size_t length);
int32_t OverflowsTheStack(const char* chars, std::size_t length);
// Move the stack pointer far above the stack, then fault or spin.
int32_t LosesItsStackAndFaults(const char* chars, std::size_t length);
int32_t LosesItsStackAndSpins(const char* chars, std::size_t length);
}

// C++, every host.
// Rejects every text from inside its frame, quoting "other".
int32_t RejectsAnotherTextInFrame(const char* chars, std::size_t length);
// The reference's result, reached 40 calls deep; a rejection is raised from the deepest.
int32_t RaisesFromADeepFrame(const char* chars, std::size_t length);
// Throws EIntOverflow for "13", the reference's result otherwise.
int32_t ThrowsIntOverflowOn13(const char* chars, std::size_t length);
// Spins for ever.
int32_t NeverReturnsInCpp(const char* chars, std::size_t length);
// Reads memory that may not be read.
int32_t ReadsForbiddenMemory(const char* chars, std::size_t length);
// Recurses until the stack runs out.
int32_t OverflowsTheStackInCpp(const char* chars, std::size_t length);
// The reference's result, with SIGUSR2 blocked / SIGSEGV's handler replaced by one of its own.
int32_t BlocksASignal(const char* chars, std::size_t length);
int32_t InstallsItsOwnSegvHandler(const char* chars, std::size_t length);
// The reference's result after writing its first character back into its text / reading the
// byte before it / reading the first byte of the page after its NUL.
int32_t WritesIntoItsText(const char* chars, std::size_t length);
int32_t ReadsBeforeItsText(const char* chars, std::size_t length);
int32_t ReadsPastItsNulsPage(const char* chars, std::size_t length);
