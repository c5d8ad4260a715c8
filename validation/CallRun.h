#pragma once

// One run of calls over this thread's frame (validation/CallFrame.h): the part of a checked call
// that differs between x86-64, where registers and flags are checked (CallRunChecked.cpp with
// CallBatch.S), and other hosts, where the call is plain (CallRunPortable.cpp).

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

#include "validation/CallFrame.h"

class TThreadCallState;

// The run ended with an exception out of the candidate (beside the S32_EXIT_... codes).
inline constexpr uint32_t kExitThrown = 100;

struct TRun {
  uint32_t Exit = S32_EXIT_DONE;
  std::size_t Index = 0;  // the call concerned, unless Exit is S32_EXIT_DONE
  // Broken, Unverified: what was broken. Thrown: what the candidate left changed of the direction
  // flag, the x87 control word and MXCSR (put back already), or 0.
  uint32_t Reason = 0;
  int Signal = 0;         // Faulted
  uint8_t TextFault = 0;  // Faulted: on guarded texts (TTextFault)
  // Thrown: the calls of this run before Index kept their registers (so need no second look).
  bool Verified = false;
  std::exception_ptr Exception;   // Thrown
  bool RejectsWholeText = false;  // Thrown: the exception is the rejection of the text at Index
};

class EConvertError;

// EConvertError (or a class derived from it) with InvalidIntegerMessage for all of `text`.
bool QuotesWholeText(const EConvertError& error, const TTextRef& text);

// What a run checks after every call (beside the stack pointer); the rest waits for the end of
// the run and for rejections. Checking everything pins a violation to its call.
enum class TChecks : uint8_t {
  Deferred = S32_CHECKS_DEFERRED,
  Registers = S32_CHECKS_REGISTERS,
  All = S32_CHECKS_ALL,
};

// Calls the frame's candidate on texts [from, to) with fresh register values. The portable runs
// check nothing, and every one of them is Verified.
TRun RunCalls(TThreadCallState& state, std::size_t from, std::size_t to, TChecks checks);

// The processor tells whether the upper halves of the vector registers are in use (XGETBV 1), and
// the answer follows VZEROUPPER (some report them in use for ever): the check of runs is on.
bool UpperVectorStateReported();

// After calls outside a run of checked calls (a timed loop): what they left of the x87 stack and
// the upper vector state (S32_REASON_X87_STACK, S32_REASON_UPPER_VECTOR, 0 for nothing), with the
// harness's put back.
uint32_t LeftStateReason();

// The calls of a batch in a plain loop, nothing checked or guarded; a throw leaves it.
void RunBareCalls(TStrToInt32Function candidate, const TTextRef* texts, TCallResult* results,
                  std::size_t count);

// What the failure reports call a broken rule (S32_REASON_...): "r14 not preserved".
std::string CallingConventionReason(uint32_t reason);

// The result of the call in progress: safe to call from the watchdog for another thread (whose
// stack it may read) and from a signal handler.
TCallResult* CurrentCursor(const TCallFrame& frame);

// From the signal handler of this thread: ends its run of calls with `exit` (a fault or a stall),
// if it is inside one, by resuming at the run's recovery; returns false when it is not.
bool EndRunOfCalls(TCallFrame& frame, void* signalContext, uint32_t exit, int signal);
