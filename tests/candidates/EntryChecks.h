#pragma once

// GoogleTest helpers for tests that run over every registered entry.

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "tests/candidates/CandidateHarness.h"

inline void PrintTo(const TFunctionEntry& entry, std::ostream* out) {
  *out << entry.Name;
}

inline std::string EntryParamName(const ::testing::TestParamInfo<TFunctionEntry>& info) {
  return info.param.Name;
}

// A test suite run once for each registered entry, named after it.
using EntryTest = ::testing::TestWithParam<TFunctionEntry>;

#define S32_INSTANTIATE_FOR_EVERY_ENTRY(suite)                                          \
  INSTANTIATE_TEST_SUITE_P(Registered, suite, ::testing::ValuesIn(RegisteredEntries()), \
                           EntryParamName)

// Counts the disagreements of one entry and reports the first few in full.
class TDisagreements {
 public:
  explicit TDisagreements(std::string entryName) : entryName_(std::move(entryName)) {}

  void Check(const AnsiString& text, const TOutcome& got, const TOutcome& expected) {
    if (got == expected) return;
    if (++count_ <= kReportedInFull) {
      ADD_FAILURE() << DescribeDisagreement(entryName_, text, got, expected);
    }
  }

  int Count() const { return count_; }

 private:
  static constexpr int kReportedInFull = 8;
  std::string entryName_;
  int count_ = 0;
};
