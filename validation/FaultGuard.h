#pragma once

#include <functional>
#include <string>

#include "candidates/SysUtils.h"

// A processor fault (SIGSEGV, SIGBUS, SIGILL or SIGFPE) inside guarded code.
class EExternal : public Exception {
 public:
  using Exception::Exception;
  const char* ClassName() const noexcept override { return "EExternal"; }
};

// Guarded code that left the harness's state broken: the x87 stack or the upper vector state in
// use, the signal dispositions or mask changed ("x87 stack not empty: missing EMMS").
class EBrokenState : public Exception {
 public:
  using Exception::Exception;
  const char* ClassName() const noexcept override { return "EBrokenState"; }
};

// Guarded code that did not return within its time limit.
class ETimedOut : public Exception {
 public:
  using Exception::Exception;
  const char* ClassName() const noexcept override { return "ETimedOut"; }
};

// Runs `action` on the calling thread. A fault inside it abandons the action at once and raises
// EExternal naming the signal; with a time limit (seconds, 0 for none), so does an action that
// has not returned when the limit has passed, raising ETimedOut ("did not return within 10 s").
// The frames it abandons are not unwound, so what they owned is leaked; the thread's registers,
// floating-point control and checked-call state are put back as they were before the action.
// An action that returns with a value on the x87 stack, the upper halves of the vector
// registers in use, or the signal dispositions or mask changed raises EBrokenState, with all of
// it put back; a fault or a time limit puts it back too.
// Every exception of `action` passes unchanged. Guards may nest, and any number of threads may
// run guarded actions at once; a checked call inside the action handles its candidate's faults
// itself.
void RunWithFaultGuard(const std::function<void()>& action, double timeLimitSeconds = 0);

// "External exception SIGSEGV (Segmentation fault)": the message of a fault.
std::string ExternalExceptionMessage(int signal);
// "did not return within 10 s": the message of a call or guarded action that overran `seconds`.
std::string DidNotReturnMessage(double seconds);
