/*
 * Translates the progress reports of the validation and benchmark engines into TCommandProgress,
 * so that DisplayProgress needs to know neither engine. A command starts from
 * ValidationCommandProgress or BenchmarkCommandProgress, and the Apply functions then update that
 * same object; the benchmark one relies on the counts and the StepShare set at the start. Entry
 * and pass indices arrive counted from 0 and are stored from 1.
 */
#include "progress/EngineProgress.h"

#include <algorithm>

namespace {

constexpr const char* kSubBenchmarkNames[SubBenchmarkCount] = {"SubBench1", "SubBench2",
                                                               "SubBench3"};
constexpr const char* kCheckStep = "check before timing";

std::string BenchmarkStepName(const TBenchmarkProgress& told) {
  if (told.Phase == TBenchmarkPhase::Checking) return kCheckStep;
  return told.SubBench > 0 ? kSubBenchmarkNames[told.SubBench - 1] : std::string();
}

}  // namespace

TCommandProgress ValidationCommandProgress(std::size_t entryCount) {
  TCommandProgress progress;
  progress.Activity = "Validating";
  progress.EntryCount = entryCount;
  return progress;
}

void ApplyValidationProgress(TCommandProgress& progress, const TValidationProgress& told,
                             const std::string& name) {
  progress.Entry = told.Entry + 1;
  progress.EntryCount = told.EntryCount;
  progress.EntryName = name;
  progress.Step = told.Test > 0 ? "test " + std::to_string(told.Test) : std::string();
  // A negative fraction marks a step without progress of its own. StepShare stays 0 for
  // validation, so the bar moves by RunFraction alone.
  progress.StepFraction = told.Test > 0 ? told.TestFraction : -1;
  progress.RunFraction = told.RunFraction;
  progress.SecondsLeft = told.SecondsLeft;
}

void ApplyValidationVerdict(TCommandProgress& progress, std::size_t index, std::size_t entryCount) {
  const double done = static_cast<double>(index + 1) / static_cast<double>(entryCount);
  // Keeps the larger value so that a verdict never moves the bar back; index 4 of 20 entries gives
  // 0.25.
  progress.RunFraction = std::max(progress.RunFraction, done);
}

TCommandProgress BenchmarkCommandProgress(int passCount, std::size_t entryCount, bool precise) {
  TCommandProgress progress;
  progress.Activity = "Benchmarking";
  // A single pass is stored as 0, which keeps "pass 1 of 1" out of the display.
  progress.PassCount = passCount > 1 ? passCount : 0;
  progress.EntryCount = entryCount;
  const std::size_t steps = entryCount * SubBenchmarkCount * static_cast<std::size_t>(passCount);
  progress.StepShare = !precise && steps > 0 ? 1.0 / static_cast<double>(steps) : 0;
  return progress;
}

void ApplyBenchmarkProgress(TCommandProgress& progress, const TBenchmarkProgress& told,
                            const std::string& name, const TBenchmarkRunPlace& place) {
  const std::size_t index = place.FirstEntry + told.Entry;
  const std::size_t entryCount = progress.EntryCount;
  progress.Pass = progress.PassCount > 0 ? place.Pass + 1 : 0;
  progress.Entry = index + 1;
  progress.EntryName = name;
  const std::string sub = BenchmarkStepName(told);
  progress.StepStarted = TCommandProgress::TClock::now();
  if (place.Precise) {
    progress.Round = told.Round;
    progress.RoundCount = told.Round > 0 ? told.RoundCount : 0;
    progress.Step = sub;
    const int passes = progress.PassCount > 0 ? progress.PassCount : 1;
    // Halfway through the second of two passes this gives (1 + 0.5) / 2 = 0.75.
    progress.RunFraction = (place.Pass + told.RunFraction) / passes;
    // The engine's estimate is used only when its run is the whole command; with several passes -1
    // makes the display extrapolate instead.
    progress.SecondsLeft = passes == 1 ? told.SecondsLeft : -1;
    return;
  }
  progress.Step = sub;
  const std::size_t subBench = told.SubBench > 0 ? static_cast<std::size_t>(told.SubBench - 1) : 0;
  // With three sub-benchmarks and 10 entries, pass 1, index 4 and SubBench 2 give (10 + 4) * 3 + 1
  // = 43 steps before this one.
  const std::size_t stepsBefore =
      (static_cast<std::size_t>(place.Pass) * entryCount + index) * SubBenchmarkCount + subBench;
  progress.RunFraction = progress.StepShare * static_cast<double>(stepsBefore);
}
