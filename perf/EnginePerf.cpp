// The validation engine's throughput on its threads:
//
//   EngineHex/<name>/threads:<n>        a part of the hexadecimal exhaustion (test 31), cut into
//                                       chunks for n threads, against a bare loop over the
//                                       same texts on one thread
//   EngineCombinations/<name>/threads:<n>  the same for the three-character reference checks of
//                                       test 38, nearly all rejections
//   EngineFaster/<name>/threads:<n>     wall time of one Faster Validation through the front
//                                       ends' entry point
//   EngineTestTimes/<name>              each test of Faster Validation alone on one thread: its
//                                       seconds as counter t<number>
//
// Counters: per_conversion is wall time per text; speedup is the bare loop's time over the
// engine's; per_thread_vs_bare is speedup / n, 1 when every thread converts as fast as a bare
// loop on one.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "candidates/SysUtils.h"
#include "registry/FunctionRegistry.h"
#include "validation/EngineTest.h"
#include "validation/ValidationEngine.h"
#include "validation/ValidationRun.h"
#include "validation/ValidationTests.h"

namespace {

// 4096 high halves: 2^28 texts, 256 chunks, enough that the last round of chunks leaves few
// threads idle.
constexpr int kHexHighHalves = 4096;
constexpr uint64_t kHexTexts = uint64_t{kHexHighHalves} << 16;
constexpr uint64_t kCombinationTexts = 16 << 20;

const char* const kCandidates[] = {"StrToInt32_RTL_Pas_1_a", "StrToInt32_GAV_Pas_24_a",
                                   "StrToInt32_GAV_IA32_33_a", "StrToInt32_NEB_IA32_7_a"};

TStrToInt32Function FindCandidate(const std::string& name) {
  for (const TFunctionEntry& entry : RegisteredFunctions) {
    if (entry.Name == name) return entry.Func;
  }
  return nullptr;
}

using TSeconds = std::chrono::duration<double>;

template <typename TLoop>
double SecondsOf(TLoop loop) {
  const auto start = std::chrono::steady_clock::now();
  loop();
  return TSeconds(std::chrono::steady_clock::now() - start).count();
}

// Seconds per text of a bare loop on one thread over the first texts of the enumeration.
double BareHexSecondsPerText(TStrToInt32Function candidate) {
  constexpr int kHighHalves = 64;
  const THexQuadTable& quads = HexQuadTable();
  char text[] = "$00000000";
  return SecondsOf([&] {
           for (int i = 0; i < kHighHalves; ++i) {
             std::memcpy(text + 1, quads[static_cast<std::size_t>(i)].data(), 4);
             for (std::size_t j = 0; j < 65536; ++j) {
               std::memcpy(text + 5, quads[j].data(), 4);
               benchmark::DoNotOptimize(candidate(text, 9));
             }
           }
         }) /
         (kHighHalves * 65536.0);
}

// The same for the three-character texts, with the candidate's own throw and catch for every
// rejected text, as outside validation.
double BareCombinationSecondsPerText(TStrToInt32Function candidate) {
  constexpr uint64_t kTexts = 1 << 20;
  return SecondsOf([&] {
           char text[4] = {};
           for (uint64_t index = 0; index < kTexts; ++index) {
             uint64_t rest = index;
             for (int p = 0; p < 3; ++p, rest /= 255) text[p] = static_cast<char>(1 + rest % 255);
             try {
               benchmark::DoNotOptimize(candidate(text, 3));
             } catch (const EConvertError& e) {
               benchmark::DoNotOptimize(e.Message().size());
             }
           }
         }) /
         static_cast<double>(kTexts);
}

// Each iteration times the bare loop and the engine back to back, in turn first, so that a slow
// phase of the shared machine moves both; the speedup is the median of the iterations'. The
// iteration's time is the engine's.
void RunChunks(benchmark::State& state, const std::string& name, const TSequenceTest& test,
               uint64_t texts, double (*barePerText)(TStrToInt32Function)) {
  const TStrToInt32Function candidate = FindCandidate(name);
  if (candidate == nullptr) {
    state.SkipWithError("not registered");
    return;
  }
  const int threads = static_cast<int>(state.range(0));
  const TSequenceWindow window(test, 0, texts);
  const std::vector<TFunctionEntry> entries = {{name, candidate}};
  TRunRequest request;
  request.Entries = entries;
  request.Tests = {&window};
  request.Threads = threads;
  std::vector<double> speedups;
  bool bareFirst = true;
  for (auto _ : state) {
    double bare = 0;
    if (bareFirst) bare = barePerText(candidate) * static_cast<double>(texts);
    std::vector<TEntryResult> results;
    const double engine = SecondsOf([&] { results = RunValidation(request); });
    if (!bareFirst) bare = barePerText(candidate) * static_cast<double>(texts);
    if (results.size() != 1 || !results[0].Verdict.Passed) {
      state.SkipWithError("failed");
      return;
    }
    speedups.push_back(bare / engine);
    state.SetIterationTime(engine);
    bareFirst = !bareFirst;
  }
  std::nth_element(speedups.begin(), speedups.begin() + speedups.size() / 2, speedups.end());
  const double speedup = speedups[speedups.size() / 2];
  state.counters["per_conversion"] =
      benchmark::Counter(static_cast<double>(state.iterations() * texts),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["speedup"] = speedup;
  state.counters["per_thread_vs_bare"] = speedup / threads;
}

void EngineHex(benchmark::State& state, const std::string& name) {
  RunChunks(state, name, *NumberedTest(31).AsSequence(), kHexTexts, BareHexSecondsPerText);
}

void EngineCombinations(benchmark::State& state, const std::string& name) {
  RunChunks(state, name, *NumberedTest(38).AsSequence(), kCombinationTexts,
            BareCombinationSecondsPerText);
}

class TSilentListener : public TValidationListener {
 public:
  void ShowFailureReport(const std::string&, const std::string&) override {}
};

void EngineFaster(benchmark::State& state, const std::string& name) {
  const TStrToInt32Function candidate = FindCandidate(name);
  if (candidate == nullptr) {
    state.SkipWithError("not registered");
    return;
  }
  const std::vector<TFunctionEntry> entries = {{name, candidate}};
  TValidationSettings settings;
  settings.FasterValidation = true;
  settings.Jobs = static_cast<int>(state.range(0));
  TSilentListener listener;
  for (auto _ : state) {
    const std::vector<TValidationVerdict> verdicts = ValidateEntries(entries, settings, listener);
    if (verdicts.size() != 1 || !verdicts[0].Passed) {
      state.SkipWithError("failed");
      return;
    }
  }
}

void EngineTestTimes(benchmark::State& state, const std::string& name) {
  const TStrToInt32Function candidate = FindCandidate(name);
  if (candidate == nullptr) {
    state.SkipWithError("not registered");
    return;
  }
  std::vector<const TEngineTest*> tests = ChainWithStateTest();
  tests.insert(tests.end(), ExtendedEngineTests().begin(), ExtendedEngineTests().end());
  const std::vector<TFunctionEntry> entries = {{name, candidate}};
  for (auto _ : state) {
    for (const TEngineTest* test : tests) {
      TRunRequest request;
      request.Entries = entries;
      request.Tests = {test};
      std::vector<TEntryResult> results;
      state.counters["t" + std::to_string(test->Number())] =
          SecondsOf([&] { results = RunValidation(request); });
      if (results.size() != 1 || !results[0].Verdict.Passed) {
        state.SkipWithError("failed");
        return;
      }
    }
  }
}

// 1, 2 and every processor.
void ThreadCounts(benchmark::internal::Benchmark* benchmark) {
  benchmark->Arg(1)->Arg(2);
  if (AvailableProcessors() > 2) benchmark->Arg(AvailableProcessors());
  benchmark->ArgName("threads")->MeasureProcessCPUTime();
}

const bool registered = [] {
  for (const char* name : kCandidates) {
    benchmark::RegisterBenchmark((std::string("EngineHex/") + name).c_str(), EngineHex, name)
        ->Apply(ThreadCounts)
        ->Iterations(3)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((std::string("EngineCombinations/") + name).c_str(),
                                 EngineCombinations, name)
        ->Apply(ThreadCounts)
        ->Iterations(3)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((std::string("EngineFaster/") + name).c_str(), EngineFaster, name)
        ->Apply(ThreadCounts)
        ->UseRealTime()
        ->Iterations(1)
        ->Unit(benchmark::kSecond);
    benchmark::RegisterBenchmark((std::string("EngineTestTimes/") + name).c_str(), EngineTestTimes,
                                 name)
        ->Iterations(1)
        ->UseRealTime()
        ->Unit(benchmark::kSecond);
  }
  return true;
}();

}  // namespace
