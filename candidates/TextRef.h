#pragma once

#include <cstddef>

// One text handed to a candidate: its characters (followed by a NUL in storage), or nullptr for
// the empty text without storage.
struct TTextRef {
  const char* Chars = nullptr;
  std::size_t Length = 0;
};
