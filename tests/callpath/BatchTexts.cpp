/*
 * Turns batch outcomes into plain values and strings that tests can compare, with the reference
 * conversion giving the expected results. It also samples processor control state, so that a
 * reading taken before a batch can be compared with one after it.
 */
#include "tests/callpath/BatchTexts.h"

#include <thread>

#include "candidates/StrToInt32RTLUnit.h"
#include "candidates/SysUtils.h"
#include "validation/CallRun.h"

TCallResult ReferenceResult(const AnsiString& text) {
  int32_t value = 0;
  if (TryReferenceStrToInt32(text, value)) return {value, false};
  // operator== compares Value as well, so a rejected result matches only if it also holds 0.
  return {0, true};
}

std::string EndName(TBatchEnd end) {
  switch (end) {
    case TBatchEnd::Completed:
      return "Completed";
    case TBatchEnd::Raised:
      return "Raised";
    case TBatchEnd::Broken:
      return "Broken";
    case TBatchEnd::Faulted:
      return "Faulted";
    case TBatchEnd::TimedOut:
      return "TimedOut";
  }
  return "unknown";
}

std::string ExceptionText(const TBatchOutcome& outcome) {
  if (!outcome.Exception) return "";
  try {
    std::rethrow_exception(outcome.Exception);
  } catch (const Exception& error) {
    return std::string(error.ClassName()) + ": " + error.Message();
  } catch (const std::exception& error) {
    return error.what();
  } catch (...) {
    return "an exception of unknown type";
  }
}

TControlState ReadControlState() {
  TControlState state;
#if defined(__x86_64__)
  uint64_t flags = 0;
  asm volatile("stmxcsr %0" : "=m"(state.Mxcsr));
  // Only the control bits: the exception flags are sticky, and the harness's own floating-point
  // work (a timeout's arithmetic, say) may raise them.
  state.Mxcsr &= 0xFFC0;
  asm volatile("fnstcw %0" : "=m"(state.X87ControlWord));
  asm volatile("pushfq\n\tpopq %0" : "=r"(flags));
  state.DirectionFlag = (flags & 0x400) != 0;
  uint16_t environment[14];
  // FNSTENV masks the x87 exceptions once it has stored the 28-byte environment; FLDENV loads it
  // back, so reading changes nothing. The tag word is at byte 8, hence index 4.
  asm volatile("fnstenv %0\n\tfldenv %0" : "=m"(environment));
  state.X87TagWord = environment[4];
  // XGETBV with ECX = 1 faults on processors that lack it, so support is asked first.
  if (UpperVectorStateReported()) {
    uint32_t inUse = 0, high = 0;
    asm volatile("xgetbv" : "=a"(inUse), "=d"(high) : "c"(1));
    state.UpperVectorInUse = (inUse & S32_XINUSE_UPPER_MASK) != 0;
  }
#endif
  return state;
}

void OnAThreadOfItsOwn(const std::function<void()>& body) {
  // An exception that escapes the body ends the process through std::terminate; it does not reach
  // the caller.
  std::thread(body).join();
}
