#pragma once

#include <cstdint>
#include <span>
#include <string>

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
};

// The extended tests in the order the driver runs them (their numbers ascending).
std::span<const TExtendedTest* const> ExtendedTests();
