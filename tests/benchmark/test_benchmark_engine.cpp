#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "benchmark/BenchmarkCheck.h"
#include "benchmark/BenchmarkEngine.h"
#include "candidates/StrToInt32RTLUnit.h"
#include "data/BenchmarkData.h"

#ifdef S32_HOSTILE_CANDIDATES
#include "tests/callpath/HostileCandidates.h"
#endif

namespace {

// Simulated time: every call of a costed candidate adds its cost, every counter read one tick,
// each scaled by the machine's speed at that read. Real time plays no part, so every figure is
// known in advance.
int64_t pendingWork = 0;

// A read moves the clock on by the work gathered since the previous read plus one tick, then
// clears that work. A timed stretch between two reads therefore lasts its calls' cost plus 1,
// times the speed factor: 213 calls at 100 ticks take 21301 ticks, or 42602 at factor 2.
class TSimulatedCounter : public TPerformanceCounter {
 public:
  bool QueryPerformanceFrequency(int64_t& value) override {
    value = kFrequency;
    return true;
  }
  bool QueryPerformanceCounter(int64_t& count) override {
    // The factor is looked up before reads is incremented, so the first read has number 0.
    const double speed = slowdown ? slowdown(reads) : 1.0;
    now += static_cast<int64_t>(std::llround(static_cast<double>(pendingWork + 1) * speed));
    pendingWork = 0;
    // Only the very first read of this counter object is shifted back. When a test runs the engine
    // twice, the second run gets no extra 300 seconds, so its noise verdict is that of a short
    // run.
    count = reads++ == 0 ? now - runBeganEarlierBy : now;
    return true;
  }

  static constexpr int64_t kFrequency = 1000000000;
  // How much slower than at its best the machine is at the n-th read.
  std::function<double(int64_t)> slowdown;
  // The first read, the start of a run, lies this much further back: the runs here take little
  // real time, but the noise verdict judges only runs of minutes.
  int64_t runBeganEarlierBy = 300 * kFrequency;
  // Counts the reads so far; a slowdown function uses it to tell which round the engine is in.
  int64_t reads = 0;
  int64_t now = 0;
};

// Converts as the reference does, at a cost of Cost ticks per call.
template <int Cost>
int32_t Costed(const char* chars, std::size_t length) {
  pendingWork += Cost;
  return ReferenceStrToInt32(chars, length);
}

// Off by one for a single string: "-$1" gives -1 + 1 = 0. That string stands at index 97 of the
// first set, so the check must get through 97 correct answers before it finds the error.
int32_t WrongOnNegativeHex(const char* chars, std::size_t length) {
  const int32_t value = ReferenceStrToInt32(chars, length);
  return std::string_view(chars, length) == "-$1" ? value + 1 : value;
}

int32_t RejectingBlanks(const char* chars, std::size_t length) {
  // The length is tested first, so an empty string is passed on without reading its first
  // character.
  if (length > 0 && chars[0] == ' ') RaiseInvalidInteger(chars, length);
  return ReferenceStrToInt32(chars, length);
}

// Maps one page without any access rights on the first call and keeps it for the life of the
// process. Reading from it raises SIGSEGV, and volatile makes the compiler really carry out the
// read although the value has no use.
const volatile char* ForbiddenPage() {
  static void* const page = mmap(nullptr, static_cast<std::size_t>(sysconf(_SC_PAGESIZE)),
                                 PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return static_cast<const volatile char*>(page);
}

int32_t Faulting(const char*, std::size_t) {
  return *ForbiddenPage();
}

// Wrong for nearly every string, starting with "0" at index 0, so it can only be timed with the
// check before timing switched off.
int32_t Constant(const char*, std::size_t) {
  return 5;
}

int32_t NeverReturning(const char*, std::size_t) {
  // The loop reads a volatile variable on each turn. Without that the compiler could assume that a
  // loop with no side effects ends, and remove it.
  for (volatile bool forever = true; forever;) {
  }
  return 0;
}

// Correct for the check (one call per string of the three sets), then as cheap as a call can be,
// so that the specified mode's full runs take little real time.
int callsBeforeTiming = 0;
// The check uses the count up, so callsBeforeTiming must be set again before each run, and only
// one entry of a run can use this candidate: a second would get 0 for all its strings. It adds no
// simulated work.
int32_t CorrectOnlyForTheCheck(const char* chars, std::size_t length) {
  if (callsBeforeTiming == 0) return 0;
  --callsBeforeTiming;
  return ReferenceStrToInt32(chars, length);
}
constexpr int kCheckedStrings = 213 + RandomStringCount2 + RandomStringCount3;

class TRecordingListener : public TBenchmarkListener {
 public:
  void RunStarting(int processor) override { processors.push_back(processor); }
  void EntryBenchmarked(std::size_t index, const TBenchmarkResult& result) override {
    told.push_back(index);
    lines.push_back(result.Line);
    if (onEntry) onEntry(index);
  }
  void Progress(const TBenchmarkProgress& progress) override {
    ++progressCalls;
    if (onProgress) onProgress(progress);
  }
  void EntryStarting(std::size_t index, TBenchmarkPhase phase) override {
    if (phase == TBenchmarkPhase::Timing) visited.push_back(index);
    if (onVisit) onVisit();
  }

  std::vector<int> processors;
  std::vector<std::size_t> visited;
  std::vector<std::size_t> told;
  std::vector<std::string> lines;
  int progressCalls = 0;
  std::function<void(std::size_t)> onEntry;
  std::function<void(const TBenchmarkProgress&)> onProgress;
  std::function<void()> onVisit;
};

// A schedule small enough for tests: one pass per slice, warm-up judged first after four slices
// and capped at eight.
TPreciseSchedule SmallSchedule() {
  TPreciseSchedule schedule;
  schedule.SlicePasses = {1, 1, 1};
  schedule.FirstWarmCheck = {4, 4, 4};
  schedule.MaxWarmPasses = {8, 8, 8};
  schedule.TimedSlices = 2;
  schedule.Rounds = 6;
  schedule.Blocks = 3;
  schedule.CalibrationEvery = 2;
  return schedule;
}

// The figure of one slice of `passes` passes at `cost` ticks per call, slowed down by `speed`,
// in the unit of sub-benchmark k.
double ExpectedFigure(int k, int cost, int passes, double speed = 1.0) {
  const TSubBenchmark& sub = SubBenchmarks[static_cast<std::size_t>(k)];
  // The added 1 is the tick of the read that ends the slice, and the rounding matches that of the
  // simulated counter. The first set at cost 100 and one pass gives 100 * 213 + 1 = 21301 ticks.
  const double ticks =
      std::llround((static_cast<double>(cost) * passes * sub.Strings->size() + 1) * speed);
  // Dividing by passes and multiplying by Repetitions scales the short slice up to the full number
  // of passes, the unit of the specified mode.
  return ticks / TSimulatedCounter::kFrequency * sub.Scale * sub.Repetitions / passes;
}

class BenchmarkEngine : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    BuildBenchmarkStrings1();
    BuildBenchmarkStrings2();
    BuildBenchmarkStrings3();
  }
  void SetUp() override {
    PerformanceCounter = &counter;
    // pendingWork is a global and may still hold work that an earlier test never read off, which
    // would lengthen this test's first reading.
    pendingWork = 0;
    precise.Mode = TBenchmarkMode::Precise;
    precise.Schedule = SmallSchedule();
  }
  // The counter is a member of the fixture and dies with it, so the global pointer must not go on
  // pointing to it.
  void TearDown() override { PerformanceCounter = &SystemPerformanceCounter(); }

