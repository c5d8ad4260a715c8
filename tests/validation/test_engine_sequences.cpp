// Every test, run by the engine on the calling thread, hands the candidate the same texts in the
// same order as the driver did before the engine, draws the same numbers, and fails on the same
// text with the same report.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "benchmark/BenchmarkData.h"
#include "candidates/StrToInt32RTLUnit.h"
#include "registry/FunctionRegistry.h"
#include "tests/validation/FakeEngineForm.h"
#include "tests/validation/SequentialDriver.h"
#include "validation/EngineTest.h"
#include "validation/ValidationSets.h"
#include "validation/ValidationTests.h"

namespace {

// Answers as the reference and folds every text it is handed into a hash, up to its limit: on
// the limit-th call it answers wrongly, and after that it only answers. One thread only.
struct TRecorder {
  uint64_t limit = 0;
  uint64_t calls = 0;
  uint64_t hash = 14695981039346656037u;

  void Fold(const char* chars, std::size_t length) {
    const auto fold = [this](unsigned char byte) { hash = (hash ^ byte) * 1099511628211u; };
    for (std::size_t k = 0; k < sizeof length; ++k)
      fold(static_cast<unsigned char>(length >> (8 * k)));
    for (std::size_t k = 0; k < length; ++k) fold(static_cast<unsigned char>(chars[k]));
    fold(chars == nullptr ? 1 : 0);
  }
};

TRecorder recorder;

int32_t Recording(const char* chars, std::size_t length) {
  int32_t value;
  const bool valid = TryReferenceStrToInt32(chars, length, value);
  if (recorder.calls < recorder.limit) {
    recorder.Fold(chars, length);
    if (++recorder.calls == recorder.limit) return valid ? value ^ 1 : 0;
  }
  if (!valid) RaiseInvalidInteger(chars, length);
  return value;
}

struct TRecord {
  bool passed = false;
  std::string exception;
  uint64_t calls = 0;
  uint64_t hash = 0;
  std::vector<std::string> messages;
  uint32_t randomState = 0;
  bool operator==(const TRecord&) const = default;
};

std::ostream& operator<<(std::ostream& out, const TRecord& r) {
  out << (r.passed ? "passed" : "failed") << " " << r.exception << ", " << r.calls
      << " calls, hash " << r.hash << ", state " << r.randomState;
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
    recorder = TRecorder{limit};
    form.shown.clear();
    StrToInt32Function = Recording;
    RandomState = 0x13579BDF;
    TRecord record;
    try {
      record.passed = run();
    } catch (const Exception& e) {
      record.exception = std::string(e.ClassName()) + ": " + e.Message();
    }
    record.calls = recorder.calls;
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
  EXPECT_GT(engine.calls, 0u);
  // A test that met the wrong answer failed on it.
  EXPECT_EQ(engine.passed, engine.calls < LimitFor(test)) << engine;
}

INSTANTIATE_TEST_SUITE_P(All43, TextsInOrder, ::testing::Range(1, 44));

}  // namespace
