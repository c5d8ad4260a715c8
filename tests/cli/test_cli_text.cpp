/*
 * Checks that UnescapeText and EscapeText undo each other over all 256 byte values, and that
 * malformed escapes throw BadEscape.
 */
#include <gtest/gtest.h>

#include "cli/CliText.h"

namespace {

TEST(CliText, UnescapesEveryEscape) {
  // The explicit length of 15 keeps the bytes after the embedded NUL; a string built from the
  // pointer alone would end at "b".
  EXPECT_EQ(UnescapeText(R"(a\\b\0c\td\ne\rf\x7Fg\xffh)"),
            std::string("a\\b\0c\td\ne\rf\x7Fg\xffh", 15));
  EXPECT_EQ(UnescapeText(""), "");
}

TEST(CliText, RejectsBadEscapes) {
  for (const char* bad : {"\\", "a\\q", "\\x", "\\x1", "\\xg0"}) {
    EXPECT_THROW(UnescapeText(bad), BadEscape) << bad;
  }
}

TEST(CliText, EscapesControlAndHighBytesAndRoundTrips) {
  const std::string all = [] {
    std::string bytes;
    for (int c = 0; c < 256; ++c) bytes += static_cast<char>(c);
    return bytes;
  }();
  const std::string escaped = EscapeText(all);
  for (const char c : escaped) {
    EXPECT_TRUE(c >= 32 && c < 127) << int(c);
  }
  EXPECT_EQ(UnescapeText(escaped), all);
  EXPECT_EQ(EscapeText(std::string("\x01\x80 a\\", 5)), "\\x01\\x80 a\\\\");
}

}  // namespace
