#pragma once

#include <cstddef>
#include <cstdint>

#include "candidates/CandidateCopies.h"

// The second contributor's candidates, each in four placement copies. The scanning routines
// return the value and set *position to 0 on success, else to the 1-based position at which the
// scan stopped (1 for a null text); copy x of a wrapper calls copy x of its routine.
extern "C" {

// Module StrToInt32NEBUnit.
S32_DECLARE_SCAN_COPIES(ValInt32_NEB_PAS_4)
S32_DECLARE_SCAN_COPIES(ValInt32_NEB_IA32_4)
S32_DECLARE_COPIES(StrToInt32_NEB_PAS_4)
S32_DECLARE_COPIES(StrToInt32_NEB_IA32_4)

// Module StrToInt32NEBUnit2.
S32_DECLARE_SCAN_COPIES(ValInt32_NEB_PAS_6)
S32_DECLARE_SCAN_COPIES(ValInt32_NEB_IA32_6)
S32_DECLARE_COPIES(StrToInt32_NEB_PAS_6)
S32_DECLARE_COPIES(StrToInt32_NEB_IA32_6)
S32_DECLARE_COPIES(StrToInt32_NEB_PAS_7)
S32_DECLARE_COPIES(StrToInt32_NEB_IA32_7)

// The error exit shared by IA32 versions 6 and 7: rejects the whole text exactly as
// RaiseInvalidInteger does.
[[noreturn]] void RaiseInvalidInteger_NEB(const char* chars, std::size_t length);
}

// Module start-up of StrToInt32NEBUnit: registers PAS 4 a-d, then IA32 4 a-d.
void InitStrToInt32NEBUnit();
// Module start-up of StrToInt32NEBUnit2: registers PAS 6, IA32 6, PAS 7, IA32 7, each a-d.
void InitStrToInt32NEBUnit2();
