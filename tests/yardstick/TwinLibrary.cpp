// The C++ twins of the yardstick's assembler designs, offered by a library of their own so that
// they pass the same validation on hosts where the yardstick lists the assembler.
#include <strtoint32/candidate.h>

#include "UnrolledTwins.h"

namespace {

const strtoint32_entry kTwins[] = {
    {"StrToInt32_S32_Pas_4_a", SingleBytesTwin},
    {"StrToInt32_S32_Pas_5_a", PairsTwin},
};

}  // namespace

STRTOINT32_LIBRARY(kTwins)
