// A program built without the version note.
#include <gtest/gtest.h>

#include "sysinfo/SystemInfoUnit.h"

TEST(ProgramWithoutVersionNote, ShowsVersionZero) {
  std::string text;
  ReadFileVersion("/proc/self/exe", false, text);
  EXPECT_EQ(text, "No version info");
  EXPECT_EQ(ProgramVersionText(), "0.0.0");
}
