#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "benchmark/BenchmarkEngine.h"
#include "benchmark/NoiseVerdict.h"
#include "results/RunResults.h"

// The benchmark engine's results as every front end records them.

// The code address of the entry registered as `name`; none when no entry has that name.
std::optional<std::uintptr_t> RegisteredAddress(const std::string& name);

// An entry's fields, its figures as its line shows them: as measured in the standard mode, with
// the line's one decimal in the precise mode, so that saved results and lines never disagree.
TBenchmarkResultFields BenchmarkResultFields(const std::string& name,
                                             const TBenchmarkResult& result, bool precise);

TNoiseFields NoiseFields(const TNoiseVerdict& verdict);

// "rounds", "until", "max_time" or "stop": what ended a precise run, for results as data.
std::string RunEndKey(TRunEnd end);

// A relative run's verdict on an entry's total, in the words of a comparison of runs: "faster by
// 3.1 % (2.7 to 3.5 %)", "slower by ...", "no difference beyond 0.4 %"; "the baseline" for the
// baseline itself; empty for a failed entry or one without ratios.
std::string BaselineVerdict(const TBenchmarkResult& result);
