#pragma once

#include <cstddef>
#include <cstdint>

// Candidates for the tests of isolated validation, registered only in the tests.

// Hostile: each computes the reference's value and then, on its first call, does what no
// candidate may.
int32_t ExitingWithZero(const char* chars, std::size_t length);   // exit(0)
int32_t ExitingWithThree(const char* chars, std::size_t length);  // _exit(3)
// Registers an atexit handler that never returns, then calls exit(5), as a candidate whose
// statics' destructors block would.
int32_t ExitingAfterAHangingHandler(const char* chars, std::size_t length);
int32_t Aborting(const char* chars, std::size_t length);           // abort()
int32_t KillingItsProcess(const char* chars, std::size_t length);  // raise(SIGKILL)
// Writes past the end of a heap block of its own, over the header of the next chunk, and frees
// the block on its next call: malloc finds the damage then and aborts the process.
int32_t CorruptingTheHeap(const char* chars, std::size_t length);
int32_t NeverReturning(const char* chars, std::size_t length);
// Blocks every signal first, so that no watchdog inside its process can interrupt it.
int32_t NeverReturningDeaf(const char* chars, std::size_t length);

// Well-behaved: the reference, except that each fails one test early.
// 1 for "0" followed by a NUL: fails test 6 with a report.
int32_t WrongAfterNul(const char* chars, std::size_t length);
// 1 for "X000000000": fails test 12 with a report, after tests 9 and 10 drew from the generator.
int32_t WrongOnLongHexZero(const char* chars, std::size_t length);
// Off by one on "876543210" and "2147483647": fails test 3 with two reports.
int32_t WrongOnTheLongestDecimals(const char* chars, std::size_t length);
// Raises EIntOverflow for decimal texts that overflow: fails test 7 without a report.
int32_t RaisingIntOverflow(const char* chars, std::size_t length);
// Reads a page it may not read: fails test 1 with a fault.
int32_t Faulting(const char* chars, std::size_t length);
// Rejects every text: fails test 1 with the exception of its failure report.
int32_t RejectingEverything(const char* chars, std::size_t length);