  TBenchmarkRunResult Run(const std::vector<TFunctionEntry>& entries,
                          const TBenchmarkSettings& settings,
                          const std::atomic<bool>* stop = nullptr) {
    return BenchmarkEntries(entries, settings, listener, stop);
  }

  TSimulatedCounter counter;
  TRecordingListener listener;
  TBenchmarkSettings precise;
};

TEST_F(BenchmarkEngine, PreciseFiguresAreInTheSpecifiedUnitWithOneDecimal) {
  const TBenchmarkRunResult run = Run({{"StrToInt32_X_Pas_1_a", Costed<100>}}, precise);
  ASSERT_EQ(run.Results.size(), 1u);
  const TBenchmarkResult& result = run.Results[0];
  ASSERT_TRUE(result.Benchmarked) << result.FailureReason;
  double total = 0;
  for (int k = 0; k < SubBenchmarkCount; ++k) {
    const double expected = ExpectedFigure(k, 100, 1);
    EXPECT_NEAR(result.Figures[static_cast<std::size_t>(k)].Value, expected, 1e-9 * expected);
    // Every visit took the same time: nothing is uncertain.
    EXPECT_NEAR(result.Figures[static_cast<std::size_t>(k)].Uncertainty, 0, 1e-9);
    total += expected;
  }
  EXPECT_NEAR(result.Figures[3].Value, total, 1e-9 * total);
  EXPECT_EQ(result.LastValues, (std::array<int32_t, 3>{-21284, -288022, 363815}));
  char expectedLine[160];
  std::snprintf(expectedLine, sizeof expectedLine,
                "StrToInt32_X_Pas_1_a\t%c\t%.1f+-0.0\t%.1f+-0.0\t%.1f+-0.0\t+-0.0\t%.1f",
                PlacementDigit(Costed<100>), ExpectedFigure(0, 100, 1), ExpectedFigure(1, 100, 1),
                ExpectedFigure(2, 100, 1), total);
  EXPECT_EQ(result.Line, expectedLine);
  EXPECT_EQ(run.Noise.Level, TNoiseLevel::Quiet);
  EXPECT_EQ(run.Noise.Text,
            "Machine noise 0.0 %: quiet, the spread colours are meaningful; another run may find "
            "the whole machine faster or slower beyond the intervals, the relative figures cancel "
            "that");
}

