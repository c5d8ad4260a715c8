#include "candidates/StrToInt32RTLUnit.h"

#include "registry/FunctionRegistry.h"

std::string FormatInvalidIntegerMessage(const char* chars, std::size_t length) {
  const std::size_t placeholder = InvalidIntegerMessage.find("%s");
  std::string message;
  message.reserve(InvalidIntegerMessage.size() - 2 + length);
  message.append(InvalidIntegerMessage.substr(0, placeholder));
  if (chars != nullptr) message.append(chars, length);
  message.append(InvalidIntegerMessage.substr(placeholder + 2));
  return message;
}

__thread const void* RejectionHook = nullptr;

void ThrowInvalidInteger(const char* chars, std::size_t length) {
  throw EConvertError(FormatInvalidIntegerMessage(chars, length));
}

#if defined(__x86_64__)
// Only rax is touched, so that the hook or the thrower sees the caller's registers and stack.
asm(R"(
  .pushsection .text
  .globl RaiseInvalidInteger
  .type RaiseInvalidInteger, @function
  .p2align 4
RaiseInvalidInteger:
  .cfi_startproc
  movq RejectionHook@gottpoff(%rip), %rax
  movq %fs:(%rax), %rax
  testq %rax, %rax
  jz ThrowInvalidInteger@PLT
  jmp *%rax
  .cfi_endproc
  .size RaiseInvalidInteger, . - RaiseInvalidInteger
  .popsection
)");
#else
void RaiseInvalidInteger(const char* chars, std::size_t length) {
  ThrowInvalidInteger(chars, length);
}
#endif

namespace {

int HexDigitValue(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The one conversion behind both reference entry points. Reads up to the first NUL, never beyond.
bool Convert(const char* p, int32_t& value) {
  if (p == nullptr) return false;
  while (*p == ' ') ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') {
    negative = *p == '-';
    ++p;
  }
  bool hex = false;
  if (*p == '$' || *p == 'x' || *p == 'X') {
    hex = true;
    ++p;
  } else if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
    hex = true;
    p += 2;
  }
  if (*p == '\0') return false;  // no digit after blanks, sign or prefix

  // The magnitude is accumulated in 64 bits and capped so that it cannot overflow;
  // leading zeros never count toward the limit.
  constexpr uint64_t kCap = uint64_t{1} << 33;
  uint64_t magnitude = 0;
  for (; *p != '\0'; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    const int digit = hex ? HexDigitValue(c) : (c >= '0' && c <= '9' ? c - '0' : -1);
    if (digit < 0) return false;
    magnitude = magnitude * (hex ? 16 : 10) + static_cast<uint64_t>(digit);
    if (magnitude > kCap) magnitude = kCap;
  }

  if (hex) {
    if (magnitude > 0xFFFFFFFFu) return false;
    uint32_t pattern = static_cast<uint32_t>(magnitude);
    if (negative) pattern = 0u - pattern;
    value = static_cast<int32_t>(pattern);
    return true;
  }
  if (magnitude > (negative ? 2147483648u : 2147483647u)) return false;
  value = negative ? static_cast<int32_t>(0u - static_cast<uint32_t>(magnitude))
                   : static_cast<int32_t>(magnitude);
  return true;
}

}  // namespace

int32_t ReferenceStrToInt32(const char* chars, std::size_t length) {
  int32_t value;
  if (!Convert(chars, value)) RaiseInvalidInteger(chars, length);
  return value;
}

bool TryReferenceStrToInt32(const char* chars, std::size_t, int32_t& value) {
  return Convert(chars, value);
}

void InitStrToInt32RTLUnit() {
  RegisterFunction("StrToInt32_RTL_Pas_1_a", ReferenceStrToInt32);
}
