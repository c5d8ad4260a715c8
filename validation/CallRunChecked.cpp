#include <cpuid.h>
#include <cxxabi.h>
#include <signal.h>
#include <ucontext.h>
#include <unwind.h>

#include "candidates/StrToInt32RTLUnit.h"
#include "candidates/SysUtils.h"
#include "validation/CallRun.h"
#include "validation/CallThread.h"

extern "C" {
// validation/CallBatch.S
uint32_t S32RunCalls();
uint32_t S32ControlReason();
uint32_t S32StateReason();
void S32RunBareCalls(const TTextRef* texts, TCallResult* results, std::size_t count,
                     TStrToInt32Function candidate);
void S32RejectionEntry();
void S32CallRecovery();
}

namespace {

constexpr uint64_t kDirectionFlag = 0x400;

TCallResult* const* LoopCursor(uint64_t loopRsp) {
  return reinterpret_cast<TCallResult* const*>(loopRsp + S32_LOOP_CURSOR);
}

// The raise routines hand their rejections to the hook while the run is in its calls.
class TCallsInProgress {
 public:
  TCallsInProgress() : outerHook_(RejectionHook) {
    RejectionHook = reinterpret_cast<const void*>(&S32RejectionEntry);
  }
  ~TCallsInProgress() { RejectionHook = outerHook_; }
  TCallsInProgress(const TCallsInProgress&) = delete;
  TCallsInProgress& operator=(const TCallsInProgress&) = delete;

 private:
  const void* const outerHook_;
};

// Inside the handler of an exception out of the run.
void TakeThrown(TRun& run) {
  // The harness's flags and floating-point control first: the candidate's may still be set.
  run.Reason = S32ControlReason();
  run.Exit = kExitThrown;
  run.Exception = std::current_exception();
  // Checked after every call, the registers of the calls before it need no second look.
  run.Verified = S32CallFrame.Verified != 0 || S32CallFrame.Checks != S32_CHECKS_DEFERRED;
}

}  // namespace

TRun RunCalls(TThreadCallState& state, std::size_t from, std::size_t to, TChecks checks) {
  TCallFrame& frame = S32CallFrame;
  frame.TextBias =
      reinterpret_cast<uintptr_t>(frame.Texts) - 2 * reinterpret_cast<uintptr_t>(frame.Results);
  __atomic_store_n(&frame.Cursor, frame.Results + from, __ATOMIC_RELAXED);
  frame.CursorEnd = frame.Results + to;
  frame.Checks = static_cast<uint8_t>(checks);
  frame.Verified = 0;
  state.FillRandom(frame.Random);
  __atomic_store_n(&frame.Generation, frame.Generation + 1, __ATOMIC_RELAXED);
  TRun run;
  try {
    const TCallsInProgress inProgress;
    run.Exit = S32RunCalls();
  } catch (const abi::__forced_unwind&) {
    throw;
  } catch (const EConvertError& error) {
    TakeThrown(run);
    run.RejectsWholeText = QuotesWholeText(error, frame.Text());
  } catch (...) {
    TakeThrown(run);
  }
  run.Index = frame.Index();
  if (run.Exit != kExitThrown) {
    run.Reason = frame.Reason;
    run.Signal = static_cast<int>(frame.Signal);
    run.TextFault = frame.TextFault;
  }
  return run;
}

// The personality routine of S32RunCalls: a throw that leaves the run takes the cursor back and
// disarms the run while it unwinds the run's frame, so that a fault or a stall after that is no
// longer taken for the candidate's, and nothing runs in the frame.
extern "C" _Unwind_Reason_Code S32RunCallsPersonality(int, _Unwind_Action actions,
                                                      _Unwind_Exception_Class, _Unwind_Exception*,
                                                      _Unwind_Context*) {
  TCallFrame& frame = S32CallFrame;
  if ((actions & _UA_CLEANUP_PHASE) != 0 && frame.LoopRsp != 0) {
    frame.Cursor = *LoopCursor(frame.LoopRsp);
    frame.LoopRsp = 0;
  }
  return _URC_CONTINUE_UNWIND;
}

// Not instrumented: another thread's stack may hold a sanitizer's poisoned shadow where the run's
// frame was a moment ago.
[[gnu::no_sanitize_address]] TCallResult* CurrentCursor(const TCallFrame& frame) {
  const uint64_t loopRsp = __atomic_load_n(&frame.LoopRsp, __ATOMIC_RELAXED);
  if (loopRsp == 0) return __atomic_load_n(&frame.Cursor, __ATOMIC_RELAXED);
  return __atomic_load_n(LoopCursor(loopRsp), __ATOMIC_RELAXED);
}

bool EndRunOfCalls(TCallFrame& frame, void* signalContext, uint32_t exit, int signal) {
  // Armed, the run's frame is intact: the candidate's frames lie below it, and a throw that
  // leaves the run disarms it on its way through the run's frame.
  if (frame.LoopRsp == 0) return false;
  auto& registers = static_cast<ucontext_t*>(signalContext)->uc_mcontext.gregs;
  const uint64_t stackPointer = static_cast<uint64_t>(registers[REG_RSP]);
  frame.Exit = exit;
  frame.Signal = static_cast<uint32_t>(signal);
  frame.Reason = 0;
  frame.AbandonedSp = stackPointer;
  registers[REG_RIP] = reinterpret_cast<greg_t>(&S32CallRecovery);
  registers[REG_RSP] = static_cast<greg_t>(frame.LoopRsp);
  registers[REG_EFL] &= ~static_cast<greg_t>(kDirectionFlag);
  return true;
}

bool UpperVectorStateReported() {
  constexpr unsigned kOsXsave = 1u << 27, kAvx = 1u << 28, kXcr0Avx = 1u << 2, kXinuse = 1u << 2;
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0 || (ecx & kOsXsave) == 0 || (ecx & kAvx) == 0) {
    return false;
  }
  unsigned xcr0 = 0, high = 0;
  asm volatile("xgetbv" : "=a"(xcr0), "=d"(high) : "c"(0));
  if ((xcr0 & kXcr0Avx) == 0) return false;
  if (__get_cpuid_count(0xD, 1, &eax, &ebx, &ecx, &edx) == 0 || (eax & kXinuse) == 0) return false;
  unsigned inUse = 0;
  asm volatile("vzeroupper\n\txgetbv" : "=a"(inUse), "=d"(high) : "c"(1));
  return (inUse & S32_XINUSE_UPPER_MASK) == 0;
}

uint32_t LeftStateReason() {
  return S32StateReason();
}

void RunBareCalls(TStrToInt32Function candidate, const TTextRef* texts, TCallResult* results,
                  std::size_t count) {
  S32RunBareCalls(texts, results, count, candidate);
}
