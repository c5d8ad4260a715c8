#pragma once

#include <cstddef>

#include "candidates/AnsiString.h"
#include "validation/CandidateCall.h"

// Where a text lies between the two inaccessible pages of a TFencedText.
enum class TFence {
  AfterText,   // the NUL after the last character is the last readable byte
  BeforeText,  // the first character (or the NUL of the empty text) is the first readable byte
};

// Holds one text at a time in read-only storage between two inaccessible pages, flush against one
// of them: a candidate that reads past the text's NUL (AfterText) or before its first character
// (BeforeText), or that writes into its text, faults at once, whatever language it is written in.
class TFencedText {
 public:
  explicit TFencedText(TFence fence) : fence_(fence) {}
  TFencedText(const TFencedText&) = delete;
  TFencedText& operator=(const TFencedText&) = delete;
  ~TFencedText();

  // Copies the characters of `text` and its NUL into place; the empty text without storage stays
  // without storage. Valid until the next Place.
  TTextRef Place(const AnsiString& text);

 private:
  void Reserve(std::size_t readableBytes);
  void Unmap();

  const TFence fence_;
  char* writable_ = nullptr;  // the readable pages as the harness writes them
  char* mapping_ = nullptr;   // guard page, the same pages read-only, guard page
  std::size_t readableBytes_ = 0;
  std::size_t pageBytes_ = 0;
};

// Short names of the fences for finding messages.
const char* FenceName(TFence fence);
