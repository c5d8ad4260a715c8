/*
 * Builds both tables at compile time; the header's extern declarations give these constants
 * external linkage.
 */
#include "PairTables.h"

extern "C" {
constexpr TDecimalPairs S32DecimalPairs;
constexpr THexPairs S32HexPairs;
}
