/*
 * Parses a JSON text by recursive descent into a tree of TJson values, and offers typed access to
 * that tree. TJsonReader::Read drives a private reader whose position at_ is the one piece of
 * state that changes: ReadValue looks at the next character, hands over to the method for that
 * kind of value, and arrays and objects call ReadValue again for their parts. The first departure
 * from the grammar ends the parse through Fail, with the byte offset reached. The finished tree
 * holds its own strings and containers, so the source text may go once Read returns.
 */
#pragma once

// A strict reader of JSON texts (RFC 8259), for the tests and for the programs that compare
// result files: it rejects anything a conforming parser rejects that a writer could get wrong (raw
// control characters, bad escapes, malformed UTF-8, trailing commas, text after the value), and
// keeps strings as Unicode code points, so that a test can compare them with the characters meant.

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// Declared ahead because the two containers name the type that in turn holds them; TJson reaches
// them through shared_ptr, which lets the recursive type have a fixed size.
struct TJson;
using TJsonObject = std::vector<std::pair<std::u32string, TJson>>;
using TJsonArray = std::vector<TJson>;

// One JSON value, whose kind is the alternative held; a default-constructed one is null. Copies
// share the same array or object, since only the pointer is copied. The accessors throw
// std::bad_variant_access when the value is of another kind, so test the kind first where the
// input decides it.
struct TJson {
  std::variant<std::nullptr_t, bool, double, std::u32string, std::shared_ptr<TJsonArray>,
               std::shared_ptr<TJsonObject>>
      Value;

  bool IsNull() const { return std::holds_alternative<std::nullptr_t>(Value); }
  bool Bool() const { return std::get<bool>(Value); }
  double Number() const { return std::get<double>(Value); }
  const std::u32string& String() const { return std::get<std::u32string>(Value); }
  const TJsonArray& Array() const { return *std::get<std::shared_ptr<TJsonArray>>(Value); }
  const TJsonObject& Object() const { return *std::get<std::shared_ptr<TJsonObject>>(Value); }
  // The member `key` of an object; throws when there is none.
  const TJson& operator[](std::string_view key) const {
    // Linear search in text order, so of members with the same name the first one is found.
    for (const auto& [name, value] : Object()) {
      if (name == std::u32string(key.begin(), key.end())) return value;
    }
    throw std::out_of_range("no member " + std::string(key));
  }
  std::vector<std::string> Keys() const {
    std::vector<std::string> keys;
    for (const auto& member : Object()) keys.emplace_back(member.first.begin(), member.first.end());
    return keys;
  }
};

// Each Read method starts with at_ on the first character of its construct and leaves it just
// after the last one; ReadEscape starts behind the backslash. Keep to this when adding a method,
// as the callers don't reposition.
class TJsonReader {
 public:
  // The value of the whole text; std::runtime_error for anything that is not JSON.
  static TJson Read(std::string_view text) {
    TJsonReader reader(text);
    TJson value = reader.ReadValue();
    // Space may follow the value, anything else may not: "1 2" fails at offset 2.
    reader.SkipSpace();
    if (reader.at_ != text.size()) reader.Fail("text after the value");
    return value;
  }

 private:
  explicit TJsonReader(std::string_view text) : text_(text) {}

  [[noreturn]] void Fail(const std::string& why) const {
    throw std::runtime_error(why + " at offset " + std::to_string(at_));
  }
  bool AtEnd() const { return at_ >= text_.size(); }
  // Gives 0 at the end, which matches no JSON token, so most callers can compare without a bounds
  // check. The unsigned type keeps bytes from 128 up positive for the range tests.
  unsigned char Peek() const { return AtEnd() ? 0 : static_cast<unsigned char>(text_[at_]); }
  void Expect(char c) {
    if (Peek() != static_cast<unsigned char>(c) || AtEnd()) Fail(std::string("expected ") + c);
    ++at_;
  }
  void SkipSpace() {
    while (!AtEnd() && (Peek() == ' ' || Peek() == '\t' || Peek() == '\n' || Peek() == '\r')) ++at_;
  }
  // Moves on only if the word matches, so the caller can try one word after another from the same
  // position.
  bool Literal(std::string_view word) {
    if (text_.substr(at_, word.size()) != word) return false;
    at_ += word.size();
    return true;
  }

  TJson ReadValue() {
    SkipSpace();
    if (AtEnd()) Fail("missing value");
    const unsigned char c = Peek();
    if (c == '{') return ReadObject();
    if (c == '[') return ReadArray();
    if (c == '"') return {ReadString()};
    if (Literal("null")) return {nullptr};
    if (Literal("true")) return {true};
    if (Literal("false")) return {false};
    // Whatever is left must be a number, and ReadNumber refuses the rest. This also catches the
    // trailing comma in "[1,]": the ']' arrives here and fails as a missing digit.
    return {ReadNumber()};
  }

  TJson ReadObject() {
    Expect('{');
    auto object = std::make_shared<TJsonObject>();
    SkipSpace();
    // The empty object is handled before the loop, because after a comma the loop insists on
    // another key; "{\"a\":1,}" thus fails in ReadString.
    if (Peek() == '}') {
      ++at_;
      return {object};
    }
    for (;;) {
      SkipSpace();
      std::u32string key = ReadString();
      SkipSpace();
      Expect(':');
      object->emplace_back(std::move(key), ReadValue());
      SkipSpace();
      if (Peek() == '}') {
        ++at_;
        return {object};
      }
      Expect(',');
    }
  }

