/*
 * Registers only the raising version 4 wrappers, not the scanning routines they call.
 */
#include "candidates/StrToInt32NEBUnit.h"

#include "registry/FunctionRegistry.h"

void InitStrToInt32NEBUnit() {
  S32_REGISTER_COPIES(StrToInt32_NEB_PAS_4);
  S32_REGISTER_COPIES(StrToInt32_NEB_IA32_4);
}
