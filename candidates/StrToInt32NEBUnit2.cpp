/*
 * Registers the version 6 and 7 converters and defines the IA32 error exit.
 */
#include "candidates/StrToInt32NEBUnit.h"
#include "candidates/StrToInt32RTLUnit.h"
#include "registry/FunctionRegistry.h"

// PAS 6 and 7 raise through RaiseInvalidInteger instead.
S32_DEFINE_RAISE_ROUTINE(RaiseInvalidInteger_NEB)

void InitStrToInt32NEBUnit2() {
  S32_REGISTER_COPIES(StrToInt32_NEB_PAS_6);
  S32_REGISTER_COPIES(StrToInt32_NEB_IA32_6);
  S32_REGISTER_COPIES(StrToInt32_NEB_PAS_7);
  S32_REGISTER_COPIES(StrToInt32_NEB_IA32_7);
}
