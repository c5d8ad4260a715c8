#pragma once

// The per-thread state of the checked calls, shared by the C++ side and the x86-64 assembler
// (validation/CallBatch.S), which reaches its fields through %fs by these offsets.

// clang-format off
#define S32_FRAME_LOOP_RSP 0        // the loop's stack pointer at each call; 0 when not in calls
#define S32_FRAME_CANDIDATE 8
#define S32_FRAME_TEXT_BIAS 16      // Texts - 2 * Results: the text of the call at Cursor is at
                                    // TextBias + 2 * Cursor
#define S32_FRAME_CURSOR 24         // the result of the call in progress, when not in calls
#define S32_FRAME_CURSOR_END 32     // one past the result of the run's last call
#define S32_FRAME_RANDOM 40         // the values of rbx, rbp, r12, r13, r14, r15
#define S32_FRAME_CHECKS 88         // byte: what is checked after every call (S32_CHECKS_...)
#define S32_FRAME_FAST 89           // byte: rejections return to the loop instead of throwing
#define S32_FRAME_VERIFIED 90       // byte: before the hook threw, the calls before it were known
                                    // to have kept their registers
#define S32_FRAME_UPPER_CHECK 91    // byte: the processor reports whether the upper halves of the
                                    // vector registers are in use (XGETBV 1)
#define S32_FRAME_X87_CW 92         // word: the harness's x87 control word
#define S32_FRAME_SCRATCH_CW 94     // word
#define S32_FRAME_MXCSR 96          // the harness's MXCSR
#define S32_FRAME_SCRATCH_MXCSR 100
#define S32_FRAME_EXIT 104          // how the run ended (S32_EXIT_...)
#define S32_FRAME_REASON 108        // what was broken (S32_REASON_...)
#define S32_FRAME_SIGNAL 112        // the signal of a fault
#define S32_FRAME_ABANDONED_SP 120  // the lowest stack pointer of frames left without unwinding
#define S32_FRAME_STACK_LOW 128     // the lowest address of this thread's stack
#define S32_FRAME_X87_ENV 136       // 28 bytes: the x87 environment, for its tag word

// While a run is in its calls, the cursor lives at this offset from the loop's stack pointer. The
// 32 bytes just above the candidate's return address stay unused: a candidate that writes there,
// as a callee may on other platforms, harms nothing.
#define S32_LOOP_CURSOR 32

// How a run of calls ended.
#define S32_EXIT_DONE 0        // every call of the run returned, every check passed
#define S32_EXIT_BROKEN 1      // a violation, pinned to the call at Cursor
#define S32_EXIT_UNVERIFIED 2  // a deferred check failed at some call up to Cursor
#define S32_EXIT_REJECTED 3    // the call at Cursor rejected its text from inside its frame;
                               // the calls before it in this run are not yet verified
#define S32_EXIT_FAULTED 4
#define S32_EXIT_TIMED_OUT 5

// What a run checks after every call, beside the stack pointer; the rest is checked at the end of
// the run and at each rejection.
#define S32_CHECKS_DEFERRED 0   // one register in turn (validation/CallBatch.S)
#define S32_CHECKS_REGISTERS 1  // the callee-saved registers
#define S32_CHECKS_ALL 2        // the registers, the direction flag, x87 control word and MXCSR

// What a violation broke: 1 to 6 name rbx, rbp, r12 to r15 in the order of S32_FRAME_RANDOM.
#define S32_REASON_STACK_POINTER 7
#define S32_REASON_DIRECTION_FLAG 8
#define S32_REASON_X87_CONTROL 9
#define S32_REASON_MXCSR 10
#define S32_REASON_X87_STACK 11     // a value left on the x87 stack, or MMX state without EMMS
#define S32_REASON_UPPER_VECTOR 12  // the upper halves of the vector registers left in use

// The XINUSE bits of the upper halves that VZEROUPPER clears: YMM_Hi128 and ZMM_Hi256.
#define S32_XINUSE_UPPER_MASK 0x44
// The tag word of an empty x87 stack, at this offset in the environment.
#define S32_X87_ENV_TAG 8
#define S32_X87_TAG_EMPTY 0xFFFF

