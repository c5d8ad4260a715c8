/*
 * Supplies functions with the signature of a text-to-integer candidate that misbehave on purpose.
 * Several first obtain the reference's value and then end their process, damage its heap or alter
 * the result; others spin, fault or throw without consulting the reference. The ones that deviate
 * on particular texts compare through Text and otherwise hand the call on to the reference, so
 * they differ from it on just those inputs. CorruptingTheHeap needs two calls in one process to
 * take effect, as the first does the damage and the second runs into it.
 */
#include "tests/isolation/TestCandidates.h"

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string_view>

#include "candidates/StrToInt32RTLUnit.h"

namespace {

[[noreturn]] void Spin() {
  // The empty asm statement counts as a side effect, so the compiler has to keep the endless loop.
  for (;;) asm volatile("" ::: "memory");
}

// Turns a null pointer into an empty view, so that the comparisons below need no null check of
// their own.
std::string_view Text(const char* chars, std::size_t length) {
  return chars == nullptr ? std::string_view() : std::string_view(chars, length);
}

}  // namespace

int32_t ExitingWithZero(const char* chars, std::size_t length) {
  const int32_t value = ReferenceStrToInt32(chars, length);
  std::exit(0);
  return value;
}

namespace {

[[noreturn]] void HangingForEver() {
  // pause comes back after a signal handler has run, hence the loop.
  for (;;) pause();
}

}  // namespace

int32_t ExitingAfterAHangingHandler(const char* chars, std::size_t length) {
  const int32_t value = ReferenceStrToInt32(chars, length);
  std::atexit(HangingForEver);
  std::exit(5);
  return value;
}

int32_t ExitingWithThree(const char* chars, std::size_t length) {
  const int32_t value = ReferenceStrToInt32(chars, length);
  // Unlike exit, _exit skips atexit handlers and the destructors of statics.
  _exit(3);
  return value;
}

int32_t Aborting(const char* chars, std::size_t length) {
  const int32_t value = ReferenceStrToInt32(chars, length);
  std::abort();
  return value;
}

int32_t KillingItsProcess(const char* chars, std::size_t length) {
  const int32_t value = ReferenceStrToInt32(chars, length);
  raise(SIGKILL);
  return value;
}

int32_t CorruptingTheHeap(const char* chars, std::size_t length) {
  // Too large for malloc's per-thread caches, whose frees check nothing.
  constexpr std::size_t kBlockSize = 4096;
  constexpr std::size_t kChunkHeaderSize = 16;
  // Static, so that the second call in the same process finds the block that the first one
  // overran.
  static char* block = nullptr;
  const int32_t value = ReferenceStrToInt32(chars, length);
  if (block == nullptr) {
    block = static_cast<char*>(std::malloc(kBlockSize));
    // Through a volatile pointer, so that the compiler does not see the overrun.
    char* volatile wild = block;
    // Fills 4096 + 16 = 4112 bytes of a block of 4096.
    std::memset(wild, 0x5A, kBlockSize + kChunkHeaderSize);
  } else {
    std::free(block);
  }
  return value;
}

int32_t NeverReturning(const char*, std::size_t) {
  Spin();
}

int32_t NeverReturningDeaf(const char*, std::size_t) {
  sigset_t all;
  sigfillset(&all);
  // SIGKILL cannot be blocked, so another process can still end this one.
  pthread_sigmask(SIG_BLOCK, &all, nullptr);
  Spin();
}

int32_t WrongAfterNul(const char* chars, std::size_t length) {
  // The explicit length of 2 keeps the NUL in the view; without it the literal would end there and
  // match a plain "0".
  if (Text(chars, length) == std::string_view("0\0", 2)) return 1;
  return ReferenceStrToInt32(chars, length);
}

int32_t WrongOnLongHexZero(const char* chars, std::size_t length) {
  if (Text(chars, length) == "X000000000") return 1;
  return ReferenceStrToInt32(chars, length);
}

int32_t WrongOnTheLongestDecimals(const char* chars, std::size_t length) {
  const int32_t value = ReferenceStrToInt32(chars, length);
  const std::string_view text = Text(chars, length);
  return text == "876543210" || text == "2147483647" ? value - 1 : value;
}

int32_t RaisingIntOverflow(const char* chars, std::size_t length) {
  int32_t value = 0;
  if (TryReferenceStrToInt32(chars, length, value)) return value;
  const std::string_view text = Text(chars, length);
  // Ten or more characters, all of them digits, that the reference has rejected count as an
  // overflow; a rejected text such as "12a" goes on to RaiseInvalidInteger.
  if (text.size() > 9 && text.find_first_not_of("0123456789") == std::string_view::npos) {
    throw EIntOverflow("Integer overflow");
  }
  RaiseInvalidInteger(chars, length);
}

int32_t Faulting(const char*, std::size_t) {
  // Mapped once, on the first call, and kept for later ones. PROT_NONE makes every read of the
  // page fault.
  static void* const page = mmap(nullptr, static_cast<std::size_t>(sysconf(_SC_PAGESIZE)),
                                 PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  // The volatile access keeps the compiler from dropping or moving the read.
  return *static_cast<const volatile char*>(page);
}

int32_t RejectingEverything(const char* chars, std::size_t length) {
  RaiseInvalidInteger(chars, length);
}
