#include "candidates/SysUtils.h"

#include <cstring>

void RaiseLastOSError(const std::string& what, int errnum) {
  throw EOSError("System Error.  Code: " + std::to_string(errnum) + ".\n" + what + ": " +
                 std::strerror(errnum));
}
