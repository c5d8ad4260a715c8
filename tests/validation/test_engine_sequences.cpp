// Every test, run by the engine on the calling thread, hands the candidate the same texts in the
// same order as the driver did before the engine, draws the same numbers, and fails on the same
// text with the same report.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "candidates/StrToInt32RTLUnit.h"
#include "data/BenchmarkData.h"
#include "registry/FunctionRegistry.h"
#include "tests/validation/FakeEngineForm.h"
#include "tests/validation/SequentialDriver.h"
#include "validation/EngineTest.h"
#include "validation/ValidationSets.h"
#include "validation/ValidationTests.h"

namespace {

// Answers as the reference, except on the limit-th distinct text it is handed, which it answers
// wrongly every time; folds the distinct texts, in the order in which it first sees them, into a
// hash, up to that one. The checked call may call a candidate again on texts it already called
// (to check each call on its own); the distinct texts in order are what the test hands it. One
// thread only.
struct TRecorder {
  uint64_t limit = 0;
  uint64_t distinct = 0;
  uint64_t hash = 14695981039346656037u;
  std::unordered_set<uint64_t> seen;
  std::optional<uint64_t> wrong;

  static uint64_t Fold(uint64_t hash, unsigned char byte) { return (hash ^ byte) * 1099511628211u; }
  static uint64_t TextHash(const char* chars, std::size_t length) {
    uint64_t hash = 14695981039346656037u;
    for (std::size_t k = 0; k < sizeof length; ++k) {
      hash = Fold(hash, static_cast<unsigned char>(length >> (8 * k)));
    }
    for (std::size_t k = 0; k < length; ++k)
      hash = Fold(hash, static_cast<unsigned char>(chars[k]));
    return Fold(hash, chars == nullptr ? 1 : 0);
  }

  // Whether the call on this text is to be answered wrongly.
  bool See(const char* chars, std::size_t length) {
    const uint64_t text = TextHash(chars, length);
    if (!wrong && seen.insert(text).second) {
      for (int k = 0; k < 64; k += 8) hash = Fold(hash, static_cast<unsigned char>(text >> k));
      if (++distinct == limit) wrong = text;
    }
    return wrong == text;
  }
};

TRecorder recorder;

int32_t Recording(const char* chars, std::size_t length) {
  int32_t value;
  const bool valid = TryReferenceStrToInt32(chars, length, value);
  if (recorder.See(chars, length)) return valid ? value ^ 1 : 0;
  if (!valid) RaiseInvalidInteger(chars, length);
  return value;
}

struct TRecord {
  bool passed = false;
  std::string exception;
  uint64_t distinct = 0;
  uint64_t hash = 0;
  std::vector<std::string> messages;
  uint32_t randomState = 0;
  bool operator==(const TRecord&) const = default;
};

std::ostream& operator<<(std::ostream& out, const TRecord& r) {
  out << (r.passed ? "passed" : "failed") << " " << r.exception << ", " << r.distinct
      << " texts, hash " << r.hash << ", state " << r.randomState;
  for (const auto& message : r.messages) out << ", \"" << message << "\"";
  return out;
}

class TextsInOrder : public ::testing::TestWithParam<int> {
 protected:
  static void SetUpTestSuite() {
    BuildValidTestSets();
    BuildInvalidTestSets();
  }
  void TearDown() override { StrToInt32Function = nullptr; }

  template <typename TRun>
  TRecord Record(uint64_t limit, TRun run) {
    recorder = TRecorder();
    recorder.limit = limit;
    form.shown.clear();
    StrToInt32Function = Recording;
    RandomState = 0x13579BDF;
    TRecord record;
    try {
      record.passed = run();
    } catch (const Exception& e) {
      record.exception = std::string(e.ClassName()) + ": " + e.Message();
    }
    record.distinct = recorder.distinct;
    record.hash = recorder.hash;
    for (const auto& shown : form.shown) record.messages.push_back(shown.message);
    record.randomState = RandomState;
    return record;
  }

  TFakeEngineForm form;
  TFakeEngineFormScope scope{form};
};

// Whole tests up to 100000 texts; the long ones up to a wrong answer there (test 43's texts
// are long, so fewer of them).
uint64_t LimitFor(int test) {
  return test == 43 ? 3000 : 100000;
}

TEST_P(TextsInOrder, AsTheSequentialDriver) {
  const int test = GetParam();
  const TRecord old = Record(LimitFor(test), [test] { return sequential::RunTest(test); });
  const TRecord engine =
      Record(LimitFor(test), [test] { return RunOnCurrentCandidate({&NumberedTest(test)}); });
  EXPECT_EQ(engine, old);
  EXPECT_GT(engine.distinct, 0u);
  // A test that met the wrong answer failed on it.
  EXPECT_EQ(engine.passed, engine.distinct < LimitFor(test)) << engine;
}

INSTANTIATE_TEST_SUITE_P(All43, TextsInOrder, ::testing::Range(1, 44));

}  // namespace
