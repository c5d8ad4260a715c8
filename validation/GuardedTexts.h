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
