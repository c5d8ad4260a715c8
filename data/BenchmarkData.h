#pragma once

#include <cstdint>
#include <vector>

#include "candidates/AnsiString.h"

// The program's one pseudo-random generator, a linear congruential generator on RandomState.
// The random benchmark data sets reseed it; validation draws from it without reseeding.
extern uint32_t RandomState;

// One step; an integer in [0, n) for n >= 1: the upper half of n times the new state.
int32_t RandomInt(int32_t n);
// One step; the new state times 2^-32, a fraction in [0, 1).
double RandomFloat();
// Two RandomFloat steps; a magnitude spread evenly on a logarithmic scale over [1, 2147482365].
int32_t RandomMagnitude();
// One RandomInt(2) step; -1 or +1.
int32_t RandomSign();

inline constexpr int RandomStringCount2 = 5000;
inline constexpr int RandomStringCount3 = 5000;

// The three benchmark data sets; every string is a valid number.
extern std::vector<AnsiString> BenchmarkStrings1;
extern std::vector<AnsiString> BenchmarkStrings2;
extern std::vector<AnsiString> BenchmarkStrings3;

// Each replaces the content of its set; the random sets reseed the generator first, so building
// them again gives the same strings.
void BuildBenchmarkStrings1();
void BuildBenchmarkStrings2();
void BuildBenchmarkStrings3();
