// strtoint32-perf, what the checked call costs:
//
//   CheckedBatch/<name>  65536 texts "$" + 8 hexadecimal digits (test 31's), in batches of the
//                        validation's size, through the checked call and through the bare loop
//                        (CallCandidateBare: the same texts in the same order, nothing checked):
//                        bare_ns and checked_ns per call, ratio = checked_ns / bare_ns
//   Rejection/<name>     a batch of rejected texts through the checked call with thrown and with
//                        fast rejections, alternately: thrown_ns and fast_ns per rejection,
//                        ratio = thrown_ns / fast_ns
//
// Both sides of a ratio run back to back in every iteration, in turn first: the ns figures are
// the fastest runs of each, which on a shared machine show the cost best, the ratio theirs;
// median_ratio is the median of the iterations' own ratios.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "candidates/StrToInt32GAVUnit.h"
#include "candidates/StrToInt32NEBUnit.h"
#include "candidates/StrToInt32RTLUnit.h"
#include "validation/CandidateCall.h"
#include "validation/EngineTest.h"

namespace {

struct TMeasured {
  const char* Name;
  TStrToInt32Function Candidate;
};

// The reference and C++ candidates raise from inside their frames, the GAV IA32 and NEB IA32 7
// candidates by a tail jump, NEB IA32 4 from its assembler wrapper's frame.
const TMeasured kMeasured[] = {
    {"StrToInt32_RTL_Pas_1_a", ReferenceStrToInt32},
    {"StrToInt32_GAV_IA32_4_a", StrToInt32_GAV_IA32_4_a},
    {"StrToInt32_GAV_IA32_37_a", StrToInt32_GAV_IA32_37_a},
    {"StrToInt32_NEB_IA32_4_a", StrToInt32_NEB_IA32_4_a},
    {"StrToInt32_NEB_IA32_7_a", StrToInt32_NEB_IA32_7_a},
    {"StrToInt32_GAV_Pas_24_a", StrToInt32_GAV_Pas_24_a},
    {"StrToInt32_NEB_PAS_6_a", StrToInt32_NEB_PAS_6_a},
};

constexpr uint32_t kHexHighHalf = 0x89AB;
constexpr uint32_t kLowHalves = 65536;
constexpr std::size_t kRejectedTexts = 4096;

// Texts in storage of their own, and room for their results.
class TTexts {
 public:
  void Add(const std::string& text) { storage_.push_back(text); }
  void Seal() {
    refs_.clear();
    for (const std::string& text : storage_) refs_.push_back({text.c_str(), text.size()});
    results_.assign(refs_.size(), {});
  }
  std::size_t Size() const { return refs_.size(); }
  std::size_t Stored() const { return storage_.size(); }

  TBatchOutcome Checked(TStrToInt32Function candidate, bool fast) {
    return CallCandidate(candidate, refs_, results_.data(), {fast, 10});
  }

  // The texts [first, first + count) as validation calls a batch of them, and plainly.
  TBatchOutcome Checked(TStrToInt32Function candidate, std::size_t first, std::size_t count) {
    return CallCandidate(candidate, {refs_.data() + first, count}, results_.data() + first,
                         {true, 10});
  }
  void Bare(TStrToInt32Function candidate, std::size_t first, std::size_t count) {
    CallCandidateBare(candidate, {refs_.data() + first, count}, results_.data() + first);
    benchmark::DoNotOptimize(results_.data());
  }

