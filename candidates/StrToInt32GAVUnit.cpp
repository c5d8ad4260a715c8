/*
 * Start-up fills the case-folding table that the table-driven candidates share, then registers
 * every candidate copy under its own name.
 */
#include "candidates/StrToInt32GAVUnit.h"

#include "candidates/StrToInt32RTLUnit.h"
#include "registry/FunctionRegistry.h"

// All zero until BuildUpperCaseTable runs; a lookup before that turns even "7" into NUL, which the
// hexadecimal digit test rejects.
unsigned char UpperCaseTable[256];

void BuildUpperCaseTable() {
  // An int counter, since an unsigned char would wrap from 255 to 0 and never end the loop.
  for (int c = 0; c < 256; ++c) {
    UpperCaseTable[c] = static_cast<unsigned char>(c >= 'a' && c <= 'z' ? c - 32 : c);
  }
}

S32_DEFINE_RAISE_ROUTINE(RaiseInvalidInteger_GAV)

void InitStrToInt32GAVUnit() {
  BuildUpperCaseTable();
  S32_REGISTER_COPIES(StrToInt32_GAV_Pas_24);
  S32_REGISTER_COPIES(StrToInt32_GAV_Pas_25);
  S32_REGISTER_COPIES(StrToInt32_GAV_Pas_26);
  S32_REGISTER_COPIES(StrToInt32_GAV_IA32_4);
  S32_REGISTER_COPIES(StrToInt32_GAV_IA32_5);
  S32_REGISTER_COPIES(StrToInt32_GAV_IA32_33);
  S32_REGISTER_COPIES(StrToInt32_GAV_IA32_34);
  S32_REGISTER_COPIES(StrToInt32_GAV_IA32_35);
  S32_REGISTER_COPIES(StrToInt32_GAV_IA32_36);
  S32_REGISTER_COPIES(StrToInt32_GAV_IA32_37);
  S32_REGISTER_COPIES(StrToInt32_GAV_IA32_38);
  S32_REGISTER_COPIES(StrToInt32_GAV_IA32_39);
  S32_REGISTER_COPIES(StrToInt32_GAV_IA32_40);
  S32_REGISTER_COPIES(StrToInt32_GAV_IA32_41);
  S32_REGISTER_COPIES(StrToInt32_GAV_IA32_42);
  S32_REGISTER_COPIES(StrToInt32_GAV_IA32_43);
}
