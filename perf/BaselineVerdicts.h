#pragma once

#include <string>

// How often a relative precise run names a difference correctly, over `runs` runs: an entry
// against itself (the same code under a second name), which must come out as no difference, and
// two entries that differ by a little extra work, which must come out as the slower one: two
// wrappers of `name`'s candidate, one with `extraWork` (1 to 16) dependent
// multiplications after each conversion.
// `untilPercent` and `maxSeconds` as the command line's --until and --max-time (0: none).
// Prints each run's verdict and time, then the counts, the time per answer and the load.
void PrintBaselineVerdicts(const std::string& name, int runs, double untilPercent,
                           double maxSeconds, int extraWork);
