#include "tests/fuzz/HostileCandidates.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

// What a hostile candidate does with a text.
enum THostileVerdict : int32_t {
  hvReject = 0,      // raise EConvertError, as the reference does
  hvReturn = 1,      // return the reference's value
  hvMisbehave = 2,   // the rare text: return the reference's value and break the rule
};

namespace {

bool IsHexPrefixAt(const char* p) {
  return *p == '$' || *p == 'x' || *p == 'X' || (p[0] == '0' && (p[1] == 'x' || p[1] == 'X'));
}

// A valid text of blanks, "-", a hexadecimal prefix and digits whose pattern has its top bit set:
// its value is the wrapped negation, 1 to 2147483647 or -2147483648.
bool IsSignedHexWrap(const char* chars, int32_t value) {
  const char* p = chars;
  while (*p == ' ') ++p;
  if (*p != '-' || !IsHexPrefixAt(p + 1)) return false;
  return value > 0 || value == INT32_MIN;
}

}  // namespace

extern "C" {

// The shared first half of the assembler hostile candidates; writes the value for hvReturn and
// hvMisbehave.
int32_t HostileVerdict(const char* chars, std::size_t length, int32_t* value) {
  if (!TryReferenceStrToInt32(chars, length, *value)) return hvReject;
  return IsSignedHexWrap(chars, *value) ? hvMisbehave : hvReturn;
}

// Forgets the sign of a wrapping pattern: "-$FFFFFFFF" gives -1 instead of 1.
int32_t Hostile_WrongValue(const char* chars, std::size_t length) {
  int32_t value;
  switch (HostileVerdict(chars, length, &value)) {
    case hvReject:
      RaiseInvalidInteger(chars, length);
    case hvMisbehave:
      return static_cast<int32_t>(0u - static_cast<uint32_t>(value));
    default:
      return value;
  }
}

// In HostileCandidates.S.
int32_t Hostile_DirectionFlag(const char*, std::size_t);
int32_t Hostile_Rbx(const char*, std::size_t);
int32_t Hostile_Rbp(const char*, std::size_t);
int32_t Hostile_R12(const char*, std::size_t);
int32_t Hostile_R13(const char*, std::size_t);
int32_t Hostile_R14(const char*, std::size_t);
int32_t Hostile_R15(const char*, std::size_t);
int32_t Hostile_StackPointer(const char*, std::size_t);
int32_t Hostile_Mxcsr(const char*, std::size_t);
int32_t Hostile_X87ControlWord(const char*, std::size_t);
int32_t Hostile_NeverReturns(const char*, std::size_t);
int32_t Hostile_NullRead(const char*, std::size_t);
int32_t Hostile_ReadBeforeText(const char*, std::size_t);
int32_t Hostile_StackOverflow(const char*, std::size_t);

}  // extern "C"

namespace {

constexpr THostileCandidate kHostileCandidates[] = {
    {"df", "leaves the direction flag set", Hostile_DirectionFlag},
    {"rbx", "changes rbx", Hostile_Rbx},
    {"rbp", "changes rbp", Hostile_Rbp},
    {"r12", "changes r12", Hostile_R12},
    {"r13", "changes r13", Hostile_R13},
    {"r14", "changes r14", Hostile_R14},
    {"r15", "changes r15", Hostile_R15},
    {"rsp", "returns with the stack pointer 8 bytes low", Hostile_StackPointer},
    {"mxcsr", "changes the MXCSR rounding mode", Hostile_Mxcsr},
    {"x87", "changes the x87 control word's rounding mode", Hostile_X87ControlWord},
    {"loop", "never returns", Hostile_NeverReturns},
    {"segv", "reads address 0 (SIGSEGV)", Hostile_NullRead},
    {"before", "reads the byte before the text", Hostile_ReadBeforeText},
    {"stack", "recurses until the stack overflows", Hostile_StackOverflow},
    {"value", "returns the pattern without its sign", Hostile_WrongValue},
};

[[noreturn]] void ExitWithKeys(const char* given) {
  std::fprintf(stderr, "S32_FUZZ_HOSTILE=%s names no hostile candidate; one of:\n",
               given == nullptr ? "(unset)" : given);
  for (const THostileCandidate& hostile : kHostileCandidates) {
    std::fprintf(stderr, "  %-7s %s\n", hostile.Key, hostile.Misbehaviour);
  }
  std::exit(2);
}

}  // namespace

const THostileCandidate& SelectedHostileCandidate() {
  const char* key = std::getenv("S32_FUZZ_HOSTILE");
  if (key != nullptr) {
    for (const THostileCandidate& hostile : kHostileCandidates) {
      if (std::strcmp(hostile.Key, key) == 0) return hostile;
    }
  }
  ExitWithKeys(key);
}
