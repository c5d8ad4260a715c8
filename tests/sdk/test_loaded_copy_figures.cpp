// A loaded copy of a built-in candidate, compiled from the same source into a library, is
// benchmarked beside the built-in entry at the same placement and gets its figures and a verdict
// against it. How far the two figures agree is measured by scripts/loaded-copy-figures.sh: it is
// a property of the machine and of where the code lies, not something a test can assert.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/cli/ChildProcess.h"

namespace {

std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  std::istringstream in(line);
  for (std::string field; std::getline(in, field, '\t');) fields.push_back(field);
  return fields;
}

TEST(LoadedCopy, IsBenchmarkedBesideTheBuiltInEntryAtItsPlacementWithAVerdict) {
  const std::string builtIn = "StrToInt32_GAV_Pas_24_a";
  const std::string copy = "StrToInt32_GAVCOPY_Pas_24_a";
  const TChildRun run = RunShell(std::string(STRTOINT32_CLI) + " --load " + S32_COPY_LIBRARY +
                                 " benchmark --precise --baseline " + builtIn + " --max-time 20 " +
                                 builtIn + " " + copy);
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  std::istringstream out(run.Out);
  std::string builtInLine;
  std::string copyLine;
  for (std::string line; std::getline(out, line);) {
    if (line.starts_with(builtIn + "\t")) builtInLine = line;
    if (line.starts_with(copy + "\t")) copyLine = line;
  }
  ASSERT_FALSE(builtInLine.empty() || copyLine.empty()) << run.Out;
  const std::vector<std::string> builtInFields = Fields(builtInLine);
  const std::vector<std::string> copyFields = Fields(copyLine);
  EXPECT_EQ(builtInFields[1], copyFields[1]);  // the same placement
  EXPECT_EQ(builtInFields.back(), "the baseline");
  const std::string verdict = copyFields.back();
  EXPECT_TRUE(verdict.starts_with("faster by ") || verdict.starts_with("slower by ") ||
              verdict.starts_with("no difference beyond "))
      << copyLine;
}

}  // namespace
