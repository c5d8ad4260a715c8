#pragma once

#include <span>
#include <string>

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
// The verdict of a run that timed nothing.
TNoiseVerdict UnmeasuredNoise();

// The run log's line after a benchmark block.
std::string NoiseLogLine(const TNoiseVerdict& verdict);

// The noise of a run in the specified mode, from one calibration figure before each sub-benchmark,
// in order: the spread of the calibration's sums over each entry's three (as its total sums three
// figures), or of the single figures when the run holds fewer than two entries.
double SpecifiedModeNoise(std::span<const double> calibration);
// The verdict of a run in the specified mode of `runSeconds`: from its calibration figures, or
// unmeasured without any.
TNoiseVerdict SpecifiedRunNoise(std::span<const double> calibration, double runSeconds,
                                char decimalSeparator);
// The noise of a run in the precise mode, from its calibration figures in the order they were
// taken, cut into `blocks` consecutive blocks and estimated as the entries are: how far the faster
// and the slower half of the blocks lie apart (their interquartile range, relative to the median).
// One block in a slow phase does not count; a machine that changes speed for minutes does, since
// a run of its slower state would give other figures.
double PreciseModeNoise(std::span<const double> calibration, int blocks, double quantile);
