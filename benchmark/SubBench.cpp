/*
 * Times a conversion function over three data sets and turns the best of several runs into a
 * scaled figure. RunSubBenchmark does the work: it scrubs the branch predictor, fills one tick
 * count per run through the plain or the shuffled pass loop, and scales the smallest. Clock
 * readings go through PerformanceCounter, which can be replaced. ReadTimerFrequency has to succeed
 * before any figure is computed, because ScaledSeconds divides by TimerFrequency, which starts at
 * 0. SubBench1 to SubBench3 share RunTicks, so each overwrites the ticks of the one before.
 */
#include "benchmark/SubBench.h"

#include <time.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "benchmark/PredictorScrub.h"
#include "candidates/SysUtils.h"
#include "data/BenchmarkData.h"
#include "registry/EngineForm.h"
#include "registry/FunctionRegistry.h"

namespace {

constexpr int64_t kNanosecondsPerSecond = 1000000000;

class TMonotonicCounter : public TPerformanceCounter {
 public:
  bool QueryPerformanceFrequency(int64_t& frequency) override {
    frequency = kNanosecondsPerSecond;
    return true;
  }
  bool QueryPerformanceCounter(int64_t& count) override {
    timespec now;
    if (clock_gettime(CLOCK_MONOTONIC, &now) != 0) return false;
    count = static_cast<int64_t>(now.tv_sec) * kNanosecondsPerSecond + now.tv_nsec;
    return true;
  }
};

double SubBenchOfCurrentCandidate(int index) {
  const std::vector<TTextRef> texts =
      TextsOf(*SubBenchmarks[static_cast<std::size_t>(index)].Strings);
  // No stop flag is passed, so the outcome always holds a value and can be read below without a
  // test.
  const std::optional<TSubBenchOutcome> outcome =
      RunSubBenchmark(index, StrToInt32Function, texts, RunTicks);
  EngineForm->SetResultEditText(std::to_string(outcome->LastValue));
  return outcome->Figure;
}

}  // namespace

TPerformanceCounter& SystemPerformanceCounter() {
  // Built on first use, so the initializer of PerformanceCounter below gets a finished object.
  static TMonotonicCounter counter;
  return counter;
}

TPerformanceCounter* PerformanceCounter = &SystemPerformanceCounter();

int64_t TimerFrequency = 0;
std::array<int64_t, RunCount> RunTicks{};

// The table holds only the addresses of the sets, so it does not matter whether their strings have
// been constructed before it.
const std::array<TSubBenchmark, SubBenchmarkCount> SubBenchmarks = {{
    {&BenchmarkStrings1, SubBench1Repetitions, SubBench1Scale},
    {&BenchmarkStrings2, SubBench2Repetitions, SubBench2Scale},
    {&BenchmarkStrings3, SubBench3Repetitions, SubBench3Scale},
}};

void ReadTimerFrequency() {
  // A frequency of zero or less would make every figure meaningless; it counts as a failure.
  if (!PerformanceCounter->QueryPerformanceFrequency(TimerFrequency) || TimerFrequency <= 0) {
    throw Exception("QueryPerformanceFrequency failed");
  }
}

int64_t ReadPerformanceCounter() {
  int64_t count;
  if (!PerformanceCounter->QueryPerformanceCounter(count)) {
    throw Exception("QueryPerformanceCounter failed");
  }
  return count;
}

namespace {

// The ticks from t0 to t1: their signed 64-bit difference, wrapping like the hardware counter.
int64_t ElapsedTicks(int64_t t0, int64_t t1) {
  // The subtraction is done unsigned because signed overflow is undefined. A count that passes
  // from the largest int64_t to the smallest still gives 1.
  const int64_t duration =
      static_cast<int64_t>(static_cast<uint64_t>(t1) - static_cast<uint64_t>(t0));
  if (duration < 0) throw Exception("Tick counter wrapped around");
  return duration;
}

}  // namespace

// Out of line, so that every timed loop of the program is this one piece of code.
[[gnu::noinline]] int64_t TimePasses(TStrToInt32Function candidate, std::span<const TTextRef> texts,
                                     int passes, int32_t& last) {
  // The bounds are fetched before the first clock reading, which keeps that work out of the
  // measured time.
  const TTextRef* const first = texts.data();
  const TTextRef* const end = first + texts.size();
  // Every result is stored, so the calls can be neither dropped nor merged.
  volatile int32_t result = 0;
  const int64_t t0 = ReadPerformanceCounter();
  for (int pass = 0; pass < passes; ++pass) {
    for (const TTextRef* text = first; text != end; ++text) {
      result = candidate(text->Chars, text->Length);
    }
  }
  const int64_t t1 = ReadPerformanceCounter();
  last = result;
  return ElapsedTicks(t0, t1);
}

