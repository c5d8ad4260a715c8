#pragma once

#include <cstddef>
#include <cstdint>

#include "candidates/CandidateCopies.h"

// The first contributor's candidates, each in four placement copies.
extern "C" {

S32_DECLARE_COPIES(StrToInt32_GAV_Pas_24)
S32_DECLARE_COPIES(StrToInt32_GAV_Pas_25)
S32_DECLARE_COPIES(StrToInt32_GAV_Pas_26)

S32_DECLARE_COPIES(StrToInt32_GAV_IA32_4)
S32_DECLARE_COPIES(StrToInt32_GAV_IA32_5)
S32_DECLARE_COPIES(StrToInt32_GAV_IA32_33)
S32_DECLARE_COPIES(StrToInt32_GAV_IA32_34)
S32_DECLARE_COPIES(StrToInt32_GAV_IA32_35)
S32_DECLARE_COPIES(StrToInt32_GAV_IA32_36)
S32_DECLARE_COPIES(StrToInt32_GAV_IA32_37)
S32_DECLARE_COPIES(StrToInt32_GAV_IA32_38)
S32_DECLARE_COPIES(StrToInt32_GAV_IA32_39)
S32_DECLARE_COPIES(StrToInt32_GAV_IA32_40)
S32_DECLARE_COPIES(StrToInt32_GAV_IA32_41)
S32_DECLARE_COPIES(StrToInt32_GAV_IA32_42)
S32_DECLARE_COPIES(StrToInt32_GAV_IA32_43)

// Entry c holds c - 32 for "a" to "z" and c for every other byte; read by IA32 37 to 39.
extern unsigned char UpperCaseTable[256];
void BuildUpperCaseTable();

// The single error exit of the IA32 candidates, reached by a tail jump with the original
// arguments: rejects the whole text exactly as RaiseInvalidInteger does.
[[noreturn]] void RaiseInvalidInteger_GAV(const char* chars, std::size_t length);
}

// Module start-up: fills UpperCaseTable, then registers the 64 names.
void InitStrToInt32GAVUnit();
