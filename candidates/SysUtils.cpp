/*
 * Throws failed system calls as EOSError with the system's reason, and turns a captured exception
 * into text by rethrowing it, with Exception caught before its base std::exception.
 */
#include "candidates/SysUtils.h"

#include <cstring>

void RaiseLastOSError(const std::string& what, int errnum) {
  throw EOSError("System Error.  Code: " + std::to_string(errnum) + ".\n" + what + ": " +
                 std::strerror(errnum));
}

std::string ExceptionDetail(const std::exception_ptr& raised) {
  try {
    std::rethrow_exception(raised);
  } catch (const Exception& e) {
    return std::string(e.ClassName()) + ": " + e.Message();
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "an unknown exception";
  }
}
