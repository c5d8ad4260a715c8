#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <span>
#include <string>

#include "candidates/StrToInt32RTLUnit.h"
#include "candidates/TextRef.h"

// The one way the engine calls a candidate during validation (and the benchmark's probe): a batch
// of texts, each call checked. Nothing a candidate does can leave the harness in a state it did
// not choose: registers, stack pointer, flags and floating-point control are checked and put back,
// processor faults and calls that never return end the batch instead of the process.

// What one call gave when it ended one of the two ordinary ways.
struct TCallResult {
  int32_t Value = 0;      // the returned value, when not Rejected
  bool Rejected = false;  // raised EConvertError with InvalidIntegerMessage for the whole text
};

// How a batch ended. Every way but Completed concerns the text at index Calls.
enum class TBatchEnd : uint8_t {
  Completed,  // every text has its result
  Raised,     // the candidate raised something other than the rejection of the whole text
  Broken,     // it broke the calling convention: a callee-saved register, the stack pointer, the
              // direction flag, the x87 control word or MXCSR was not preserved, the x87 stack or
              // the upper halves of the vector registers were left in use, or the signal
              // dispositions or mask were changed (put back before the harness goes on)
  Faulted,    // a processor fault (SIGSEGV, SIGBUS, SIGILL, SIGFPE, a stack overflow)
  TimedOut,   // the call did not return within the call timeout
};

struct TBatchOutcome {
  std::size_t Calls = 0;  // results[0, Calls) are filled
  TBatchEnd End = TBatchEnd::Completed;
  // Raised: what the candidate raised. A rejection that quotes another text is an EConvertError
  // with the message for that text, exactly as if it had been thrown.
  std::exception_ptr Exception;
  // Broken, Faulted, TimedOut: what happened, for the failure report ("r14 not preserved",
  // "External exception SIGSEGV (Segmentation fault)", "did not return within 10 s").
  std::string Reason;
};

struct TCallSettings {
  // A rejection through RaiseInvalidInteger (or the candidate modules' raise routines) returns
  // straight to the harness instead of unwinding; off, every rejection is thrown as outside
  // validation. Both give the same results.
  bool FastRejection = true;
  // A call that has not returned after this many seconds ends the batch as TimedOut; 0 for none.
  double TimeoutSeconds = 10.0;
};

// Calls `candidate` on each text in order, writing results[i] for texts[i], until every text is
// done or one call ends abnormally. Thread-safe: each thread that calls it gets its own checking
// state (signal stack, frame) on first use. Never throws for anything the candidate does.
// On hosts other than x86-64 the register and flag checks are left out (a plain call).
TBatchOutcome CallCandidate(TStrToInt32Function candidate, std::span<const TTextRef> texts,
                            TCallResult* results, const TCallSettings& settings = {});

// What the checked call is measured against: the calls in a plain loop at a fixed alignment,
// nothing checked or guarded, each result written as the checked call writes it. A throw leaves
// it; a fault ends the process. Only for a program that measures.
void CallCandidateBare(TStrToInt32Function candidate, std::span<const TTextRef> texts,
                       TCallResult* results);

// For measuring what the checks cost against bare conversions of the same texts: while on, every
// batch of the process is called plainly instead (CallCandidateBare; a batch that throws is called
// again with each rejection thrown and caught, as outside validation). The batches in which every
// call returned a value are timed and counted, summed over the threads; the others only counted.
// Only for a program that measures: a fault ends the process.
void MeasureBareCalls(bool on);

struct TBareCallCount {
  uint64_t Nanoseconds = 0;  // of the batches timed
  uint64_t Texts = 0;        // in the batches timed
  uint64_t OtherTexts = 0;   // in the batches with a rejection or another exception
};
// The counts since they were last taken; taking them resets them.
TBareCallCount TakeBareCallCount();