  TJson ReadArray() {
    Expect('[');
    auto array = std::make_shared<TJsonArray>();
    SkipSpace();
    if (Peek() == ']') {
      ++at_;
      return {array};
    }
    for (;;) {
      array->push_back(ReadValue());
      SkipSpace();
      if (Peek() == ']') {
        ++at_;
        return {array};
      }
      Expect(',');
    }
  }

  // Walks the JSON number grammar first and converts afterwards, because std::stod alone would
  // take forms such as "+1", ".5" or hexadecimal.
  double ReadNumber() {
    const std::size_t start = at_;
    const auto digits = [&] {
      const std::size_t from = at_;
      while (!AtEnd() && Peek() >= '0' && Peek() <= '9') ++at_;
      if (at_ == from) Fail("expected a digit");
    };
    if (Peek() == '-') ++at_;
    // A leading zero stands alone: of "012" only the 0 is taken, and the caller then fails on the
    // "12" left over.
    if (Peek() == '0') {
      ++at_;
    } else {
      digits();
    }
    if (Peek() == '.') {
      ++at_;
      digits();
    }
    if (Peek() == 'e' || Peek() == 'E') {
      ++at_;
      if (Peek() == '+' || Peek() == '-') ++at_;
      digits();
    }
    return std::stod(std::string(text_.substr(start, at_ - start)));
  }

  uint32_t ReadHex4() {
    uint32_t value = 0;
    for (int k = 0; k < 4; ++k) {
      const unsigned char c = Peek();
      int digit = -1;
      if (c >= '0' && c <= '9') digit = c - '0';
      if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
      if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
      if (digit < 0 || AtEnd()) Fail("bad \\u escape");
      value = value * 16 + static_cast<uint32_t>(digit);
      ++at_;
    }
    return value;
  }

  char32_t ReadEscape() {
    const unsigned char c = Peek();
    ++at_;
    switch (c) {
      case '"':
        return U'"';
      case '\\':
        return U'\\';
      case '/':
        return U'/';
      case 'b':
        return U'\b';
      case 'f':
        return U'\f';
      case 'n':
        return U'\n';
      case 'r':
        return U'\r';
      case 't':
        return U'\t';
      case 'u': {
        const uint32_t unit = ReadHex4();
        // Code points above U+FFFF come as two escapes, high unit then low unit, and either one
        // alone is an error. D83D followed by DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        if (unit >= 0xDC00 && unit < 0xE000) Fail("lone low surrogate");
        if (unit < 0xD800 || unit >= 0xDC00) return static_cast<char32_t>(unit);
        if (!Literal("\\u")) Fail("lone high surrogate");
        const uint32_t low = ReadHex4();
        if (low < 0xDC00 || low >= 0xE000) Fail("bad low surrogate");
        return static_cast<char32_t>(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
      }
      default:
        Fail("bad escape");
    }
  }

  // One UTF-8 character, shortest form only.
  char32_t ReadUtf8() {
    // The lead byte tells how many continuation bytes follow, each adding six bits: E2 82 AC gives
    // 2, then 0x82, then 0x20AC. `smallest` is the lowest value that needs this length.
    const unsigned char lead = Peek();
    int continuation = 0;
    char32_t value = 0;
    char32_t smallest = 0;
    if (lead < 0x80) {
      value = lead;
    } else if ((lead & 0xE0) == 0xC0) {
      continuation = 1, value = lead & 0x1F, smallest = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      continuation = 2, value = lead & 0x0F, smallest = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      continuation = 3, value = lead & 0x07, smallest = 0x10000;
    } else {
      Fail("bad UTF-8 lead byte");
    }
    ++at_;
    for (int k = 0; k < continuation; ++k) {
      if (AtEnd() || (Peek() & 0xC0) != 0x80) Fail("bad UTF-8 continuation");
      value = (value << 6) | (Peek() & 0x3F);
      ++at_;
    }
    // Refuses overlong forms (C0 80 would give 0, below 0x80), values past the end of Unicode (F4
    // 90 80 80 gives 0x110000) and encoded surrogates.
    if (value < smallest || value > 0x10FFFF || (value >= 0xD800 && value < 0xE000)) {
      Fail("bad UTF-8 sequence");
    }
    return value;
  }

  std::u32string ReadString() {
    Expect('"');
    std::u32string out;
    for (;;) {
      if (AtEnd()) Fail("unterminated string");
      const unsigned char c = Peek();
      if (c == '"') {
        ++at_;
        return out;
      }
      if (c < 0x20) Fail("raw control character in a string");
      if (c == '\\') {
        ++at_;
        out += ReadEscape();
      } else {
        out += ReadUtf8();
      }
    }
  }

  std::string_view text_;
  std::size_t at_ = 0;
};

// The code points that an 8-bit text stands for, each byte its Latin-1 character.
inline std::u32string Latin1CodePoints(std::string_view text) {
  std::u32string out;
  // Through unsigned char first; where char is signed, the byte E9 would otherwise widen to
  // 0xFFFFFFE9 instead of 0xE9.
  for (const char c : text) out += static_cast<char32_t>(static_cast<unsigned char>(c));
  return out;
}
