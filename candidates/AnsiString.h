#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// An 8-bit text with an explicit length. It may hold any byte, NUL included, and in storage a NUL
// always follows its last character. The empty text exists in two forms that candidates must both
// handle: without character storage (data() is nullptr) and with storage holding only that NUL.
class AnsiString {
 public:
  // The empty text without character storage.
  AnsiString() = default;
  // A text of `length` characters copied from `chars`; length 0 gives the form without storage.
  AnsiString(const char* chars, std::size_t length);
  // Implicit so that literals and std::string serve as texts; embedded NULs need the
  // (chars, length) form or a string_view with an explicit length.
  AnsiString(std::string_view chars);
  AnsiString(const char* chars) : AnsiString(std::string_view(chars)) {}
  AnsiString(const std::string& chars) : AnsiString(std::string_view(chars)) {}

  // The empty text whose storage holds the terminating NUL as its first character.
  static AnsiString EmptyWithStorage();

  // Pointer to the first character (followed by a NUL), or nullptr for the form without storage.
  const char* data() const noexcept { return hasStorage_ ? chars_.c_str() : nullptr; }
  // Writable characters, for tests that overwrite digits in place; nullptr without storage.
  char* writableData() noexcept { return hasStorage_ ? chars_.data() : nullptr; }
  std::size_t length() const noexcept { return chars_.size(); }
  bool empty() const noexcept { return chars_.empty(); }
  bool hasStorage() const noexcept { return hasStorage_; }
  std::string_view view() const noexcept { return chars_; }
  const std::string& str() const noexcept { return chars_; }

  friend bool operator==(const AnsiString& a, const AnsiString& b) {
    return a.chars_ == b.chars_ && a.hasStorage_ == b.hasStorage_;
  }

 private:
  std::string chars_;
  bool hasStorage_ = false;
};
