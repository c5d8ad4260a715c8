#pragma once

#include <functional>

#include "candidates/SysUtils.h"

// A processor fault (SIGSEGV, SIGBUS, SIGILL or SIGFPE) inside guarded code.
class EExternal : public Exception {
 public:
  using Exception::Exception;
  const char* ClassName() const noexcept override { return "EExternal"; }
};

// Runs `action` on the calling thread. A fault inside it abandons the action at once and raises
// EExternal naming the signal; the frames it abandons are not unwound, so what they owned is
// leaked. Every exception of `action` passes unchanged. Guards may nest.
void RunWithFaultGuard(const std::function<void()>& action);