TEST_F(BenchmarkEngine, SpecifiedModeKeepsItsFiguresAndThePreciseOnesAgreeWithThem) {
  const std::vector<TFunctionEntry> entries = {{"StrToInt32_X_Pas_1_a", Costed<3>}};
  const TBenchmarkRunResult specified = Run(entries, TBenchmarkSettings{});
  ASSERT_TRUE(specified.Results[0].Benchmarked) << specified.Results[0].FailureReason;
  // A run is all passes of a set at 3 ticks per call and one tick for the read.
  std::array<double, 3> figures{};
  for (std::size_t k = 0; k < 3; ++k) {
    const TSubBenchmark& sub = SubBenchmarks[k];
    const double ticks = 3.0 * sub.Repetitions * static_cast<double>(sub.Strings->size()) + 1;
    // The specified mode reports whole numbers, so the expected figures are rounded before they
    // are formatted.
    figures[k] = std::nearbyint(ticks / TSimulatedCounter::kFrequency * sub.Scale);
  }
  EXPECT_EQ(specified.Results[0].Line,
            FormatBenchmarkLine("StrToInt32_X_Pas_1_a", PlacementDigit(Costed<3>), figures[0],
                                figures[1], figures[2]));
  EXPECT_EQ(specified.Results[0].LastValues, (std::array<int32_t, 3>{-21284, -288022, 363815}));
  EXPECT_EQ(specified.Processor, -1);
  // Longer slices make the one tick per read negligible. One pass of the first set at 3 ticks is
  // 639 ticks, where the extra tick adds 0.16 %; 280 passes are 178920 ticks.
  precise.Schedule.SlicePasses = {280, 10, 6};
  // Three is the fewest rounds that three blocks allow.
  precise.Schedule.Rounds = 3;
  const TBenchmarkRunResult sliced = Run(entries, precise);
  ASSERT_TRUE(sliced.Results[0].Benchmarked);
  // Index 3 is the total. Three figures rounded by up to 0.5 each can put it off by 1.5, hence the
  // tolerance.
  for (std::size_t k = 0; k < 4; ++k) {
    // The specified figure is rounded to a whole number; the sliced one differs by that only.
    EXPECT_NEAR(specified.Results[0].Figures[k].Value, sliced.Results[0].Figures[k].Value, 1.5)
        << k;
  }
}

// The second entry is correct and must still be benchmarked, which shows that the failure did not
// end the run. The reasons name the first string that went wrong, so they depend on the order of
// the strings in the first set.
TEST_F(BenchmarkEngine, ACandidateThatFailsItsCheckGetsTheFailureLineAndTheRunGoesOn) {
  const struct {
    TStrToInt32Function candidate;
    const char* reason;
  } cases[] = {
      {WrongOnNegativeHex, "returned 0 for SubBench1 string 97 '-$1', expected -1"},
      {RejectingBlanks, "rejected SubBench1 string 165 ' 0'"},
      {Faulting, "External exception SIGSEGV (Segmentation fault) on SubBench1 string 0 '0'"},
  };
  for (const TBenchmarkMode mode : {TBenchmarkMode::Specified, TBenchmarkMode::Precise}) {
    for (const auto& c : cases) {
      TBenchmarkSettings settings = precise;
      settings.Mode = mode;
      settings.Schedule.SlicePasses = {1, 1, 1};
      // Set anew for each case, because the second entry's check has used up the count of the run
      // before.
      callsBeforeTiming = kCheckedStrings;
      const TBenchmarkRunResult run = Run(
          {{"StrToInt32_X_Pas_1_a", c.candidate}, {"StrToInt32_Y_Pas_2_a", CorrectOnlyForTheCheck}},
          settings);
      ASSERT_EQ(run.Results.size(), 2u);
      EXPECT_FALSE(run.Results[0].Benchmarked);
      EXPECT_EQ(run.Results[0].Line, "StrToInt32_X_Pas_1_a\tFailed\t9999\t9999\t9999\t9999");
      EXPECT_EQ(run.Results[0].FailureReason, c.reason);
      EXPECT_TRUE(run.Results[1].Benchmarked) << run.Results[1].FailureReason;
    }
  }
}

#ifdef S32_HOSTILE_CANDIDATES
TEST_F(BenchmarkEngine, ACandidateThatBreaksTheCallingConventionIsNeverTimed) {
  const struct {
    TStrToInt32Function candidate;
    const char* reason;
  } cases[] = {
      // First, while no timed loop has set the watchdog a longer limit.
      {NeverReturns, "did not return within 0.2 s on SubBench1 string 0 '0'"},
      {ChangesR14, "r14 not preserved on SubBench1 string 0 '0'"},
      {LeavesDirectionFlagSet, "direction flag set on SubBench1 string 0 '0'"},
  };
  for (const TBenchmarkMode mode : {TBenchmarkMode::Specified, TBenchmarkMode::Precise}) {
    for (const auto& c : cases) {
      TBenchmarkSettings settings = precise;
      settings.Mode = mode;
      // This limit covers the calls of the check and is the 0.2 s in the first reason; the next
      // one covers the timed loops.
      settings.CheckCalls.TimeoutSeconds = 0.2;
      settings.TimedLoopLimitSeconds = 2;
      callsBeforeTiming = kCheckedStrings;
      const TBenchmarkRunResult run = Run(
          {{"StrToInt32_X_Pas_1_a", c.candidate}, {"StrToInt32_Y_Pas_2_a", CorrectOnlyForTheCheck}},
          settings);
      ASSERT_EQ(run.Results.size(), 2u);
      EXPECT_EQ(run.Results[0].Line, "StrToInt32_X_Pas_1_a\tFailed\t9999\t9999\t9999\t9999");
      EXPECT_EQ(run.Results[0].FailureReason, c.reason);
      EXPECT_TRUE(run.Results[1].Benchmarked) << run.Results[1].FailureReason;
    }
  }
}
#endif

