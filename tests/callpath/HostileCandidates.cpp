#include "tests/callpath/HostileCandidates.h"

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include "candidates/StrToInt32RTLUnit.h"
#include "candidates/SysUtils.h"

namespace {

constexpr int kDepth = 40;

// Recursion that neither inlines nor turns into a loop, so that each level keeps a frame.
[[gnu::noinline]] int32_t Descend(const char* chars, std::size_t length, int depth) {
  if (depth == 0) return ReferenceStrToInt32(chars, length);
  // Storing the result in a volatile leaves work after the call, so it cannot become a tail call.
  volatile int32_t below = Descend(chars, length, depth - 1);
  return below;
}

// A page of stack per level, until there is none.
[[gnu::noinline]] int32_t Deeper(int depth) {
  volatile char page[4096];
  page[0] = static_cast<char>(depth);
  if (depth < 0) return 0;
  // Reading the page after the call keeps it in use across the recursion.
  return Deeper(depth + 1) + page[0];
}

const volatile char* ForbiddenPage() {
  // Mapped once, on first use, and kept for the life of the process; initialization is
  // thread-safe.
  static void* const page = mmap(nullptr, static_cast<std::size_t>(sysconf(_SC_PAGESIZE)),
                                 PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return static_cast<const volatile char*>(page);
}

void ItsOwnHandler(int) {}

}  // namespace

int32_t RejectsAnotherTextInFrame(const char*, std::size_t) {
  static const char other[] = "other";
  RaiseInvalidInteger(other, 5);
}

int32_t RaisesFromADeepFrame(const char* chars, std::size_t length) {
  return Descend(chars, length, kDepth);
}

int32_t ThrowsIntOverflowOn13(const char* chars, std::size_t length) {
  if (length == 2 && chars[0] == '1' && chars[1] == '3') throw EIntOverflow("Integer overflow");
  return ReferenceStrToInt32(chars, length);
}

int32_t NeverReturnsInCpp(const char*, std::size_t) {
  // The volatile condition keeps the compiler from assuming that the loop ends.
  for (volatile bool spinning = true; spinning;) {
  }
  return 0;
}

int32_t ReadsForbiddenMemory(const char*, std::size_t) {
  return *ForbiddenPage();
}

int32_t OverflowsTheStackInCpp(const char*, std::size_t) {
  return Deeper(0);
}

int32_t BlocksASignal(const char* chars, std::size_t length) {
  sigset_t blocked;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGUSR2);
  pthread_sigmask(SIG_BLOCK, &blocked, nullptr);
  return ReferenceStrToInt32(chars, length);
}

int32_t InstallsItsOwnSegvHandler(const char* chars, std::size_t length) {
  struct sigaction action {};
  action.sa_handler = ItsOwnHandler;
  sigemptyset(&action.sa_mask);
  sigaction(SIGSEGV, &action, nullptr);
  return ReferenceStrToInt32(chars, length);
}

// Not instrumented: the harness is to see what it does, not a sanitizer.
[[gnu::no_sanitize_address]] int32_t WritesIntoItsText(const char* chars, std::size_t length) {
  if (chars != nullptr) *const_cast<volatile char*>(chars) = chars[0];
  return ReferenceStrToInt32(chars, length);
}

// Not instrumented: the harness is to see what it does, not a sanitizer.
[[gnu::no_sanitize_address]] int32_t ReadsBeforeItsText(const char* chars, std::size_t length) {
  if (chars != nullptr) static_cast<void>(*(reinterpret_cast<const volatile char*>(chars) - 1));
  return ReferenceStrToInt32(chars, length);
}

// Not instrumented: the harness is to see what it does, not a sanitizer.
[[gnu::no_sanitize_address]] int32_t ReadsPastItsNulsPage(const char* chars, std::size_t length) {
  if (chars != nullptr) {
    const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const uintptr_t next = (reinterpret_cast<uintptr_t>(chars + length) / page + 1) * page;
    static_cast<void>(*reinterpret_cast<const volatile char*>(next));
  }
  return ReferenceStrToInt32(chars, length);
}
