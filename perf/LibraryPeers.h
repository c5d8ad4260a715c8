#pragma once

#include <vector>

#include "registry/FunctionRegistry.h"

// The standard library's conversions as peers of the candidates, for the benchmark sets: blanks,
// sign and prefix are scanned here, the digits converted by the library (std::from_chars, or
// strtol on the digits with the sign in front). They handle the valid texts of the sets only: a
// text the library rejects gives 0, which the check before timing would report.
std::vector<TFunctionEntry> LibraryPeers();