TEST_F(BenchmarkEngine, AFaultOrAHangInsideTheTimedLoopFailsOnlyThatEntry) {
  const char* const fault = "EExternal: External exception SIGSEGV (Segmentation fault)";
  // After a hang the next entry faults, so that the run shows it went on without giving a
  // correct entry's standard runs (much longer on a loaded or instrumented build) the short limit.
  const struct {
    TStrToInt32Function candidate;
    const char* reason;
    double limitSeconds;
    TStrToInt32Function next;
    const char* nextReason;
  } cases[] = {
      {Faulting, fault, 60, Constant, ""},
      {NeverReturning, "ETimedOut: did not return within 0.2 s", 0.2, Faulting, fault},
  };
  for (const TBenchmarkMode mode : {TBenchmarkMode::Specified, TBenchmarkMode::Precise}) {
    for (const auto& c : cases) {
      TBenchmarkSettings settings = precise;
      settings.Mode = mode;
      settings.CheckBeforeTiming = false;
      settings.TimedLoopLimitSeconds = c.limitSeconds;
      const TBenchmarkRunResult run =
          Run({{"StrToInt32_X_Pas_1_a", c.candidate}, {"StrToInt32_Y_Pas_2_a", c.next}}, settings);
      ASSERT_EQ(run.Results.size(), 2u);
      EXPECT_EQ(run.Results[0].Line, "StrToInt32_X_Pas_1_a\tFailed\t9999\t9999\t9999\t9999");
      EXPECT_EQ(run.Results[0].FailureReason, c.reason);
      EXPECT_EQ(run.Results[1].Benchmarked, c.next == Constant);
      EXPECT_EQ(run.Results[1].FailureReason, c.nextReason);
    }
  }
}

TEST_F(BenchmarkEngine, RelativeFiguresArePercentOfTheReferenceMeasuredAlongside) {
  precise.Relative = true;
  // The reference is not among the entries: it is measured for the ratios and not reported.
  const TBenchmarkRunResult run =
      Run({{"StrToInt32_X_Pas_1_a", Costed<50>}, {"StrToInt32_Y_Pas_2_a", Costed<200>}}, precise);
  ASSERT_EQ(run.Results.size(), 2u);
  const TBenchmarkResult& fast = run.Results[0];
  ASSERT_TRUE(fast.Relative.has_value());
  // The reference itself adds no simulated work, only the tick of each read.
  for (std::size_t k = 0; k < 3; ++k) {
    // For the first set the entry takes 50 * 213 + 1 = 10651 ticks and the reference 1, so the
    // expected value is 1065100 %.
    const double expected = 100 * ExpectedFigure(static_cast<int>(k), 50, 1) /
                            ExpectedFigure(static_cast<int>(k), 0, 1);
    EXPECT_NEAR((*fast.Relative)[k].Value, expected, 1e-9 * expected) << k;
  }
  // Dividing one relative figure by the other cancels the reference and leaves the ratio of the
  // two tick counts, 42601 / 10651.
  EXPECT_NEAR((*run.Results[1].Relative)[0].Value / (*fast.Relative)[0].Value,
              (200.0 * 213 + 1) / (50.0 * 213 + 1), 1e-9);
  EXPECT_TRUE(fast.RelativeLine.starts_with("StrToInt32_X_Pas_1_a\t"));
  EXPECT_NE(fast.RelativeLine, fast.Line);
}

// A candidate that the processor learns: each pass of its current visit costs less than the one
// before, down to LearnedCost after LearnedAfter passes (or never, when that is 0). A visit begins
// when another set comes, so every visit starts from scratch as on a real processor.
int learnPasses = 0;
int learnedAfter = 0;
const std::vector<AnsiString>* learnSet = nullptr;
constexpr int kLearnedCost = 10;
// The engine hands copies of the sets, so a pass is told by its texts: a set's first string right
// after its last one (or after another set's).
std::string previousText;
int32_t Learning(const char* chars, std::size_t length) {
  const std::string text(chars, length);
  const TSubBenchmark* sub = nullptr;
  for (const TSubBenchmark& candidate : SubBenchmarks) {
    const std::vector<AnsiString>& set = *candidate.Strings;
    const bool afterItsEnd = previousText == set.back().str() || candidate.Strings != learnSet;
    if (text == set.front().str() && afterItsEnd) sub = &candidate;
  }
  previousText = text;
  if (sub != nullptr) {
    if (sub->Strings != learnSet) learnPasses = 0;
    learnSet = sub->Strings;
    ++learnPasses;
  }
  const bool learned = learnedAfter > 0 && learnPasses > learnedAfter;
  pendingWork += learned ? kLearnedCost : kLearnedCost + 1000 / (learnPasses + 1);
  return ReferenceStrToInt32(chars, length);
}

TEST_F(BenchmarkEngine, APreciseVisitIsWarmedUntilItsPassTimeHasStoppedFalling) {
  precise.Schedule.FirstWarmCheck = {8, 8, 8};
  precise.Schedule.MaxWarmPasses = {200, 200, 200};
  precise.Schedule.Rounds = 3;
  precise.CheckBeforeTiming = false;
  // Learned after 20 passes: warm by the check after 64 slices, timed at the learned cost.
  learnedAfter = 20;
  TBenchmarkRunResult run = Run({{"StrToInt32_X_Pas_1_a", Learning}}, precise);
  ASSERT_TRUE(run.Results[0].Benchmarked) << run.Results[0].FailureReason;
  for (int k = 0; k < 3; ++k) {
    EXPECT_NEAR(run.Results[0].Figures[static_cast<std::size_t>(k)].Value,
                ExpectedFigure(k, kLearnedCost, 1), 1e-9)
        << k;
  }
  EXPECT_EQ(run.Results[0].StillLearningVisits, (std::array<int, 3>{0, 0, 0}));
  EXPECT_EQ(run.Results[0].Note, "");
  // Never learned: every visit's warm-up ends at its cap, and the result says so.
  learnedAfter = 0;
  run = Run({{"StrToInt32_X_Pas_1_a", Learning}}, precise);
  ASSERT_TRUE(run.Results[0].Benchmarked) << run.Results[0].FailureReason;
  EXPECT_EQ(run.Results[0].StillLearningVisits, (std::array<int, 3>{3, 3, 3}));
  EXPECT_EQ(run.Results[0].Note,
            "still learning SubBench1 after 200 passes in 3 of 3 visits; still learning SubBench2 "
            "after 200 passes in 3 of 3 visits; still learning SubBench3 after 200 passes in 3 of "
            "3 visits");
  EXPECT_GT(run.Results[0].Figures[0].Value, ExpectedFigure(0, kLearnedCost, 1));
}

