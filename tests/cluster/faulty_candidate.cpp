// A loaded candidate that converts like GAV Pas 24 except for the largest value, which it gets
// wrong: it passes the loader's probe and fails validation partway.
#include <cstdint>

#include "candidates/StrToInt32GAVUnit.h"
#include "strtoint32/candidate.h"

namespace {

int32_t WrongAtTheTop(const char* chars, size_t length) {
  const int32_t value = StrToInt32_GAV_Pas_24_a(chars, length);
  return value == INT32_MAX ? 0 : value;
}

constexpr strtoint32_entry kEntries[] = {{"StrToInt32_FAULTY_Pas_1_a", WrongAtTheTop}};

}  // namespace

STRTOINT32_LIBRARY(kEntries)
