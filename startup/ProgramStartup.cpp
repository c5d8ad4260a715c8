#include "startup/ProgramStartup.h"

#include "candidates/StrToInt32GAVUnit.h"
#include "candidates/StrToInt32NEBUnit.h"
#include "candidates/StrToInt32RTLUnit.h"
#include "sysinfo/QuilvarCPUID.h"

void InitialiseModules() {
  InitQuilvarCPUID();
  InitStrToInt32RTLUnit();
  InitStrToInt32GAVUnit();
  InitStrToInt32NEBUnit();
  InitStrToInt32NEBUnit2();
}
