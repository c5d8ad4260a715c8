#pragma once

#include <cstddef>

#include "candidates/AnsiString.h"
#include "tests/candidates/CandidateHarness.h"

// Holds one text at a time in read-only storage, so that the NUL after its last character is the
// last readable byte before an inaccessible page: a candidate that reads past that NUL, or writes
// into its text, faults at once, whatever language it is written in.
class TGuardedText {
 public:
  TGuardedText() = default;
  TGuardedText(const TGuardedText&) = delete;
  TGuardedText& operator=(const TGuardedText&) = delete;
  ~TGuardedText();

  // Copies the characters of `text` and its NUL into place and returns the first character;
  // nullptr for the empty text without storage. Valid until the next Place.
  const char* Place(const AnsiString& text);

 private:
  void Reserve(std::size_t readableBytes);
  void Unmap();

  char* writable_ = nullptr;  // the characters as the harness writes them
  char* readOnly_ = nullptr;  // the same characters as candidates see them, then the guard page
  std::size_t readableBytes_ = 0;
  std::size_t pageBytes_ = 0;
};

// Calls `func` with a memory fault (SIGSEGV, SIGBUS) turned into an outcome of its own instead of
// ending the process; faults outside such calls reach the handlers that were there before. Not
// re-entrant: one such call at a time per process.
TOutcome CallCatchingFaults(TStrToInt32Function func, const char* chars, std::size_t length);

// The outcome of `func` on `text` placed before the guard page of `guard`.
TOutcome GuardedOutcome(TStrToInt32Function func, TGuardedText& guard, const AnsiString& text);
