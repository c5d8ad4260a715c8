#pragma once

#include <string>
#include <vector>

// How noisy the machine was while a benchmark measured, told from a fixed calibration loop (the
// reference conversion over the first benchmark set) timed between the entries' measurements.

enum class TNoiseLevel {
  Unmeasured,  // nothing was timed
  Quiet,       // the spread colours mean what they say
  Noisy,       // the machine alone can make identical code yellow
  VeryNoisy,   // the machine alone can make identical code red: the colours mean nothing
};

struct TNoiseVerdict {
  TNoiseLevel Level = TNoiseLevel::Unmeasured;
  // In percent, how much the machine's speed varied as it bears on the figures of the run's mode:
  // the spread that repeated runs of identical code can show from the machine alone.
  double Percent = 0;
  // For the status bar, the report and the command line.
  std::string Text;
};

// The verdict for a noise of `percent` in a run of `runSeconds`, its text written with
// `decimalSeparator`. The host's slow phases last from a second to minutes, so a run shorter than
// two minutes is never judged quiet: a repeat may find the machine in another phase.
TNoiseVerdict NoiseVerdictOf(double percent, double runSeconds, char decimalSeparator);
// The verdict of a precise run: that of NoiseVerdictOf, and what its intervals cannot hold. They
// take in whatever varies within the run; the speed of the whole machine may differ between two
// runs by more, which the figures relative to the reference cancel.
TNoiseVerdict PreciseNoiseVerdictOf(double percent, double runSeconds, char decimalSeparator);
// The verdict of a run that timed nothing.
TNoiseVerdict UnmeasuredNoise();

// The run log's line after a benchmark block.
std::string NoiseLogLine(const TNoiseVerdict& verdict);

// What a run measured of the machine's noise, gathered so that the runs of one command (the
// passes of a Bench Test, the entries of the window's Benchmark All) can be judged together.
struct TNoiseSamples {
  // The calibration loop (the reference over the first set, in short slices) between the
  // measurements: each visit's fastest warm slice, in the order they were taken.
  std::vector<double> Calibration;
  // The same visits' mean slice. Against the fastest it shows a machine that is slower all the
  // time (another program sharing the processor), which the fastest slices alone hide.
  std::vector<double> CalibrationMean;
  // Precise mode: each benchmarked entry's own dispersion, the half-width of its total's 95 %
  // interval in percent of the total, from its visits.
  std::vector<double> EntryDispersion;

  void Append(const TNoiseSamples& other);
};

// The noise of a run in the specified mode: the larger of the calibration's spread and its level.
// The spread: that of the calibration's sums over each entry's three visits (as its total sums
// three figures), or of the single visits when the run holds fewer than two entries. The level:
// how much slower the calibration ran on the whole than in its fastest slices, in percent; a
// machine that is slower all the time shifts every figure without spreading them.
double SpecifiedModeNoise(const TNoiseSamples& samples);
// The noise of a run in the precise mode: the larger of the calibration's and the entries' own.
// The calibration's figures in the order they were taken are cut into `blocks` consecutive
// blocks, each estimated by its `quantile`, and the noise is how far the faster and the slower
// half of the blocks lie apart (their interquartile range, relative to the median): one block in
// a slow phase does not count; a machine that changes speed for minutes does. The entries' own is
// the dispersion that one entry in ten exceeds: whatever makes an entry's visits disagree (the
// machine, or an entry that the processor learns differently from visit to visit) shows there.
double PreciseModeNoise(const TNoiseSamples& samples, int blocks, double quantile);
// The verdict of a run in the specified mode of `runSeconds`: from its samples, or unmeasured
// without any.
TNoiseVerdict SpecifiedRunNoise(const TNoiseSamples& samples, double runSeconds,
                                char decimalSeparator);
