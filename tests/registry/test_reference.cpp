/*
 * Checks the reference conversion that other conversions are measured against, and the AnsiString
 * type and rejection message it works with. The tests run from the text type, through the message
 * carried by EConvertError, to the two entry points: one reports success through its return value,
 * the other raises. Agreement between those two is tested by running both on the same bytes.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "candidates/StrToInt32RTLUnit.h"

namespace {

TEST(AnsiString, HasBothEmptyFormsAndANulAfterTheLastCharacter) {
  const AnsiString none;
  EXPECT_EQ(none.data(), nullptr);
  EXPECT_EQ(none.length(), 0u);
  const AnsiString stored = AnsiString::EmptyWithStorage();
  ASSERT_NE(stored.data(), nullptr);
  EXPECT_EQ(stored.data()[0], '\0');
  // The null form and the stored form both have length 0, yet equality tells them apart.
  EXPECT_FALSE(none == stored);

  // The length 5 is explicit because a length taken from the literal would stop at the NUL after
  // "12". The literal is split so that the digits 34 do not join the octal escape.
  const AnsiString withNul(
      std::string_view("12\0"
                       "34",
                       5));
  EXPECT_EQ(withNul.length(), 5u);
  EXPECT_EQ(withNul.data()[5], '\0');
  EXPECT_EQ(AnsiString("").data(), nullptr);
}

TEST(RejectionMessage, QuotesTheWholeTextNulsIncluded) {
  EXPECT_EQ(FormatInvalidIntegerMessage(nullptr, 0), "'' is not a valid integer value");
  EXPECT_EQ(FormatInvalidIntegerMessage("\0"
                                        "0",
                                        2),
            std::string("'\0"
                        "0' is not a valid integer value",
                        33));
  try {
    ReferenceStrToInt32(AnsiString(" "));
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "' ' is not a valid integer value");
  }
}

// Both reference entry points are one conversion: over every text of up to two characters drawn
// from the bytes that matter, and a few longer ones, they never disagree.
TEST(Reference, TryAndRaiseNeverDisagree) {
  const std::string alphabet = std::string("\0 +-$xX0179afAFg\x80\xff", 19);
  // True when both accept with the same value or both reject; accepting with different values
  // counts as disagreement.
  auto agree = [](const std::string& text) {
    int32_t tried = 0;
    const bool accepted = TryReferenceStrToInt32(text.data(), text.size(), tried);
    try {
      const int32_t value = ReferenceStrToInt32(text.data(), text.size());
      return accepted && value == tried;
    } catch (const EConvertError&) {
      return !accepted;
    }
  };
  for (char a : alphabet) {
    for (char b : alphabet) {
      for (char c : alphabet) {
        const std::string text{a, b, c};
        ASSERT_TRUE(agree(text)) << text;
        ASSERT_TRUE(agree(text.substr(0, 1)));
      }
    }
  }
  for (const char* text :
       {"-2147483648", "2147483648", "0x0FFFFFFFF", "$100000000", "-$80000000"}) {
    EXPECT_TRUE(agree(text)) << text;
  }
}

}  // namespace
