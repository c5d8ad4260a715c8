#pragma once

// The most worker threads a validation may be asked for: 1024, or the user's process limit
// (RLIMIT_NPROC, which counts threads) when that is lower. More would fail to start, or take the
// threads the user's other programs need.
int MaximumValidationJobs();