// Records the strings a candidate is called with.
std::vector<const char*> seen;
int32_t Recording(const char* chars, std::size_t length) {
  seen.push_back(chars);
  return ReferenceStrToInt32(chars, length);
}

TEST_F(BenchmarkEngine, UnpredictableInputTakesEveryPassInAFreshOrderThatRepeatsFromRunToRun) {
  const std::vector<AnsiString>& strings = *SubBenchmarks[2].Strings;
  const std::vector<TTextRef> texts = TextsOf(strings);
  TPassShuffle shuffle(texts);
  int32_t last = 0;
  shuffle.TimePasses(Recording, 3, last);
  ASSERT_EQ(seen.size(), 3 * strings.size());
  std::vector<const char*> inOrder;
  for (const AnsiString& text : strings) inOrder.push_back(text.data());
  std::vector<std::vector<const char*>> passes;
  for (std::size_t pass = 0; pass < 3; ++pass) {
    const auto first = seen.begin() + static_cast<long>(pass * strings.size());
    passes.emplace_back(first, first + static_cast<long>(strings.size()));
    // Each pass calls every string once, in an order of its own.
    EXPECT_TRUE(std::is_permutation(passes.back().begin(), passes.back().end(), inOrder.begin()));
    EXPECT_NE(passes.back(), inOrder);
  }
  EXPECT_NE(passes[0], passes[1]);
  EXPECT_NE(passes[1], passes[2]);
  // A new shuffle draws the same orders again.
  const std::vector<const char*> first = seen;
  seen.clear();
  TPassShuffle again(texts);
  again.TimePasses(Recording, 3, last);
  EXPECT_EQ(seen, first);
  seen.clear();
}

TEST_F(BenchmarkEngine, UnpredictableInputTimesOnlyTheCalls) {
  // Set 3 is timed a pass at a time, set 1 (213 strings) 19 passes at a time: the calls' cost and
  // a tick for each pair of counter reads, none for drawing the orders.
  ReadPerformanceCounter();  // the run's first read, which lies further back
  int32_t last = 0;
  const std::vector<TTextRef> set3 = TextsOf(*SubBenchmarks[2].Strings);
  TPassShuffle three(set3);
  EXPECT_EQ(three.TimePasses(Costed<3>, 4, last), 4 * (3 * RandomStringCount3 + 1));
  const std::vector<TTextRef> set1 = TextsOf(*SubBenchmarks[0].Strings);
  TPassShuffle one(set1);
  EXPECT_EQ(one.TimePasses(Costed<3>, 20, last), 20 * 3 * 213 + 2);
  // The mode runs the specified one's timed runs, never held on a processor and never relative.
  TBenchmarkSettings unpredictable;
  unpredictable.Mode = TBenchmarkMode::Unpredictable;
  EXPECT_EQ(Run({}, unpredictable).Processor, -1);
  unpredictable.Relative = true;
  EXPECT_THROW(Run({}, unpredictable), std::invalid_argument);
}

// The listed entry must itself serve as the base. At cost 7 it takes 7 * 213 + 1 = 1492 ticks for
// the first set, so against a separately measured reference of 1 tick it would show 149200 %
// instead of 100.
TEST_F(BenchmarkEngine, TheReferenceAmongTheEntriesIsItsOwnHundredPercent) {
  precise.Relative = true;
  const TBenchmarkRunResult run =
      Run({{ReferenceEntryName, Costed<7>}, {"StrToInt32_X_Pas_1_a", Costed<14>}}, precise);
  ASSERT_EQ(run.Results.size(), 2u);
  for (std::size_t k = 0; k < 4; ++k) {
    EXPECT_DOUBLE_EQ((*run.Results[0].Relative)[k].Value, 100.0);
  }
  EXPECT_TRUE(run.Results[0].RelativeLine.ends_with("\t+-0.0\t100.0"));
}

TEST_F(BenchmarkEngine, RelativeFiguresNeedThePreciseMode) {
  TBenchmarkSettings settings;
  settings.Relative = true;
  // The list of entries is empty, so the exception can only come from the settings.
  EXPECT_THROW(Run({}, settings), std::invalid_argument);
  precise.Schedule.Rounds = 2;  // fewer rounds than blocks
  EXPECT_THROW(Run({}, precise), std::invalid_argument);
}

// With one entry, a round takes 52 counter reads: three visits of four warm-up and two timed
// slices, and a calibration of eight slices; the run's first read comes before them.
constexpr int64_t kReadsPerRound = 52;

int64_t RoundOfRead(int64_t read) {
  // Reads 1 to 24 belong to round 0 and reads 25 to 48 to round 1. Read 0 gives -1 / 24, which C++
  // truncates to 0, so it counts as round 0 too. This holds only for one entry and three slices
  // per visit.
  return (read - 1) / kReadsPerRound;
}

