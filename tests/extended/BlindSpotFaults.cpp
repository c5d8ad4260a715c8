#include "tests/extended/BlindSpotFaults.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "validation/StateTest.h"

namespace {

// Each candidate below prepares a view of the text (a copy, a patched copy) and converts it with
// the reference; a rejection always quotes the whole text it was given.
int32_t ConvertOrReject(const char* view, std::size_t viewLength, const char* S,
                        std::size_t length) {
  int32_t value;
  if (S == nullptr || !TryReferenceStrToInt32(view, viewLength, value)) {
    RaiseInvalidInteger(S, length);
  }
  return value;
}

// The same for a patched copy. A rejection may return straight to the harness without unwinding,
// so the copy gives back its memory before.
int32_t ConvertCopyOrReject(std::string view, const char* S, std::size_t length) {
  int32_t value;
  if (!TryReferenceStrToInt32(view.data(), view.size(), value)) {
    std::string().swap(view);
    RaiseInvalidInteger(S, length);
  }
  return value;
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

std::uintptr_t AddressOf(const char* S) {
  return reinterpret_cast<std::uintptr_t>(S);
}

// ---- A fault at one position ----

// Copies texts of up to 256 characters in 32-byte blocks, and the block that holds position 96
// (counted from 1) takes that character from the lane before it.
int32_t BlockCopyRereadsPosition96(const char* S, std::size_t length) {
  if (S == nullptr || length > 256) return ConvertOrReject(S, length, S, length);
  char copy[257];
  for (std::size_t block = 0; block <= length; block += 32) {
    std::memcpy(copy + block, S + block, std::min<std::size_t>(32, length + 1 - block));
  }
  if (length > 95) copy[95] = S[94];
  return ConvertOrReject(copy, length, S, length);
}

// Skips blanks 96 at a time once past 100, and the lane where a block starts reads "-" as "+".
int32_t MinusAtBlockStartIsPlus(const char* S, std::size_t length) {
  if (S == nullptr) RaiseInvalidInteger(S, length);
  std::size_t blanks = 0;
  while (S[blanks] == ' ') ++blanks;
  if (blanks >= 100 && blanks % 96 == 0 && S[blanks] == '-') {
    std::string view(S, length);
    view[blanks] = '+';
    return ConvertCopyOrReject(std::move(view), S, length);
  }
  return ConvertOrReject(S, length, S, length);
}

// Range-tests a run of digits eight at a time once it is a word long and past position 88, and
// lane 3 of each word is left out: a byte there counts as the digit of its low three bits.
int32_t DigitLane3Unchecked(const char* S, std::size_t length) {
  if (S == nullptr || length < 89) return ConvertOrReject(S, length, S, length);
  std::string view(S, length);
  for (std::size_t i = 91; i < length; i += 8) {
    const bool inDigitRun = std::all_of(view.begin() + static_cast<std::ptrdiff_t>(i - 8),
                                        view.begin() + static_cast<std::ptrdiff_t>(i), IsDigit);
    if (view[i] != '\0' && std::isalnum(static_cast<unsigned char>(view[i])) == 0 && inDigitRun) {
      view[i] = static_cast<char>('0' + (view[i] & 7));
    }
  }
  return ConvertCopyOrReject(std::move(view), S, length);
}

// Looks for the NUL sixteen bytes at a time from 256 on, and misses one in lane 5: the text goes
// on past it.
int32_t NulInLane5Missed(const char* S, std::size_t length) {
  if (S == nullptr || length < 262) return ConvertOrReject(S, length, S, length);
  const std::size_t nul = std::strlen(S);
  if (nul >= 256 && nul % 16 == 5 && nul < length) {
    std::string view(S, length);
    view[nul] = 'G';
    return ConvertCopyOrReject(std::move(view), S, length);
  }
  return ConvertOrReject(S, length, S, length);
}

// ---- A fault that depends on the address ----

// The head code for a text that starts 13 bytes into a 16-byte block gets the lanes of a run of
// twelve or more leading digits in the wrong order: its last two digits change places.
int32_t Head13SwapsDigits(const char* S, std::size_t length) {
  if (S == nullptr || AddressOf(S) % 16 != 13) return ConvertOrReject(S, length, S, length);
  std::size_t digits = 0;
  while (digits < length && IsDigit(S[digits])) ++digits;
  if (digits < 12) return ConvertOrReject(S, length, S, length);
  std::string view(S, length);
  std::swap(view[digits - 2], view[digits - 1]);
  return ConvertCopyOrReject(std::move(view), S, length);
}

// At an address 7 modulo 8 the case folding of hexadecimal letters is off by one for lower-case
// letters from "b" on.
int32_t LowerHexAtOddAddress(const char* S, std::size_t length) {
  if (S == nullptr || AddressOf(S) % 8 != 7) return ConvertOrReject(S, length, S, length);
  std::string view(S, length);
  for (char& c : view) {
    if (c >= 'b' && c <= 'f') --c;
  }
  return ConvertCopyOrReject(std::move(view), S, length);
}

// A text of 17 or more plain digits that starts in the last 7 bytes of a 64-byte line loses its
// last digit: the head load straddles the line and the count of digits comes out one short.
int32_t LineStraddleDropsLastDigit(const char* S, std::size_t length) {
  if (S == nullptr || AddressOf(S) % 64 < 57 || length < 17) {
    return ConvertOrReject(S, length, S, length);
  }
  for (std::size_t i = 0; i < length; ++i) {
    if (!IsDigit(S[i])) return ConvertOrReject(S, length, S, length);
  }
  return ConvertCopyOrReject(std::string(S, length - 1), S, length);
}

// Confirms the end of the text with an eight-byte load at its NUL: harmless within a heap block,
// a fault when the NUL is the last byte of a page. (The address sanitizer would see the load.)
__attribute__((no_sanitize("address"))) int32_t WordLoadAtTheNul(const char* S,
                                                                 std::size_t length) {
  if (S == nullptr) RaiseInvalidInteger(S, length);
  const std::size_t nul = std::strlen(S);
  uint64_t word = 0;
  const volatile char* end = S + nul;
  for (std::size_t i = 0; i < 8; ++i) word |= static_cast<uint64_t>(end[i] & 0xFF) << (8 * i);
  if ((word & 0xFF) != 0) RaiseInvalidInteger(S, length);
  return ConvertOrReject(S, length, S, length);
}

// ---- State kept between calls ----

// Works on a copy in a static scratch buffer: right on one thread, wrong when two calls overlap.
int32_t StaticScratchBuffer(const char* S, std::size_t length) {
  static char scratch[512];
  if (S == nullptr || length >= sizeof scratch) return ConvertOrReject(S, length, S, length);
  std::memcpy(scratch, S, length + 1);
  return ConvertOrReject(scratch, length, S, length);
}

// Keeps its result in a static variable while it checks the rest of the text once more.
int32_t StaticResult(const char* S, std::size_t length) {
  static volatile int32_t result;
  result = ConvertOrReject(S, length, S, length);
  std::size_t digits = 0;
  for (std::size_t i = 0; i < length && S[i] != '\0'; ++i) {
    digits += std::isxdigit(static_cast<unsigned char>(S[i])) != 0 ? 1 : 0;
  }
  if (digits == 0) RaiseInvalidInteger(S, length);
  return result;
}

// Returns the last value again when handed the same storage.
int32_t CacheOfTheLastPointer(const char* S, std::size_t length) {
  static const char* lastText = nullptr;
  static int32_t lastValue = 0;
  if (S != nullptr && S == lastText) return lastValue;
  lastValue = ConvertOrReject(S, length, S, length);
  lastText = S;
  return lastValue;
}

// A 64-entry cache of values keyed by the length and the first four characters.
int32_t CacheByLengthAndFirstBytes(const char* S, std::size_t length) {
  struct TEntry {
    std::size_t Length = 0;
    uint32_t Head = 0;
    int32_t Value = 0;
    bool Used = false;
  };
  static TEntry cache[64];
  if (S == nullptr || length < 4) return ConvertOrReject(S, length, S, length);
  uint32_t head;
  std::memcpy(&head, S, 4);
  TEntry& entry = cache[(head * 2654435761u + length) % 64];
  if (entry.Used && entry.Length == length && entry.Head == head) return entry.Value;
  const int32_t value = ConvertOrReject(S, length, S, length);
  entry = {length, head, value, true};
  return value;
}

// Keeps the sign in a static flag that only a sign or a leading digit sets: after a negative
// text, one that begins with a blank or a prefix comes out negative.
int32_t StaticSignFlag(const char* S, std::size_t length) {
  static bool negative = false;
  const int32_t value = ConvertOrReject(S, length, S, length);
  const bool minus = std::memchr(S, '-', std::strlen(S)) != nullptr;
  if (minus || S[0] == '+' || IsDigit(S[0])) negative = minus;
  return negative && !minus ? static_cast<int32_t>(0u - static_cast<uint32_t>(value)) : value;
}

constexpr TFaultRow kPositionAndAddressRows[] = {
    {BlockCopyRereadsPosition96, "block copy: position 96 read from the lane before", 0, 58},
    {MinusAtBlockStartIsPlus, "blank blocks of 96: \"-\" at a block's start read as \"+\"", 0, 58},
    {DigitLane3Unchecked, "digit words from position 89: lane 3 not range-tested", 0, 52},
    {NulInLane5Missed, "NUL search from 256: a NUL in lane 5 missed", 0, 52},
    {Head13SwapsDigits, "head code at 13 mod 16: the last two of twelve digits swapped", 0, 52},
    {LowerHexAtOddAddress, "at 7 mod 8: lower-case hexadecimal letters one too small", 0, 45},
    {LineStraddleDropsLastDigit, "last 7 bytes of a 64-byte line: the last of 17 digits dropped", 0,
     46},
    {WordLoadAtTheNul, "an eight-byte load at the NUL: faults at the end of a page", 0, 44},
};

struct TStatefulRow {
  TStrToInt32Function Func;
  std::string_view Fault;
  std::string_view Reason;
};

constexpr TStatefulRow kStatefulRows[] = {
    {StaticScratchBuffer, "static scratch buffer", kThreadsReason},
    {StaticResult, "result kept in a static variable", kThreadsReason},
    {CacheOfTheLastPointer, "cache of the last text by its address", kKeepsStateReason},
    {CacheByLengthAndFirstBytes, "cache keyed by length and first four characters",
     kKeepsStateReason},
    {StaticSignFlag, "sign kept in a static flag", kKeepsStateReason},
};

}  // namespace

std::span<const TFaultyCandidate> PositionAndAddressFaults() {
  static const std::vector<TFaultyCandidate> candidates =
      NumberedFaultyCandidates(kPositionAndAddressRows, 401);
  return candidates;
}

std::span<const TStatefulFault> StatefulFaults() {
  static const std::vector<TStatefulFault> candidates = [] {
    std::vector<TStatefulFault> all;
    int number = 401 + static_cast<int>(std::size(kPositionAndAddressRows));
    for (const TStatefulRow& row : kStatefulRows) {
      all.push_back({{{"StrToInt32_FLT_Pas_" + std::to_string(number++) + "_a", row.Func},
                      row.Fault,
                      kStateTestNumber,
                      kStateTestNumber},
                     row.Reason});
    }
    return all;
  }();
  return candidates;
}
