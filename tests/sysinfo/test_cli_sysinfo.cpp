// strtoint32-cli sysinfo, run in-process.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "cli/CliSysinfoCommand.h"
#include "sysinfo/QuilvarCPUID.h"
#include "sysinfo/SystemInfoUnit.h"

namespace {

// Standard output of `run`, and its exit code.
template <typename Run>
std::string CapturedOutput(Run run, int& exitCode) {
  std::ostringstream output;
  // The stream buffer is swapped, so whatever is written through std::cout in this process is
  // caught. The old buffer has to go back before `output` is destroyed, or std::cout would point
  // at a dead object.
  std::streambuf* const original = std::cout.rdbuf(output.rdbuf());
  exitCode = run();
  std::cout.rdbuf(original);
  return output.str();
}

TEST(CliSysinfo, PrintsEveryTextUnderItsLabel) {
  InitQuilvarCPUID();
  int exitCode = -1;
  const std::string output = CapturedOutput([] { return CliSysinfo({}); }, exitCode);
  EXPECT_EQ(exitCode, 0);
  std::istringstream lines(output);
  std::vector<std::string> labels, texts;
  for (std::string line; std::getline(lines, line);) {
    // Splitting at the first separator leaves later colons inside the text.
    const std::size_t colon = line.find(": ");
    ASSERT_NE(colon, std::string::npos) << line;
    labels.push_back(line.substr(0, colon));
    texts.push_back(line.substr(colon + 2));
  }
  const std::vector<std::string> expectedLabels = {
      "Processor", "Operating system",  "Features", "Program version",
      "Compiler",  "Compiler settings", "Target",   "Target text"};
  // Stops the test on a mismatch. Equal label lists also prove that there are eight texts, which
  // the indexing below relies on.
  ASSERT_EQ(labels, expectedLabels);
  // The rate depends on the host, so just the unit is checked.
  EXPECT_NE(texts[0].find(" MHz"), std::string::npos);
  EXPECT_EQ(texts[1], OperatingSystemDescription());
  EXPECT_EQ(texts[2], ProcessorFeatureText());
  EXPECT_EQ(texts[3], "1.0.7");
  EXPECT_EQ(texts[4], CompilerNameText());
  EXPECT_EQ(texts[5], "R- Q- O+");
  EXPECT_EQ(texts[6], TargetNames[ProcessorTarget]);
  EXPECT_EQ(texts[7], TargetText());
}

TEST(CliSysinfo, RejectsArguments) {
  int exitCode = -1;
  // A rejected call leaves standard output empty and reports failure through exit code 2.
  EXPECT_EQ(CapturedOutput([] { return CliSysinfo({"extra"}); }, exitCode), "");
  EXPECT_EQ(exitCode, 2);
}

}  // namespace