TEST_F(BenchmarkEngine, AMachineThatKeepsChangingSpeedIsTooNoisyAndTheFiguresSaySo) {
  precise.Schedule.Rounds = 12;
  precise.Schedule.Blocks = 6;
  counter.slowdown = [](int64_t read) {
    return 1.0 + 0.5 * static_cast<double>(RoundOfRead(read));
  };
  const TBenchmarkRunResult run = Run({{"StrToInt32_X_Pas_1_a", Costed<10>}}, precise);
  ASSERT_TRUE(run.Results[0].Benchmarked);
  EXPECT_EQ(run.Noise.Level, TNoiseLevel::VeryNoisy);
  EXPECT_TRUE(
      run.Noise.Text.find("too noisy, the spread colours are not meaningful for this run") !=
      std::string::npos);
  EXPECT_GT(run.Results[0].Figures[3].Uncertainty, 0.1 * run.Results[0].Figures[3].Value);
}

TEST_F(BenchmarkEngine, ABlockInASlowPhaseLeavesTheFiguresButWidensTheirIntervals) {
  precise.Schedule.Rounds = 12;
  precise.Schedule.Blocks = 6;
  // Rounds 4 and 5, the third block, at half speed.
  counter.slowdown = [](int64_t read) {
    return RoundOfRead(read) == 4 || RoundOfRead(read) == 5 ? 2.0 : 1.0;
  };
  const TBenchmarkRunResult run = Run({{"StrToInt32_X_Pas_1_a", Costed<10>}}, precise);
  ASSERT_TRUE(run.Results[0].Benchmarked);
  const std::vector<double>& visits = run.Results[0].VisitFigures[0];
  EXPECT_NEAR(visits[4], ExpectedFigure(0, 10, 1, 2.0), 1e-9);
  EXPECT_NEAR(run.Results[0].Figures[0].Value, ExpectedFigure(0, 10, 1), 1e-9);
  // Six blocks, one at twice the time: the interval takes in the disagreement the slow block
  // shows, as a repeated run's median might.
  const double figure = ExpectedFigure(0, 10, 1);
  const double deviation =
      std::sqrt((5 * (figure / 6) * (figure / 6) + (5 * figure / 6) * (5 * figure / 6)) / 5);
  EXPECT_NEAR(run.Results[0].Figures[0].Uncertainty, 2.571 * 1.2533 * deviation / std::sqrt(6.0),
              1e-6 * figure);
  // The entries' own dispersion makes the run noisy.
  EXPECT_NE(run.Noise.Level, TNoiseLevel::Quiet);
}

TEST_F(BenchmarkEngine, ARunOfLessThanTwoMinutesIsNeverJudgedQuiet) {
  counter.runBeganEarlierBy = 0;
  const TBenchmarkRunResult run = Run({{"StrToInt32_X_Pas_1_a", Costed<10>}}, precise);
  EXPECT_EQ(run.Noise.Level, TNoiseLevel::Noisy);
  EXPECT_EQ(run.Noise.Text,
            "Machine noise 0.0 % in a run of 0 s, too short to show the host's slow phases: "
            "spreads up to 3 % (yellow) may come from the machine alone; another run may find the "
            "whole machine faster or slower beyond the intervals, the relative figures cancel "
            "that");
}

TEST_F(BenchmarkEngine, EntriesAreToldInTheirOrderAndProgressIsReported) {
  for (const TBenchmarkMode mode : {TBenchmarkMode::Specified, TBenchmarkMode::Precise}) {
    // A new listener per mode, so that the indices and the count of run starts are those of one
    // run.
    TRecordingListener fresh;
    TBenchmarkSettings settings = precise;
    settings.Mode = mode;
    callsBeforeTiming = kCheckedStrings;
    const TBenchmarkRunResult run = BenchmarkEntries(
        std::vector<TFunctionEntry>{{"StrToInt32_X_Pas_1_a", Faulting},
                                    {"StrToInt32_Y_Pas_2_a", CorrectOnlyForTheCheck},
                                    {"StrToInt32_Z_Pas_3_a", Faulting}},
        settings, fresh);
    // Failed entries are announced like successful ones and keep their place in the order.
    EXPECT_EQ(fresh.told, (std::vector<std::size_t>{0, 1, 2}));
    EXPECT_EQ(fresh.lines[1], run.Results[1].Line);
    EXPECT_GT(fresh.progressCalls, 0);
    EXPECT_EQ(fresh.processors.size(), 1u);
  }
}

TEST_F(BenchmarkEngine, StoppingInTheSpecifiedModeEndsTheRunBeforeTheNextEntrysCheck) {
  std::atomic<bool> stop = false;
  listener.onEntry = [&](std::size_t) { stop = true; };
  callsBeforeTiming = kCheckedStrings;
  const TBenchmarkRunResult run =
      Run({{"StrToInt32_X_Pas_1_a", CorrectOnlyForTheCheck}, {"StrToInt32_Y_Pas_2_a", Faulting}},
          TBenchmarkSettings{}, &stop);
  EXPECT_TRUE(run.Stopped);
  ASSERT_EQ(run.Results.size(), 1u);
  EXPECT_TRUE(run.Results[0].Benchmarked) << run.Results[0].FailureReason;
  EXPECT_EQ(listener.told, (std::vector<std::size_t>{0}));
}

