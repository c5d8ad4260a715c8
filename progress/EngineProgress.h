#pragma once

#include <cstddef>
#include <string>

#include "benchmark/BenchmarkEngine.h"
#include "progress/CommandProgress.h"
#include "validation/ValidationEngine.h"

// The engines' news in a command's progress, the same for every front end.

// A validation command of `entryCount` entries, before its first news.
TCommandProgress ValidationCommandProgress(std::size_t entryCount);

// The validation engine's news of the entry named `name`.
void ApplyValidationProgress(TCommandProgress& progress, const TValidationProgress& told,
                             const std::string& name);

// The verdict of entry `index` of `entryCount` is known.
void ApplyValidationVerdict(TCommandProgress& progress, std::size_t index, std::size_t entryCount);

// A benchmark command of `passCount` passes over `entryCount` entries, before its first news: in
// the specified mode each sub-benchmark of each entry is one step; the precise mode tells its own
// fraction.
TCommandProgress BenchmarkCommandProgress(int passCount, std::size_t entryCount, bool precise);

// Where one run of the benchmark engine sits in its command: the pass, from 0, and the index in the
// command's entries of the run's first entry.
struct TBenchmarkRunPlace {
  int Pass = 0;
  std::size_t FirstEntry = 0;
  bool Precise = false;
};

// The benchmark engine's news of the entry named `name` (empty when none is told).
void ApplyBenchmarkProgress(TCommandProgress& progress, const TBenchmarkProgress& told,
                            const std::string& name, const TBenchmarkRunPlace& place);
