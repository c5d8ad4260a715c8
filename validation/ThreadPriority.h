#pragma once

// The two levels to which the validation commands lower the calling thread's priority.
//   Lowest: the lowest nice value of the normal scheduling policy.
//   Idle:   the idle scheduling policy, which runs only when nothing else wants the processor.
enum class TThreadPriority { Lowest, Idle };

// Puts the calling thread, and no other, at `priority`; false when the system refuses.
bool SetCurrentThreadPriority(TThreadPriority priority);

// The error of a refused priority change: "SetThreadPriority to THREAD_PRIORITY_LOWEST failed" or
// "SetThreadPriority to THREAD_PRIORITY_IDLE failed".
[[noreturn]] void RaiseThreadPriorityFailed(TThreadPriority priority);
