#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "validation/CandidateCall.h"

// Copies of texts that a candidate can read and nothing else: the pages that hold them are
// read-only, with an inaccessible page before the first text and after the last. The first text
// starts at a page start and the last ends (with its NUL) at a page end, so that a read before
// the one or past the NUL of the other faults. A fault on these pages in a checked call or under
// the fault guard is told as what it was ("wrote into its text", "read past the end of its text").
// A candidate may still read the aligned word that holds a text's NUL: inside the text's pages.
class TGuardedTexts {
 public:
  explicit TGuardedTexts(std::span<const TTextRef> texts);
  ~TGuardedTexts();
  TGuardedTexts(const TGuardedTexts&) = delete;
  TGuardedTexts& operator=(const TGuardedTexts&) = delete;

  std::span<const TTextRef> Texts() const { return refs_; }

 private:
  char* mapping_ = nullptr;
  std::size_t mappingSize_ = 0;
  std::vector<TTextRef> refs_;
};

// Pages for copies of single texts that a candidate can read and nothing else, this thread's own:
// in slot k a copy of a text starts at a page start (even k) or ends with its NUL at a page end
// (odd k), between inaccessible pages, so that a read before the one or past the NUL of the other
// faults, and so does a write into either. The harness writes the copies through a second,
// writable view of the same pages. For texts of the validation tests: a share of each batch is
// called on such copies.
class TGuardedSlots {
 public:
  static constexpr std::size_t kSlots = 4;

  TGuardedSlots();
  ~TGuardedSlots();
  TGuardedSlots(const TGuardedSlots&) = delete;
  TGuardedSlots& operator=(const TGuardedSlots&) = delete;

  // A read-only copy of `text` in `slot`, valid until the slot is placed again; `text` itself
  // when it has no storage or does not fit in a page.
  TTextRef Place(std::size_t slot, const TTextRef& text);
  // In a child of fork, where the views are not mapped: no longer told apart by faults.
  void ForgetAfterFork();

 private:
  char* writable_ = nullptr;  // kSlots pages
  char* readable_ = nullptr;  // 2 * kSlots + 1 pages: guard, slot 0, guard, slot 1, ...
};

// This thread's slots, made on first use (and again in a child process after a fork).
TGuardedSlots& ThisThreadGuardedSlots();

// For one batch of texts: the first and last, and two more that move from batch to batch, are
// handed to the candidate as guarded copies; the batch's own references are put back at the end.
class TGuardedShare {
 public:
  TGuardedShare(TGuardedSlots& slots, TTextRef* texts, std::size_t count, uint64_t batch);
  ~TGuardedShare();
  TGuardedShare(const TGuardedShare&) = delete;
  TGuardedShare& operator=(const TGuardedShare&) = delete;

 private:
  TTextRef* const texts_;
  std::size_t positions_[TGuardedSlots::kSlots] = {};
  TTextRef originals_[TGuardedSlots::kSlots];
  std::size_t placed_ = 0;
};

// What a fault at `address` did to guarded texts.
enum class TTextFault : uint8_t {
  None,     // not on their pages
  Written,  // a write into a text's pages
  Outside,  // an access to a page before or after them
};

// Safe in a signal handler.
TTextFault TextFaultAt(const void* address, bool write);

// "wrote into its text", "read past the end of its text"; empty for None.
std::string TextFaultMessage(TTextFault fault);
