/*
 * Holds C++ candidates that reject, throw, spin, fault or exhaust the stack, so that tests can see
 * how a caller copes with each ending. They share two recursive helpers, one of fixed depth and
 * one without end, and a page that cannot be read.
 */
#include "tests/callpath/HostileCandidates.h"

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
