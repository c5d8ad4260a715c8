// Loaded candidates that convert like GAV Pas 24 and pass the loader's probe on "0": one gets the
// largest value wrong and fails validation partway, one is wrong for everything else and fails
// at once, one takes two minutes over any text that begins with "1", so that its task is still
// running when a test cancels it.
#include <unistd.h>

#include <cstdint>

#include "candidates/StrToInt32GAVUnit.h"
#include "strtoint32/candidate.h"

namespace {

int32_t WrongAtTheTop(const char* chars, size_t length) {
  const int32_t value = StrToInt32_GAV_Pas_24_a(chars, length);
  return value == INT32_MAX ? 0 : value;
}

int32_t WrongButForZero(const char* chars, size_t length) {
  const int32_t value = StrToInt32_GAV_Pas_24_a(chars, length);
  return value == 0 ? 0 : value + 1;
}

int32_t SlowOnOne(const char* chars, size_t length) {
  if (chars[0] == '1') sleep(120);
  return StrToInt32_GAV_Pas_24_a(chars, length);
}

constexpr strtoint32_entry kEntries[] = {{"StrToInt32_FAULTY_Pas_1_a", WrongAtTheTop},
                                         {"StrToInt32_FAULTY_Pas_2_a", SlowOnOne},
                                         {"StrToInt32_FAULTY_Pas_3_a", WrongButForZero}};

}  // namespace

STRTOINT32_LIBRARY(kEntries)
