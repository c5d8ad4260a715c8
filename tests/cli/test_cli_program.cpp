#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace {

struct CliRun {
  int exitCode;
  std::string out;
};

// Runs the command-line program with `arguments` (a shell fragment), capturing standard output.
CliRun RunCli(const std::string& arguments) {
  const std::string command = std::string(STRTOINT32_CLI) + " " + arguments + " 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  CliRun run{-1, {}};
  if (pipe == nullptr) return run;
  char buffer[4096];
  for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) run.out.append(buffer, n);
  const int status = pclose(pipe);
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

TEST(CliProgram, ListsTheSortedRegistryWithPlacementDigits) {
  const CliRun run = RunCli("list");
  ASSERT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out.rfind("StrToInt32_GAV_Pas_24_a\t4\nStrToInt32_GAV_Pas_24_b\t8\n", 0), 0u)
      << run.out;
  EXPECT_NE(run.out.find("\nStrToInt32_RTL_Pas_1_a\t"), std::string::npos);
}

TEST(CliProgram, ConvertsEscapedTextsWithTheNamedCandidates) {
  const CliRun run = RunCli(
      "convert --candidate StrToInt32_RTL_Pas_1_a --candidate StrToInt32_GAV_Pas_25_c "
      "'\\0\\x30' ' -$1E'");
  ASSERT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out,
            "StrToInt32_RTL_Pas_1_a\t\\00\trejected\t'\\00' is not a valid integer value\n"
            "StrToInt32_GAV_Pas_25_c\t\\00\trejected\t'\\00' is not a valid integer value\n"
            "StrToInt32_RTL_Pas_1_a\t -$1E\t-30\n"
            "StrToInt32_GAV_Pas_25_c\t -$1E\t-30\n");
}

TEST(CliProgram, ReadsTextsFromStandardInputWhenNoneIsGiven) {
  const CliRun run = RunCli("convert --candidate StrToInt32_RTL_Pas_1_a <<'EOF'\n12\nx\nEOF\n");
  ASSERT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out,
            "StrToInt32_RTL_Pas_1_a\t12\t12\n"
            "StrToInt32_RTL_Pas_1_a\tx\trejected\t'x' is not a valid integer value\n");
}

TEST(CliProgram, UnknownCandidatesAndBadEscapesAreUsageErrors) {
  EXPECT_EQ(RunCli("convert --candidate NoSuchCandidate 1").exitCode, 2);
  EXPECT_EQ(RunCli("convert '\\q'").exitCode, 2);
  EXPECT_EQ(RunCli("no-such-command").exitCode, 2);
}

}  // namespace
