/*
 * Turns the calibration figures collected during a benchmark run into one noise percentage, then
 * into a level and a sentence for the report. Each mode has its own measure, and both take the
 * larger of two estimates, so noise that shows in only one of them still counts. SpecifiedRunNoise
 * goes from samples to verdict in one call, while a precise run's percentage from PreciseModeNoise
 * is passed separately to PreciseNoiseVerdictOf. No state is kept between calls.
 */
#include "benchmark/NoiseVerdict.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "benchmark/BenchmarkLine.h"
#include "benchmark/BenchmarkStatistics.h"

namespace {

// The spread colours' bands: green up to 1 %, yellow up to 3 %, red above.
constexpr double kGreenLimit = 1.0;
constexpr double kYellowLimit = 3.0;
// One pair out of ten goes beyond the noise.
constexpr double kPairQuantile = 0.9;

// Shorter runs cannot show whether a repeat would find the machine in the same phase.
constexpr double kShortestJudgedSeconds = 120;

// The calibration figures of one entry in the specified mode, one before each sub-benchmark.
constexpr std::size_t kSubBenchmarks = 3;

// Relative to the mean of the two, so the order of the pair does not matter: 100 and 102 give 100
// * 2 / 101, about 1.98 %.
double PairSpread(double x, double y) {
  return 100 * std::fabs(x - y) / ((x + y) / 2);
}

struct TLevelText {
  TNoiseLevel Level;
  const char* Text;
};
// Needs an entry for each level NoiseVerdictOf can assign, since a level not found here leaves the
// verdict's text empty.
constexpr TLevelText kLevelTexts[] = {
    {TNoiseLevel::Quiet, "quiet, the spread colours are meaningful"},
    {TNoiseLevel::Noisy, "noisy, spreads up to 3 % (yellow) may come from the machine alone"},
    {TNoiseLevel::VeryNoisy, "too noisy, the spread colours are not meaningful for this run"},
};

constexpr const char* kBetweenRunsText =
    "; another run may find the whole machine faster or slower beyond the intervals, the "
    "relative figures cancel that";

constexpr const char* kShortRunText = "spreads up to 3 % (yellow) may come from the machine alone";

}  // namespace

TNoiseVerdict NoiseVerdictOf(double percent, double runSeconds, char decimalSeparator) {
  TNoiseVerdict verdict;
  verdict.Percent = percent;
  // Judged as shown, with one decimal, so that the text and the level never disagree.
  const double shown = std::round(percent * 10) / 10;
  // Both limits are inclusive after rounding: 1.04 is shown as 1.0 and is Quiet, 1.06 is shown as
  // 1.1 and is Noisy.
  verdict.Level = shown <= kGreenLimit    ? TNoiseLevel::Quiet
                  : shown <= kYellowLimit ? TNoiseLevel::Noisy
                                          : TNoiseLevel::VeryNoisy;
  const std::string noise =
      "Machine noise " + FormatPreciseFigure(percent, decimalSeparator) + " %";
  // A short run turns Quiet into Noisy, however low its percentage; VeryNoisy stays, since a short
  // run does not excuse it.
  if (verdict.Level != TNoiseLevel::VeryNoisy && runSeconds < kShortestJudgedSeconds) {
    verdict.Level = TNoiseLevel::Noisy;
    verdict.Text = noise + " in a run of " + std::to_string(std::lround(runSeconds)) +
                   " s, too short to show the host's slow phases: " + kShortRunText;
    return verdict;
  }
  for (const TLevelText& entry : kLevelTexts) {
    if (entry.Level == verdict.Level) verdict.Text = noise + ": " + entry.Text;
  }
  return verdict;
}

TNoiseVerdict PreciseNoiseVerdictOf(double percent, double runSeconds, char decimalSeparator) {
  TNoiseVerdict verdict = NoiseVerdictOf(percent, runSeconds, decimalSeparator);
  verdict.Text += kBetweenRunsText;
  return verdict;
}

TNoiseVerdict UnmeasuredNoise() {
  TNoiseVerdict verdict;
  verdict.Text = "Machine noise not measured";
  return verdict;
}

