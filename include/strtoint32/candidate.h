/* The contract of a StrToInt32 candidate, and the description through which a shared library
   offers its candidates to the tool. Usable from C and C++.

   A candidate converts a text to a signed 32-bit integer: leading blanks, an optional sign, an
   optional radix prefix ("$", "x", "X", "0x" or "0X" for hexadecimal) and one or more digits, the
   value within 32 bits. It reads the characters one by one up to the first NUL and never beyond
   it; `length` counts every character (NULs included) and serves only to quote the whole text
   when the candidate rejects it by calling RaiseInvalidInteger(chars, length). It never writes
   into the text, keeps no state between calls and allocates nothing. The empty text may come as
   a null `chars`. A word-at-a-time scan may read whole aligned words (up to 8 bytes) that hold a
   character of the text or its first NUL: such a word never crosses a page. The tool hands texts
   read-only, some at a page start or end beside an inaccessible page, so a write into the text
   or a read before it or past the NUL's aligned word fails the candidate.

   A library exports one function, strtoint32_candidates, which returns its description: the
   interface version, the size of the description and its entries. Entry names follow
   "StrToInt32_<author>_<target>_<version>_<letter>", for example "StrToInt32_ME_Pas_1_a"; the
   placement copies of one routine differ only in the letter. */
#ifndef STRTOINT32_CANDIDATE_H
#define STRTOINT32_CANDIDATE_H

#include <stddef.h>
#include <stdint.h>

#define STRTOINT32_CANDIDATE_API 1

#ifdef __cplusplus
extern "C" {
#endif

typedef int32_t (*strtoint32_function)(const char* chars, size_t length);

struct strtoint32_entry {
  const char* name;
  strtoint32_function function;
};

struct strtoint32_library {
  uint32_t api_version; /* STRTOINT32_CANDIDATE_API */
  uint32_t size;        /* sizeof(struct strtoint32_library) */
  size_t count;
  const struct strtoint32_entry* entries;
};

/* The one symbol the tool looks up in a library. */
const struct strtoint32_library* strtoint32_candidates(void);

/* Rejects the complete text; never returns. Provided by the program that loads the library. */
__attribute__((noreturn)) void RaiseInvalidInteger(const char* chars, size_t length);

#ifdef __cplusplus
}
#endif

/* Exports a symbol from a library built with hidden visibility (the entry point). */
#define STRTOINT32_EXPORT __attribute__((visibility("default")))

/* One placement copy of a C or C++ routine: never inlined, its entry `residue` bytes (0 to 15)
   past a 16-byte boundary: 16-byte alignment, then `residue` one-byte NOPs that never run. */
#define STRTOINT32_PLACED(residue) \
  __attribute__((noinline, aligned(16), patchable_function_entry(residue, residue)))

/* Declares the four placement copies stem_a to stem_d of one routine (for instance written in
   assembler with placed_copies), and lists them as four entries of the description. */
#define STRTOINT32_DECLARE_COPIES(stem)               \
  int32_t stem##_a(const char* chars, size_t length); \
  int32_t stem##_b(const char* chars, size_t length); \
  int32_t stem##_c(const char* chars, size_t length); \
  int32_t stem##_d(const char* chars, size_t length);
/* clang-format off */
#define STRTOINT32_COPY_ENTRIES(stem) \
  {#stem "_a", stem##_a}, {#stem "_b", stem##_b}, {#stem "_c", stem##_c}, {#stem "_d", stem##_d}
/* clang-format on */

/* Defines strtoint32_candidates for a static array of struct strtoint32_entry. */
#define STRTOINT32_LIBRARY(entries_array)                                          \
  STRTOINT32_EXPORT const struct strtoint32_library* strtoint32_candidates(void) { \
    static const struct strtoint32_library library = {                             \
        STRTOINT32_CANDIDATE_API, (uint32_t)sizeof(struct strtoint32_library),     \
        sizeof(entries_array) / sizeof((entries_array)[0]), (entries_array)};      \
    return &library;                                                               \
  }

#endif
