/*
 * Copies the characters into an owned string and derives the storage flag from the length;
 * EmptyWithStorage sets it by hand.
 */
#include "candidates/AnsiString.h"

AnsiString::AnsiString(const char* chars, std::size_t length)
    : chars_(chars, length), hasStorage_(length != 0) {}

AnsiString::AnsiString(std::string_view chars) : chars_(chars), hasStorage_(!chars.empty()) {}

AnsiString AnsiString::EmptyWithStorage() {
  AnsiString text;
  text.hasStorage_ = true;
  return text;
}