namespace {

// Calls per timed stretch of the shuffled passes.
constexpr std::size_t kStretchCalls = 4096;
// Must not be zero: the xorshift steps would then yield zero for ever and every draw would be the
// same.
constexpr uint64_t kShuffleSeed = 0x9E3779B97F4A7C15;

// The calls of one timed stretch, over the texts `order` points to.
[[gnu::noinline]] int64_t TimeOrderedCalls(TStrToInt32Function candidate,
                                           const TTextRef* const* first, const TTextRef* const* end,
                                           int32_t& last) {
  volatile int32_t result = 0;
  const int64_t t0 = ReadPerformanceCounter();
  for (const TTextRef* const* text = first; text != end; ++text) {
    result = candidate((*text)->Chars, (*text)->Length);
  }
  const int64_t t1 = ReadPerformanceCounter();
  last = result;
  return ElapsedTicks(t0, t1);
}

}  // namespace

// A stretch is a whole number of passes, at least one: 100 texts give 40 passes, or 4000 calls,
// and a set of more than 4096 texts gives one pass. The inner maximum keeps an empty set from
// dividing by zero.
TPassShuffle::TPassShuffle(std::span<const TTextRef> texts)
    : texts_(texts),
      stretchPasses_(static_cast<int>(
          std::max<std::size_t>(1, kStretchCalls / std::max<std::size_t>(1, texts.size())))),
      state_(kShuffleSeed) {
  // Room for the largest batch DrawOrders is asked for, so later batches reuse the same storage.
  order_.reserve(texts.size() * static_cast<std::size_t>(stretchPasses_));
}

void TPassShuffle::DrawOrders(int passes) {
  order_.clear();
  for (int pass = 0; pass < passes; ++pass) {
    // Each pass shuffles only its own section, starting here, so every text still occurs exactly
    // once per pass.
    const std::size_t begin = order_.size();
    for (const TTextRef& text : texts_) order_.push_back(&text);
    // Fisher-Yates with xorshift64*: fast, and the same orders on every run.
    for (std::size_t i = texts_.size(); i > 1; --i) {
      state_ ^= state_ >> 12;
      state_ ^= state_ << 25;
      state_ ^= state_ >> 27;
      const uint64_t draw = (state_ * 0x2545F4914F6CDD1DULL) >> 32;
      // The draw is below 2^32, so multiplying by i and dropping 32 bits gives an index from 0 to
      // i - 1 without a division: i = 10 and a draw of 2^31 give 5.
      std::swap(order_[begin + i - 1], order_[begin + (draw * i >> 32)]);
    }
  }
}

int64_t TPassShuffle::TimePasses(TStrToInt32Function candidate, int passes, int32_t& last) {
  int64_t ticks = 0;
  for (int done = 0; done < passes; done += stretchPasses_) {
    // The last batch may be shorter: with 40 passes per stretch, 750 passes make 18 full stretches
    // and one of 30.
    DrawOrders(std::min(stretchPasses_, passes - done));
    ticks += TimeOrderedCalls(candidate, order_.data(), order_.data() + order_.size(), last);
  }
  return ticks;
}

double ScaledSeconds(int64_t ticks, double scale) {
  // A double holds only 53 bits exactly, so the division is done in the wider type and rounded
  // afterwards. At 1000000000 ticks per second, 250000000 ticks are 0.25 seconds, or 250 with a
  // scale of 1000.
  const double seconds = static_cast<double>(static_cast<long double>(ticks) / TimerFrequency);
  return seconds * scale;
}

std::vector<TTextRef> TextsOf(const std::vector<AnsiString>& strings) {
  std::vector<TTextRef> texts;
  texts.reserve(strings.size());
  // Only pointer and length are taken, so the strings must outlive the result and stay unmodified.
  // A text without storage yields a null pointer with length 0.
  for (const AnsiString& text : strings) texts.push_back({text.data(), text.length()});
  return texts;
}

std::optional<TSubBenchOutcome> RunSubBenchmark(int index, TStrToInt32Function candidate,
                                                std::span<const TTextRef> texts,
                                                std::array<int64_t, RunCount>& ticks,
                                                const std::atomic<bool>* stop, bool shuffled) {
  const TSubBenchmark& subBench = SubBenchmarks[static_cast<std::size_t>(index)];
  TSubBenchOutcome outcome;
  std::optional<TPassShuffle> shuffle;
  // One shuffle serves all the runs and its generator state carries on, so each run meets further
  // orders rather than the first ones again.
  if (shuffled) shuffle.emplace(texts);
  // Done once, ahead of the loop: later runs keep what the predictor learned in the earlier ones.
  ScrubBranchPredictor();
  for (int64_t& run : ticks) {
    // Tested only between runs, so a run under way is completed first. After a stop the remaining
    // elements of ticks keep their old values.
    if (stop != nullptr && stop->load()) return std::nullopt;
    run = shuffle ? shuffle->TimePasses(candidate, subBench.Repetitions, outcome.LastValue)
                  : TimePasses(candidate, texts, subBench.Repetitions, outcome.LastValue);
  }
  // Interruptions can only lengthen a run, so the shortest one is the least disturbed.
  const int64_t best = *std::min_element(ticks.begin(), ticks.end());
  outcome.Figure = static_cast<double>(
      static_cast<int64_t>(std::nearbyint(ScaledSeconds(best, subBench.Scale))));
  return outcome;
}

double SubBench1() {
  return SubBenchOfCurrentCandidate(0);
}
double SubBench2() {
  return SubBenchOfCurrentCandidate(1);
}
double SubBench3() {
  return SubBenchOfCurrentCandidate(2);
}
