#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "app/ProgramStartup.h"
#include "cli/CliEngineCommands.h"
#include "registry/FunctionRegistry.h"

namespace {

// Like the reference, except that it returns 1 for "0" followed by a NUL.
int32_t WrongAfterNul(const char* chars, std::size_t length) {
  if (chars != nullptr && std::string_view(chars, length) == std::string_view("0\0", 2)) return 1;
  return ReferenceStrToInt32(chars, length);
}

int32_t Faulting(const char*, std::size_t) {
  static void* const page = mmap(nullptr, static_cast<std::size_t>(sysconf(_SC_PAGESIZE)),
                                 PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return *static_cast<const volatile char*>(page);
}

int32_t RejectingEverything(const char* chars, std::size_t length) {
  RaiseInvalidInteger(chars, length);
}

struct TCommandRun {
  int exitCode;
  std::string out;
  std::string err;
};

class CliEngine : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    InitialiseModules();
    RegisterFunction("StrToInt32_TST_Pas_1_a", WrongAfterNul);
    RegisterFunction("StrToInt32_TST_Pas_2_a", Faulting);
    RegisterFunction("StrToInt32_TST_Pas_3_a", RejectingEverything);
  }

  static TCommandRun Run(int (*command)(const std::vector<std::string>&),
                         const std::vector<std::string>& args) {
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    const int exitCode = command(args);
    std::string out = ::testing::internal::GetCapturedStdout();
    return {exitCode, std::move(out), ::testing::internal::GetCapturedStderr()};
  }

  static std::string Digit(TStrToInt32Function func) {
    return std::string(1, PlacementDigit(func));
  }
};

TEST_F(CliEngine, SetsPrintsOneDataSetInIndexOrder) {
  const TCommandRun run = Run(CliSets, {"2"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_TRUE(run.out.starts_with("586544101\n-109440697\n29\n-5800\n")) << run.out.substr(0, 60);
  EXPECT_TRUE(run.out.ends_with("\n460375948\n-522\n-288022\n"));
  EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 5000);
  EXPECT_TRUE(Run(CliSets, {"1"}).out.ends_with("\n-X00000000005324\n"));
}

TEST_F(CliEngine, UsageErrorsAndUnknownNamesExitWith2) {
  const struct {
    int (*command)(const std::vector<std::string>&);
    std::vector<std::string> args;
  } cases[] = {
      {CliSets, {}},
      {CliSets, {"4"}},
      {CliSets, {"1", "2"}},
      {CliValidate, {"--fast"}},
      {CliValidate, {"--faster", "StrToInt32_NoSuch_Pas_1_a"}},
      {CliBenchmark, {"StrToInt32_NoSuch_Pas_1_a"}},
  };
  for (const auto& c : cases) {
    const TCommandRun run = Run(c.command, c.args);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(run.out.empty());
    EXPECT_FALSE(run.err.empty());
  }
}

TEST_F(CliEngine, ValidateReportsTheFailingTestAndShowsTheDialogTextWithVisibleNuls) {
  const TCommandRun run = Run(CliValidate, {"--faster", "--show-errors", "StrToInt32_TST_Pas_1_a"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.out, "StrToInt32_TST_Pas_1_a\t" + Digit(WrongAfterNul) + "\tFailed\n");
  EXPECT_EQ(run.err,
            "Error: Function failed in Validate6 String: 0\xE2\x90\x80Result: 1\n"
            "strtoint32-cli: StrToInt32_TST_Pas_1_a failed validation test 6\n");
}

TEST_F(CliEngine, ValidateCountsAFaultOrAnExceptionAsFailedAndGoesOn) {
  const TCommandRun run =
      Run(CliValidate, {"--show-errors", "StrToInt32_TST_Pas_2_a", "StrToInt32_TST_Pas_3_a"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.out, "StrToInt32_TST_Pas_2_a\t" + Digit(Faulting) + "\tFailed\n" +
                         "StrToInt32_TST_Pas_3_a\t" + Digit(RejectingEverything) + "\tFailed\n");
  EXPECT_TRUE(
      run.err.starts_with("strtoint32-cli: StrToInt32_TST_Pas_2_a failed validation test 1 "
                          "(EExternal: External exception SIGSEGV"))
      << run.err;
  EXPECT_NE(run.err.find("strtoint32-cli: StrToInt32_TST_Pas_3_a failed validation test 1 "
                         "(EConvertError: '92' is not a valid integer value)\n"),
            std::string::npos)
      << run.err;
}

// The TAB-separated fields of a line.
std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  std::istringstream stream(line);
  for (std::string field; std::getline(stream, field, '\t');) fields.push_back(field);
  return fields;
}

TEST_F(CliEngine, BenchmarkPrintsTheBenchmarkLineOrTheFailureLine) {
  const TCommandRun run = Run(
      CliBenchmark, {"StrToInt32_RTL_Pas_1_a", "StrToInt32_TST_Pas_2_a", "StrToInt32_TST_Pas_3_a"});
  EXPECT_EQ(run.exitCode, 1);
  const std::string failureLines =
      "StrToInt32_TST_Pas_2_a\tFailed\t9999\t9999\t9999\t9999\n"
      "StrToInt32_TST_Pas_3_a\tFailed\t9999\t9999\t9999\t9999\n";
  ASSERT_TRUE(run.out.ends_with(failureLines)) << run.out;
  const std::vector<std::string> fields =
      Fields(run.out.substr(0, run.out.size() - failureLines.size() - 1));
  ASSERT_EQ(fields.size(), 6u) << run.out;
  EXPECT_EQ(fields[0], "StrToInt32_RTL_Pas_1_a");
  EXPECT_EQ(fields[1], Digit(ReferenceStrToInt32));
  for (std::size_t k = 2; k < 6; ++k) {
    EXPECT_EQ(fields[k].find_first_not_of("0123456789"), std::string::npos) << fields[k];
  }
  EXPECT_EQ(std::stoi(fields[2]) + std::stoi(fields[3]) + std::stoi(fields[4]),
            std::stoi(fields[5]));
}

}  // namespace