// The MXCSR bits a callee must preserve: the control bits, not the sticky exception flags.
#define S32_MXCSR_CONTROL_MASK 0xFFC0
// clang-format on

#ifndef __ASSEMBLER__

#include <cstddef>
#include <cstdint>

#include "validation/CandidateCall.h"

struct TCallFrame {
  uint64_t LoopRsp;
  TStrToInt32Function Candidate;
  uintptr_t TextBias;
  TCallResult* Cursor;
  TCallResult* CursorEnd;
  uint64_t Random[6];
  uint8_t Checks;
  uint8_t Fast;
  uint8_t Verified;
  uint8_t UpperCheck;
  uint16_t X87Cw;
  uint16_t ScratchCw;
  uint32_t Mxcsr;
  uint32_t ScratchMxcsr;
  uint32_t Exit;
  uint32_t Reason;
  uint32_t Signal;
  uint32_t Padding2;
  uint64_t AbandonedSp;
  uint64_t StackLow;
  uint8_t X87Env[32];
  // C++ only from here on.
  const TTextRef* Texts;
  TCallResult* Results;
  // Counts the runs of calls, so that the watchdog tells a new run from a stalled one.
  uint64_t Generation;
  // The run and call the watchdog found stalled when it sent its signal.
  uint64_t StalledGeneration;
  TCallResult* StalledCursor;
  // The portable call's recovery point while it is in calls (a sigjmp_buf), else null.
  void* PortableRecovery;
  // What the last fault of this thread did to guarded texts (TTextFault).
  uint8_t TextFault;

  std::size_t Index() const { return static_cast<std::size_t>(Cursor - Results); }
  const TTextRef& Text() const { return Texts[Index()]; }
};

static_assert(offsetof(TCallFrame, LoopRsp) == S32_FRAME_LOOP_RSP);
static_assert(offsetof(TCallFrame, Candidate) == S32_FRAME_CANDIDATE);
static_assert(offsetof(TCallFrame, TextBias) == S32_FRAME_TEXT_BIAS);
static_assert(offsetof(TCallFrame, Cursor) == S32_FRAME_CURSOR);
static_assert(offsetof(TCallFrame, CursorEnd) == S32_FRAME_CURSOR_END);
static_assert(offsetof(TCallFrame, Random) == S32_FRAME_RANDOM);
static_assert(offsetof(TCallFrame, Checks) == S32_FRAME_CHECKS);
static_assert(offsetof(TCallFrame, Fast) == S32_FRAME_FAST);
static_assert(offsetof(TCallFrame, Verified) == S32_FRAME_VERIFIED);
static_assert(offsetof(TCallFrame, X87Cw) == S32_FRAME_X87_CW);
static_assert(offsetof(TCallFrame, ScratchCw) == S32_FRAME_SCRATCH_CW);
static_assert(offsetof(TCallFrame, Mxcsr) == S32_FRAME_MXCSR);
static_assert(offsetof(TCallFrame, ScratchMxcsr) == S32_FRAME_SCRATCH_MXCSR);
static_assert(offsetof(TCallFrame, Exit) == S32_FRAME_EXIT);
static_assert(offsetof(TCallFrame, Reason) == S32_FRAME_REASON);
static_assert(offsetof(TCallFrame, Signal) == S32_FRAME_SIGNAL);
static_assert(offsetof(TCallFrame, AbandonedSp) == S32_FRAME_ABANDONED_SP);
static_assert(offsetof(TCallFrame, StackLow) == S32_FRAME_STACK_LOW);
static_assert(offsetof(TCallFrame, UpperCheck) == S32_FRAME_UPPER_CHECK);
static_assert(offsetof(TCallFrame, X87Env) == S32_FRAME_X87_ENV);
// The loop stores a result as one 8-byte word, the value, then Rejected as its fifth byte, and
// finds a text at twice its result's offset.
static_assert(sizeof(TCallResult) == 8 && offsetof(TCallResult, Rejected) == 4);
static_assert(sizeof(TTextRef) == 2 * sizeof(TCallResult) && offsetof(TTextRef, Length) == 8);

// This thread's frame. Plain thread-local storage, so that the assembler and the signal handler
// reach it without a constructor; the assembler addresses it in the local-exec model, so the
// engine links into executables only.
extern "C" __thread TCallFrame S32CallFrame;

#endif