TEST_F(BenchmarkEngine, StoppingEndsTheRunBeforeTheNextTimedLoop) {
  std::atomic<bool> stop = false;
  // Specified mode: the entries finished before the stop keep their results.
  listener.onEntry = [&](std::size_t) { stop = true; };
  TBenchmarkSettings specified;
  // Constant would not pass the check.
  specified.CheckBeforeTiming = false;
  TBenchmarkRunResult run = Run(
      {{"StrToInt32_X_Pas_1_a", Constant}, {"StrToInt32_Y_Pas_2_a", Constant}}, specified, &stop);
  EXPECT_TRUE(run.Stopped);
  EXPECT_EQ(run.Results.size(), 1u);
  // Precise mode: every entry is measured to the last round, so none is finished.
  stop = false;
  listener.onEntry = nullptr;
  // The listener is the one from the run above and still holds index 0.
  listener.told.clear();
  listener.onProgress = [&](const TBenchmarkProgress& progress) {
    // Waiting for the timing phase lets the checks finish, so the stop falls among the timed
    // loops. Even Faulting, which cannot pass its check, is then neither reported nor listed in
    // the results.
    if (progress.Phase == TBenchmarkPhase::Timing) stop = true;
  };
  run = Run({{"StrToInt32_X_Pas_1_a", Faulting}, {"StrToInt32_Y_Pas_2_a", Costed<1>}}, precise,
            &stop);
  EXPECT_TRUE(run.Stopped);
  EXPECT_TRUE(run.Results.empty());
  EXPECT_TRUE(listener.told.empty());
  EXPECT_EQ(run.Noise.Level, TNoiseLevel::Unmeasured);
}

// The speed of the simulated machine for the whole of each round: a slow phase of the host.
double roundSpeed = 1.0;

// In a relative run every entry's visit has the baseline's beside it, before or after by turns,
// the entries' order turning every round; each figure is divided by the baseline's of the same
// round, so that rounds at half speed leave the ratios exact while they widen the figures.
TEST_F(BenchmarkEngine, RelativeFiguresComeFromRatiosToTheBaselineVisitedBesideEachEntry) {
  precise.Relative = true;
  counter.slowdown = [](int64_t) { return roundSpeed; };
  listener.onProgress = [](const TBenchmarkProgress& progress) {
    if (progress.Phase == TBenchmarkPhase::Timing) roundSpeed = progress.Round % 2 ? 1.0 : 2.0;
  };
  const TBenchmarkRunResult run = Run({{ReferenceEntryName, Costed<10>},
                                       {"StrToInt32_X_Pas_1_a", Costed<20>},
                                       {"StrToInt32_Y_Pas_2_a", Costed<10>}},
                                      precise);
  roundSpeed = 1.0;
  ASSERT_EQ(run.Results.size(), 3u);
  // Two entries compared, four figures each: 95 % over eight intervals needs nine rounds.
  EXPECT_EQ(run.Rounds, 9);
  EXPECT_EQ(run.End, TRunEnd::Rounds);
  EXPECT_TRUE(run.EndText.empty());
  const std::vector<std::size_t> firstRounds = {1, 0, 0, 1, 1, 0, 0, 2, 2, 0, 0, 2,
                                                0, 2, 2, 0, 0, 2, 1, 0, 0, 1, 1, 0};
  ASSERT_GE(listener.visited.size(), firstRounds.size());
  EXPECT_EQ(std::vector<std::size_t>(listener.visited.begin(),
                                     listener.visited.begin() + firstRounds.size()),
            firstRounds);
  const TBenchmarkResult& baseline = run.Results[0];
  EXPECT_TRUE(baseline.IsBaseline);
  EXPECT_FALSE(baseline.Ratios.has_value());
  EXPECT_EQ(baseline.VisitFigures[1].size(), 18u);
  const TBenchmarkResult& slower = run.Results[1];
  ASSERT_TRUE(slower.Ratios.has_value());
  for (std::size_t k = 0; k < 3; ++k) {
    const int kk = static_cast<int>(k);
    const double expected = ExpectedFigure(kk, 20, 1) / ExpectedFigure(kk, 10, 1);
    EXPECT_NEAR((*slower.Ratios)[k].Ratio, expected, 1e-6) << k;
    EXPECT_NEAR((*slower.Ratios)[k].Low, expected, 1e-6) << k;
    EXPECT_NEAR((*slower.Ratios)[k].High, expected, 1e-6) << k;
    EXPECT_NEAR((*slower.Relative)[k].Value, 100 * expected, 1e-4) << k;
    EXPECT_NEAR((*slower.Relative)[k].Uncertainty, 0, 1e-4) << k;
    // The measured figures carry the slow rounds.
    EXPECT_GT(slower.Figures[k].Uncertainty, 0.05 * slower.Figures[k].Value) << k;
  }
  const TRatioFigure& same = run.Results[2].Ratios->back();
  EXPECT_NEAR(same.Low, 1, 1e-9);
  EXPECT_NEAR(same.High, 1, 1e-9);
}

