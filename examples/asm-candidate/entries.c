/* The description of the four placement copies that me_ia32_3.S defines. */
#include <strtoint32/candidate.h>

STRTOINT32_DECLARE_COPIES(StrToInt32_ME_IA32_3)

static const struct strtoint32_entry entries[] = {STRTOINT32_COPY_ENTRIES(StrToInt32_ME_IA32_3)};
STRTOINT32_LIBRARY(entries)
