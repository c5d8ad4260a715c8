#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "registry/FunctionRegistry.h"
#include "tests/validation/FakeEngineForm.h"
#include "validation/FaultGuard.h"
#include "validation/ValidationTests.h"

namespace {

// One page that may not be read.
const volatile char* ForbiddenPage() {
  static void* const page = mmap(nullptr, static_cast<std::size_t>(sysconf(_SC_PAGESIZE)),
                                 PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return static_cast<const volatile char*>(page);
}

int32_t ReadingForbiddenMemory(const char*, std::size_t) {
  return *ForbiddenPage();
}

int32_t ExecutingAnIllegalInstruction(const char*, std::size_t) {
  __builtin_trap();
}

int32_t DividingByZero(const char*, std::size_t length) {
#if defined(__x86_64__)
  int32_t quotient = 1;
  asm volatile("xorl %%ecx, %%ecx\n\tcltd\n\tidivl %%ecx" : "+a"(quotient) : : "ecx", "edx");
  return quotient + static_cast<int32_t>(length);
#else
  raise(SIGFPE);
  return static_cast<int32_t>(length);
#endif
}

int32_t RaisingBusError(const char*, std::size_t length) {
  raise(SIGBUS);
  return static_cast<int32_t>(length);
}

class FaultGuard : public ::testing::Test {
 protected:
  void TearDown() override { StrToInt32Function = nullptr; }

  // Validates the candidate under the guard and returns the message of the EExternal it raised.
  std::string ValidationFault(TStrToInt32Function candidate) {
    StrToInt32Function = candidate;
    try {
      RunWithFaultGuard([] { ValidateSelectedFunction(); });
    } catch (const EExternal& e) {
      return e.Message();
    }
    return "no fault";
  }

  TFakeEngineForm form;
  TFakeEngineFormScope scope{form};
};

TEST_F(FaultGuard, TurnsEachFaultOfACandidateIntoAnExceptionAgainAndAgain) {
  const struct {
    TStrToInt32Function candidate;
    std::string signal;
  } cases[] = {
      {ReadingForbiddenMemory, "SIGSEGV"},
      {ExecutingAnIllegalInstruction, "SIGILL"},
      {DividingByZero, "SIGFPE"},
      {RaisingBusError, "SIGBUS"},
  };
  for (int round = 0; round < 3; ++round) {
    for (const auto& c : cases) {
      const std::string message = ValidationFault(c.candidate);
      EXPECT_TRUE(message.starts_with("External exception " + c.signal + " (")) << message;
    }
  }
  EXPECT_TRUE(form.shown.empty());
}

TEST_F(FaultGuard, LetsExceptionsPassAndRunsCleanCodeToItsEnd) {
  bool ran = false;
  RunWithFaultGuard([&ran] { ran = true; });
  EXPECT_TRUE(ran);
  try {
    RunWithFaultGuard([] { throw EConvertError("'x' is not a valid integer value"); });
    ADD_FAILURE() << "nothing raised";
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "'x' is not a valid integer value");
  }
}

TEST_F(FaultGuard, PutsBackTheHandlersItFound) {
  struct sigaction before {};
  sigaction(SIGSEGV, nullptr, &before);
  EXPECT_THROW(RunWithFaultGuard([] { ReadingForbiddenMemory(nullptr, 0); }), EExternal);
  struct sigaction after {};
  sigaction(SIGSEGV, nullptr, &after);
  EXPECT_EQ(after.sa_handler, before.sa_handler);
}

TEST_F(FaultGuard, AnInnerGuardCatchesItsFaultAndTheOuterOneStaysArmed) {
  int innerFaults = 0;
  EXPECT_THROW(RunWithFaultGuard([&innerFaults] {
                 try {
                   RunWithFaultGuard([] { ReadingForbiddenMemory(nullptr, 0); });
                 } catch (const EExternal&) {
                   ++innerFaults;
                 }
                 ExecutingAnIllegalInstruction(nullptr, 0);
               }),
               EExternal);
  EXPECT_EQ(innerFaults, 1);
}

}  // namespace
