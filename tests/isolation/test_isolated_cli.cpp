// strtoint32-cli validate --isolate in-process, with test candidates added to the real registry.
#include <errno.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <sstream>
#include <string>
#include <vector>

#include "registry/FunctionRegistry.h"
#include "startup/ProgramStartup.h"
#include "tests/cli/CapturedRun.h"
#include "tests/isolation/TestCandidates.h"
#include "results/JsonReader.h"

namespace {

// The first three entries end the process that runs them; the last three only fail a test, so they
// can also be validated in the tests' own process for comparison.
const std::string kExiting = "StrToInt32_HST_Pas_1_a";
const std::string kAborting = "StrToInt32_HST_Pas_3_a";
const std::string kKilling = "StrToInt32_HST_Pas_4_a";
const std::string kWrongAfterNul = "StrToInt32_TST_Pas_1_a";
const std::string kFaulting = "StrToInt32_TST_Pas_4_a";
const std::string kRejecting = "StrToInt32_TST_Pas_6_a";

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The lines of `text` that do not mention any of `names`.
std::string WithoutLinesOf(const std::string& text, const std::vector<std::string>& names) {
  std::istringstream lines(text);
  std::string kept;
  for (std::string line; std::getline(lines, line);) {
    bool mentioned = false;
    for (const std::string& name : names) mentioned = mentioned || Contains(line, name);
    // getline took the newline off, so it is put back; the comparisons below are exact.
    if (!mentioned) kept += line + '\n';
  }
  return kept;
}

class IsolatedCli : public ::testing::Test {
 protected:
  // gtest calls this once for the suite, so each name is registered a single time although several
  // tests use it.
  static void SetUpTestSuite() {
    InitialiseModules();
    RegisterFunction(kExiting, ExitingWithZero);
    RegisterFunction(kAborting, Aborting);
    RegisterFunction(kKilling, KillingItsProcess);
    RegisterFunction(kWrongAfterNul, WrongAfterNul);
    RegisterFunction(kFaulting, Faulting);
    RegisterFunction(kRejecting, RejectingEverything);
  }
  void TearDown() override {
    // Only a process with no children at all gets -1 with ECHILD here: a child still running would
    // give 0, and one that ended without being reaped would give its pid.
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
  }
};

TEST_F(IsolatedCli, HostileEntriesFailAloneAndTheOthersReadAsWithoutIsolation) {
  const std::vector<std::string> hostile = {kExiting, kAborting, kKilling};
  // Entries that kill their process alternate with well-behaved ones, so each well-behaved entry
  // comes after a process that has just died.
  const TCommandRun isolated =
      RunCommand({"validate", "--isolate", "--faster", "--show-errors", "--jobs", "2", kExiting,
                  kWrongAfterNul, kAborting, kFaulting, kKilling, kRejecting});
  EXPECT_EQ(isolated.exitCode, 1);
  std::string everyLine;
  for (const TFunctionEntry& entry :
       std::vector<TFunctionEntry>{{kExiting, ExitingWithZero},
                                   {kWrongAfterNul, WrongAfterNul},
                                   {kAborting, Aborting},
                                   {kFaulting, Faulting},
                                   {kKilling, KillingItsProcess},
                                   {kRejecting, RejectingEverything}}) {
    everyLine += entry.Name + "\t" + PlacementDigit(entry.Func) + "\tFailed\n";
  }
  EXPECT_EQ(isolated.out, everyLine);
  // An exit code of 0 still counts as a failure, because the process ended without a verdict.
  for (const char* line :
       {"strtoint32-cli: StrToInt32_HST_Pas_1_a failed validation (the validation process exited "
        "with code 0)\n",
        "strtoint32-cli: StrToInt32_HST_Pas_3_a failed validation (the validation process "
        "aborted)\n",
        "strtoint32-cli: StrToInt32_HST_Pas_4_a failed validation (the validation process was "
        "killed by SIGKILL)\n"}) {
    EXPECT_TRUE(Contains(isolated.err, line)) << isolated.err;
  }

  // The hostile entries are left out here, since without isolation they would end the test program
  // itself.
  const TCommandRun inProcess = RunCommand({"validate", "--faster", "--show-errors", "--jobs", "2",
                                            kWrongAfterNul, kFaulting, kRejecting});
  EXPECT_EQ(WithoutLinesOf(isolated.out, hostile), inProcess.out);
  EXPECT_EQ(WithoutLinesOf(isolated.err, hostile), inProcess.err);
  // Keeps the two comparisons above from passing on empty text. E2 90 80 is UTF-8 for U+2400, a
  // visible sign for the NUL that follows the "0".
  EXPECT_TRUE(Contains(inProcess.err,
                       "Error: Function failed in Validate6 String: 0\xE2\x90\x80"
                       "Result: 1\n"))
      << inProcess.err;
}

TEST_F(IsolatedCli, TheResultsTellHowTheProcessEnded) {
  const TCommandRun run =
      RunCommand({"validate", "--isolate", "--format", "json", kKilling, kWrongAfterNul});
  EXPECT_EQ(run.exitCode, 1);
  const TJson document = TJsonReader::Read(run.out);
  const TJsonArray& results = document["results"].Array();
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[0]["verdict"].String(), U"Failed");
  // A killed process gives 0 as its failing test and tells its end in the detail; an ordinary
  // failure gives the number of the test and a null detail.
  EXPECT_EQ(results[0]["failing_test"].Number(), 0);
  EXPECT_EQ(results[0]["detail"].String(), U"the validation process was killed by SIGKILL");
  EXPECT_EQ(results[1]["failing_test"].Number(), 6);
  EXPECT_TRUE(results[1]["detail"].IsNull());
}

TEST_F(IsolatedCli, AFailedWriteEndsTheIsolatedRun) {
  // Writes to standard output fail here, while the error text is still captured. The first entry's
  // failure is reported, then the run ends with 3 instead of 1 and the second entry is never
  // mentioned.
  const TCommandRun run =
      RunCommandIntoFullDevice({"validate", "--isolate", kRejecting, kFaulting});
  EXPECT_EQ(run.exitCode, 3);
  EXPECT_TRUE(Contains(run.err, kRejecting + " failed validation test 1")) << run.err;
  EXPECT_FALSE(Contains(run.err, kFaulting)) << run.err;
}

}  // namespace
