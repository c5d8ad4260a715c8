#pragma once

#include <atomic>
#include <span>

#include "benchmark/BenchmarkEngine.h"
#include "registry/FunctionRegistry.h"

// BenchmarkEntries run in child processes that the calling process supervises: same arguments,
// same listener calls, from the calling thread. A candidate that ends, hangs or corrupts its
// process fails alone ("the benchmark process was killed by SIGSEGV", "... exited with code 0",
// "... did not answer within 2.5 s") and the run goes on in a new child.
//
// The specified mode benchmarks each entry through BenchmarkEntries in the child, one after
// another; each result counts once the child has gone on to the next entry or ended normally, and
// the noise verdict comes from the calibration figures of every entry, as in one run. The precise
// mode, whose entries are measured together until the last round, runs in one child; when that
// child dies, the entry it was calling fails and the precise run starts again without it.
//
// A child that shows no advance for longer than its phase allows plus kSilenceMarginSeconds is
// killed: the call timeout during the check before timing, TimedLoopLimitSeconds while timing
// (none where that is 0). When `stop` becomes true the running child is killed and the run ends as
// BenchmarkEntries would.
TBenchmarkRunResult BenchmarkEntriesSupervised(std::span<const TFunctionEntry> entries,
                                               const TBenchmarkSettings& settings,
                                               TBenchmarkListener& listener,
                                               const std::atomic<bool>* stop = nullptr);
