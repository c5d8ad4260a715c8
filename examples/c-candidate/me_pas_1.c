/* StrToInt32_ME_Pas_1_a: one left-to-right pass over the text, up to its first NUL. */
#include <strtoint32/candidate.h>

STRTOINT32_PLACED(0) static int32_t MePas1(const char* s, size_t length) {
  if (s == NULL) RaiseInvalidInteger(s, length);
  size_t i = 0;
  while (s[i] == ' ') ++i;
  const int negative = s[i] == '-';
  if (s[i] == '-' || s[i] == '+') ++i;
  int hex = 0;
  if (s[i] == '$' || s[i] == 'x' || s[i] == 'X') {
    hex = 1;
    i += 1;
  } else if (s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
    hex = 1;
    i += 2;
  }
  if (s[i] == '\0') RaiseInvalidInteger(s, length);
  uint32_t value = 0;
  const uint32_t limit = negative ? 2147483648u : 2147483647u;
  for (; s[i] != '\0'; ++i) {
    const unsigned char c = (unsigned char)s[i];
    uint32_t digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (hex && (c | 0x20) >= 'a' && (c | 0x20) <= 'f') {
      digit = (c | 0x20) - 'a' + 10;
    } else {
      RaiseInvalidInteger(s, length);
    }
    /* Tested before the digit is added, so that value never wraps. For "2147483648" the value
       214748364 exceeds (2147483647 - 8) / 10 = 214748363 and is rejected; after a minus sign the
       bound is 214748364 and it passes. */
    if (hex ? value > 0x0FFFFFFFu : value > (limit - digit) / 10) RaiseInvalidInteger(s, length);
    value = hex ? value << 4 | digit : value * 10 + digit;
  }
  /* Hexadecimal may fill all 32 bits, so "$FFFFFFFF" gives -1. Negating as unsigned also covers
     2147483648, which has no positive int32_t. */
  return (int32_t)(negative ? 0u - value : value);
}

static const struct strtoint32_entry entries[] = {{"StrToInt32_ME_Pas_1_a", MePas1}};
STRTOINT32_LIBRARY(entries)