TEST_F(BenchmarkEngine, ABaselineThatIsNoEntryIsMeasuredButNotReported) {
  precise.Relative = true;
  precise.Baseline = {"StrToInt32_B_Pas_1_a", Costed<40>};
  const TBenchmarkRunResult run = Run({{"StrToInt32_X_Pas_1_a", Costed<20>}}, precise);
  ASSERT_EQ(run.Results.size(), 1u);
  ASSERT_TRUE(run.Results[0].Ratios.has_value());
  const TRatioFigure& total = run.Results[0].Ratios->back();
  EXPECT_LT(total.High, 0.51);
  EXPECT_GT(total.Low, 0.49);
  // One entry compared: eight rounds for 95 % over its four intervals.
  EXPECT_EQ(run.Rounds, 8);
  // A stop in the ninth round, in its second pair of visits, leaves the eight rounds before it,
  // the baseline's visits with them. The baseline's visits are told as the index past the entry.
  precise.Schedule.Rounds = 12;
  std::atomic<bool> stop = false;
  listener.visited.clear();
  listener.onVisit = [&] {
    if (listener.visited.size() == 8 * 6 + 3) stop = true;
  };
  const TBenchmarkRunResult stopped = Run({{"StrToInt32_X_Pas_1_a", Costed<20>}}, precise, &stop);
  EXPECT_EQ(stopped.End, TRunEnd::Stop);
  EXPECT_EQ(stopped.Rounds, 8);
  ASSERT_TRUE(stopped.Results[0].Ratios.has_value());
  EXPECT_NEAR(stopped.Results[0].Ratios->back().Ratio, total.Ratio, 1e-9);
}

TEST_F(BenchmarkEngine, ARunUntilAnIntervalWidthEndsWhenEveryIntervalIsThatNarrowOrAtItsTimeLimit) {
  precise.Relative = true;
  precise.UntilPercent = 0.5;
  precise.Baseline = {"StrToInt32_B_Pas_1_a", Costed<20>};
  const std::vector<TFunctionEntry> entries = {{"StrToInt32_X_Pas_1_a", Costed<20>}};
  // Every round alike: the intervals are as narrow as can be once there are enough rounds.
  TBenchmarkRunResult run = Run(entries, precise);
  EXPECT_EQ(run.End, TRunEnd::Until);
  EXPECT_EQ(run.Rounds, 8);
  EXPECT_EQ(run.EndText, "every interval within 0.5 % after 8 rounds");
  // A machine whose speed changes at every read keeps the intervals wider than asked: rounds are
  // added until the time limit.
  counter.runBeganEarlierBy = 0;
  counter.slowdown = [](int64_t read) {
    return 1.0 + 0.05 * static_cast<double>(read * 7919 % 13);
  };
  precise.UntilPercent = 0.01;
  precise.MaxSeconds = 0.05;
  run = Run(entries, precise);
  EXPECT_EQ(run.End, TRunEnd::TimeLimit);
  EXPECT_GT(run.Rounds, 8);
  EXPECT_TRUE(run.EndText.starts_with("the time limit of 0.05 s ended the run after " +
                                      std::to_string(run.Rounds) + " rounds, the widest interval "))
      << run.EndText;
  EXPECT_LT(run.Seconds, 0.05);
  // Without relative figures there is no interval to wait for.
  precise.Relative = false;
  EXPECT_THROW(Run(entries, precise), std::invalid_argument);
}

// A precise run stopped after some rounds gives figures from the rounds it completed when every
// block holds one of them, and no figure when a block would be empty.
TEST_F(BenchmarkEngine, AStoppedPreciseRunKeepsTheCompletedRoundsWhenEveryBlockHasOne) {
  precise.Schedule.Rounds = 6;
  precise.Schedule.Blocks = 2;
  const double whole =
      Run({{"StrToInt32_X_Pas_1_a", Costed<10>}}, precise).Results[0].Figures[0].Value;
  std::atomic<bool> stop = false;
  listener.onProgress = [&](const TBenchmarkProgress& progress) {
    if (progress.Phase == TBenchmarkPhase::Timing && progress.Round == 4) stop = true;
  };
  TBenchmarkRunResult run = Run({{"StrToInt32_X_Pas_1_a", Costed<10>}}, precise, &stop);
  EXPECT_TRUE(run.Stopped);
  ASSERT_EQ(run.Results.size(), 1u);
  ASSERT_TRUE(run.Results[0].Benchmarked) << run.Results[0].FailureReason;
  // The fourth round was under way: three rounds count.
  for (const std::vector<double>& visits : run.Results[0].VisitFigures) {
    EXPECT_EQ(visits.size(), 3u);
  }
  // Every visit costs the same: the completed rounds give the whole run's figure.
  EXPECT_NEAR(run.Results[0].Figures[0].Value, whole, 1e-9);

  precise.Schedule.Blocks = 6;
  stop = false;
  run = Run({{"StrToInt32_X_Pas_1_a", Costed<10>}}, precise, &stop);
  EXPECT_TRUE(run.Stopped);
  EXPECT_TRUE(run.Results.empty());
}

}  // namespace

TEST(BenchmarkFigures, ANanInfiniteOrNegativeFigureFailsItsEntryWithTheReason) {
  const struct {
    double Figure;
    const char* Reason;
  } cases[] = {
      {0, ""},
      {42.5, ""},
      {std::numeric_limits<double>::quiet_NaN(), "the figure of SubBench2 is nan"},
      {std::numeric_limits<double>::infinity(), "the figure of SubBench2 is infinite"},
      {-std::numeric_limits<double>::infinity(), "the figure of SubBench2 is infinite"},
      {-9.22337204e18, "the figure of SubBench2 is negative"},
  };
  for (const auto& c : cases) EXPECT_EQ(UnsoundFigure(1, c.Figure), c.Reason) << c.Figure;
}