 private:
  std::vector<std::string> storage_;
  std::vector<TTextRef> refs_;
  std::vector<TCallResult> results_;
};

// The texts of one high half.
TTexts HexTexts() {
  TTexts texts;
  char text[10];
  for (uint32_t low = 0; low < kLowHalves; ++low) {
    std::snprintf(text, sizeof text, "$%04X%04X", kHexHighHalf, low);
    texts.Add(text);
  }
  texts.Seal();
  return texts;
}

// Three-character texts as in test 38, those the reference rejects: most fail at the first or
// second character, some after a sign or a prefix.
TTexts RejectedTexts() {
  TTexts texts;
  int32_t value;
  for (int code = 0; texts.Stored() < kRejectedTexts; ++code) {
    const std::string text = {static_cast<char>(32 + code % 64),
                              static_cast<char>(36 + code / 64 % 30),
                              static_cast<char>(48 + code / 1920 % 50)};
    if (!TryReferenceStrToInt32(text.c_str(), text.size(), value)) texts.Add(text);
  }
  texts.Seal();
  return texts;
}

// Seconds taken by `run`.
template <typename TRun>
double Timed(TRun&& run) {
  const auto start = std::chrono::steady_clock::now();
  run();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void ExpectCompleted(benchmark::State& state, const TBatchOutcome& outcome) {
  if (outcome.End != TBatchEnd::Completed) state.SkipWithError("the batch did not complete");
}

// Each iteration times both sides back to back, in turn first; the ratio is the median of the
// iterations' ratios, which a slow phase of the machine moves little, the ns the fastest run's.
struct TPairedTimes {
  std::vector<double> Ratios;
  double FastestA = std::numeric_limits<double>::max();
  double FastestB = std::numeric_limits<double>::max();

  void Add(double a, double b) {
    Ratios.push_back(a / b);
    FastestA = std::min(FastestA, a);
    FastestB = std::min(FastestB, b);
  }
  double FastestRatio() const { return FastestA / FastestB; }
  double MedianRatio() {
    std::nth_element(Ratios.begin(), Ratios.begin() + Ratios.size() / 2, Ratios.end());
    return Ratios[Ratios.size() / 2];
  }
};

template <typename TRunA, typename TRunB>
void TimePaired(benchmark::State& state, TPairedTimes& times, TRunA&& runA, TRunB&& runB) {
  bool aFirst = true;
  for (auto _ : state) {
    double a = 0;
    double b = 0;
    if (aFirst) {
      a = Timed(runA);
      b = Timed(runB);
    } else {
      b = Timed(runB);
      a = Timed(runA);
    }
    times.Add(a, b);
    aFirst = !aFirst;
  }
}

void CheckedBatch(benchmark::State& state, TStrToInt32Function candidate) {
  TTexts texts = HexTexts();
  TPairedTimes times;
  TimePaired(
      state, times,
      [&] {
        for (std::size_t first = 0; first < texts.Size(); first += kBatchTexts) {
          ExpectCompleted(state, texts.Checked(candidate, first, kBatchTexts));
        }
      },
      [&] {
        for (std::size_t first = 0; first < texts.Size(); first += kBatchTexts) {
          texts.Bare(candidate, first, kBatchTexts);
        }
      });
  const auto calls = static_cast<double>(texts.Size());
  state.counters["checked_ns"] = times.FastestA / calls * 1e9;
  state.counters["bare_ns"] = times.FastestB / calls * 1e9;
  state.counters["ratio"] = times.FastestRatio();
  state.counters["median_ratio"] = times.MedianRatio();
}

void Rejection(benchmark::State& state, TStrToInt32Function candidate) {
  TTexts texts = RejectedTexts();
  TPairedTimes times;
  TimePaired(
      state, times, [&] { ExpectCompleted(state, texts.Checked(candidate, false)); },
      [&] { ExpectCompleted(state, texts.Checked(candidate, true)); });
  const double rejections = static_cast<double>(texts.Size());
  state.counters["thrown_ns"] = times.FastestA / rejections * 1e9;
  state.counters["fast_ns"] = times.FastestB / rejections * 1e9;
  state.counters["ratio"] = times.FastestRatio();
  state.counters["median_ratio"] = times.MedianRatio();
}

const bool registered = [] {
  for (const TMeasured& measured : kMeasured) {
    benchmark::RegisterBenchmark((std::string("CheckedBatch/") + measured.Name).c_str(),
                                 CheckedBatch, measured.Candidate);
    benchmark::RegisterBenchmark((std::string("Rejection/") + measured.Name).c_str(), Rejection,
                                 measured.Candidate);
  }
  return true;
}();

}  // namespace
