#pragma once

#include <cstddef>
#include <cstdint>

// Hostile candidates that take down, hang or disarm the process that calls them, registered only
// in the tests. Each computes the reference's value and then, on its first call, does one thing
// that no check inside the process can survive.

// A thread of its own ends the whole process with code 0 (the exit_group system call), while the
// candidate waits for it.
int32_t ExitsTheProcessFromAThread(const char* chars, std::size_t length);
// The same through the C library's exit(0).
int32_t CallsExitFromAThread(const char* chars, std::size_t length);
// Blocks every signal, then waits for ever: no watchdog inside its process can interrupt it.
int32_t BlocksEverySignalAndWaits(const char* chars, std::size_t length);
// Installs a SIGSEGV handler of its own, then reads address 0; its handler puts the default action
// back and returns, so that the read faults again and ends the process.
int32_t FaultsUnderItsOwnHandler(const char* chars, std::size_t length);
// Puts SIGSEGV back to the default action, then reads address 0.
int32_t FaultsWithTheDefaultHandler(const char* chars, std::size_t length);
// Turns its thread's alternate signal stack off, then overflows the stack: no handler can run.
int32_t OverflowsWithTheAlternateStackOff(const char* chars, std::size_t length);
