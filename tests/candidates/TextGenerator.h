#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "candidates/AnsiString.h"

// A deterministic stream of texts biased toward what candidates get wrong: blanks, signs and
// prefixes in every combination, NULs and bytes 0 to 255 anywhere, values next to 2^31 and 2^32 in
// both radices, long runs of leading zeros, both forms of the empty text, and now and then a text
// of more than 70,000 characters.
class TTextGenerator {
 public:
  explicit TTextGenerator(uint64_t seed) : state_(seed) {}

  AnsiString Next();

  // Texts at least this long are produced about once in kLongTextPeriod texts.
  static constexpr std::size_t kLongTextLength = 70000;
  static constexpr uint64_t kLongTextPeriod = 4096;

 private:
  uint64_t Draw();
  // Uniform in [0, bound).
  uint64_t Below(uint64_t bound);
  bool OneIn(uint64_t n) { return Below(n) == 0; }
  char AnyByte() { return static_cast<char>(Below(256)); }

  std::string NumberText();
  std::string Blanks();
  std::string Sign();
  std::string Prefix(bool& hex);
  std::string LeadingZeros();
  std::string Digits(bool hex);
  std::string Tail();
  std::string SymbolSoup();
  std::string LongText();
  void Mutate(std::string& text);

  uint64_t state_;
};

// A seed derived from a name, so that every entry gets its own reproducible stream.
uint64_t SeedFromName(std::string_view name);
