#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "validation/CandidateCall.h"

// Where a text of an extended test reaches the candidate: at a start address with each residue
// modulo 64 (0 to 63), or at the end of a page, its NUL the last byte before an inaccessible page.
inline constexpr std::size_t kAddressResidues = 64;
inline constexpr std::size_t kAtPageEnd = kAddressResidues;
inline constexpr std::size_t kPlacements = kAddressResidues + 1;

// Tests derived from the conversion's grammar, run by the driver after the 43 and numbered on from
// 44. Each is a fixed sequence of texts, and every text gets a reference check (the reference's
// value, or the rejection with the message for the whole text), with the same failure report and
// the same stop rule (the first failing text ends the test). The sequences are indexable, so that
// a test can be cut into chunks that run in any order, on any thread.
class TExtendedTest {
 public:
  virtual ~TExtendedTest() = default;
  // 44, 45, ...: the number the failure report names.
  virtual int Number() const = 0;
  // How many texts the test checks.
  virtual uint64_t Count() const = 0;
  // Replaces `text` with the text at `index`, 0 <= index < Count(). The same index always gives the
  // same text; safe to call from several threads at once.
  virtual void Text(uint64_t index, std::string& text) const = 0;
  // Where the text at `index` is placed, 0 to kPlacements - 1: a rotation that gives the texts of
  // every kind every residue and the end of a page, a pure function of the test and the index.
  virtual std::size_t Placement(uint64_t index) const;
};

// Storage for a batch of texts at their placements. Each slot holds one text until it is placed
// again; the texts at the end of a page sit in regions of their own, followed by a guard page.
class TPlacedTexts {
 public:
  TPlacedTexts();
  ~TPlacedTexts();
  TPlacedTexts(const TPlacedTexts&) = delete;
  TPlacedTexts& operator=(const TPlacedTexts&) = delete;

  // Copies `text` and its NUL into slot `slot` at `placement` and returns where it is. The texts
  // of one batch take slots 0, 1, 2, ... in order.
  TTextRef Place(std::size_t slot, const std::string& text, std::size_t placement);

 private:
  struct TGuardedRegion {
    char* Start = nullptr;
    std::size_t ReadableBytes = 0;
  };
  TTextRef PlaceAtPageEnd(const std::string& text);

  std::vector<std::vector<char>> slots_;
  std::vector<TGuardedRegion> regions_;
  std::size_t regionsUsed_ = 0;
  std::size_t pageBytes_;
};

// The extended tests in the order the driver runs them (their numbers ascending).
std::span<const TExtendedTest* const> ExtendedTests();