std::string NoiseLogLine(const TNoiseVerdict& verdict) {
  return verdict.Text;
}

// Order matters: CalibrationSpread groups the figures in threes by position and BlockSpread cuts
// them in sequence, so a part whose count is not a multiple of three shifts the grouping of what
// follows.
void TNoiseSamples::Append(const TNoiseSamples& other) {
  Calibration.insert(Calibration.end(), other.Calibration.begin(), other.Calibration.end());
  CalibrationMean.insert(CalibrationMean.end(), other.CalibrationMean.begin(),
                         other.CalibrationMean.end());
  EntryDispersion.insert(EntryDispersion.end(), other.EntryDispersion.begin(),
                         other.EntryDispersion.end());
}

namespace {

double CalibrationSpread(const std::vector<double>& calibration) {
  std::vector<double> totals;
  // Only whole groups are summed: seven figures give two totals and the seventh is left out.
  for (std::size_t i = 0; i + kSubBenchmarks <= calibration.size(); i += kSubBenchmarks) {
    totals.push_back(calibration[i] + calibration[i + 1] + calibration[i + 2]);
  }
  // Fewer than six figures give no pair of totals, so the single figures are compared instead.
  if (totals.size() < 2) totals.assign(calibration.begin(), calibration.end());
  std::vector<double> spreads;
  for (std::size_t i = 0; i < totals.size(); ++i) {
    for (std::size_t j = i + 1; j < totals.size(); ++j) {
      spreads.push_back(PairSpread(totals[i], totals[j]));
    }
  }
  return spreads.empty() ? 0 : Quantile(spreads, kPairQuantile);
}

// How far the summed means lie above the summed fastest figures: 206 against 200 gives 3 %. It is
// 0 without a positive fastest sum, which also keeps the division defined.
double CalibrationLevel(const TNoiseSamples& samples) {
  double fastest = 0;
  double mean = 0;
  for (const double figure : samples.Calibration) fastest += figure;
  for (const double figure : samples.CalibrationMean) mean += figure;
  return fastest > 0 && mean > fastest ? 100 * (mean - fastest) / fastest : 0;
}

double BlockSpread(const std::vector<double>& calibration, int blocks, double quantile) {
  std::vector<double> estimates;
  const std::size_t count = calibration.size();
  for (std::size_t block = 0; block < static_cast<std::size_t>(blocks); ++block) {
    // Integer bounds cover every figure exactly once even when the count does not divide evenly:
    // 10 figures in 4 blocks are cut at 0, 2, 5, 7 and 10. With fewer figures than blocks some are
    // empty and skipped, as Quantile needs a value.
    const std::size_t first = block * count / static_cast<std::size_t>(blocks);
    const std::size_t last = (block + 1) * count / static_cast<std::size_t>(blocks);
    if (first == last) continue;
    estimates.push_back(Quantile(std::vector<double>(calibration.begin() + static_cast<long>(first),
                                                     calibration.begin() + static_cast<long>(last)),
                                 quantile));
  }
  if (estimates.size() < 2) return 0;
  // The distance between the quartiles, in percent of the median, so one block far off among many
  // hardly moves it.
  return 100 * (Quantile(estimates, 0.75) - Quantile(estimates, 0.25)) / Quantile(estimates, 0.5);
}

}  // namespace

double SpecifiedModeNoise(const TNoiseSamples& samples) {
  return std::max(CalibrationSpread(samples.Calibration), CalibrationLevel(samples));
}

double PreciseModeNoise(const TNoiseSamples& samples, int blocks, double quantile) {
  const double calibration = BlockSpread(samples.Calibration, blocks, quantile);
  const double entries =
      samples.EntryDispersion.empty() ? 0 : Quantile(samples.EntryDispersion, kPairQuantile);
  return std::max(calibration, entries);
}

TNoiseVerdict SpecifiedRunNoise(const TNoiseSamples& samples, double runSeconds,
                                char decimalSeparator) {
  // Without figures the spread and the level would both be 0 and read as a measured 0.0 %.
  return samples.Calibration.empty()
             ? UnmeasuredNoise()
             : NoiseVerdictOf(SpecifiedModeNoise(samples), runSeconds, decimalSeparator);
}
