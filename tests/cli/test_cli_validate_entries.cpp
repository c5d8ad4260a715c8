// The validate command's side of the engine's entry point: this program defines ValidateEntries
// itself (the linker then takes no engine from the library), records what the command asked for
// and answers with scripted verdicts.
#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "registry/FunctionRegistry.h"
#include "startup/ProgramStartup.h"
#include "tests/cli/CapturedRun.h"
#include "results/JsonReader.h"
#include "validation/ValidationEngine.h"

namespace {

// What the command asked of one engine call. Names and settings are copied because the arguments
// belong to the command and may be gone when the test looks at them. StoppedBeforeTheEnd is set
// only if at least one entry was left undone.
struct TEngineCall {
  std::vector<std::string> Names;
  TValidationSettings Settings;
  bool StoppedBeforeTheEnd = false;
};

// Empty until ValidateEntries below has returned in this very process. A call made in a child
// process changes only the child's copy, and one test relies on that.
std::optional<TEngineCall> lastCall;
// Handed out by entry position and started over when there are more entries than verdicts. It must
// not be empty, because the position is taken modulo its size.
std::vector<TValidationVerdict> scriptedVerdicts;

}  // namespace

// Stands outside the unnamed namespace because it needs external linkage for the command in the
// library to call it. For each entry it looks at the stop flag, reports progress, reports a
// failure if the settings ask for that, and delivers the verdict last; the order of the messages
// on standard error follows from this.
std::vector<TValidationVerdict> ValidateEntries(std::span<const TFunctionEntry> entries,
                                                const TValidationSettings& settings,
                                                TValidationListener& listener,
                                                const std::atomic<bool>* stop) {
  TEngineCall call;
  for (const TFunctionEntry& entry : entries) call.Names.push_back(entry.Name);
  call.Settings = settings;
  TValidationProgress progress;
  progress.EntryCount = entries.size();
  std::vector<TValidationVerdict> verdicts;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    // The flag is optional and is read only between entries. A stop raised while entry 0 is being
    // reported is seen before entry 1, but one raised during the last entry ends the loop normally
    // and leaves StoppedBeforeTheEnd false.
    if (stop != nullptr && stop->load()) {
      call.StoppedBeforeTheEnd = true;
      break;
    }
    progress.Entry = i;
    progress.Test = 3;
    listener.Progress(progress);
    // With one scripted verdict and two entries the indexes are 0 % 1 = 0 and 1 % 1 = 0, so both
    // entries get the same verdict.
    const TValidationVerdict verdict = scriptedVerdicts[i % scriptedVerdicts.size()];
    if (!verdict.Passed && settings.ShowErrorDialog) {
      // The text has 38 characters, and the length 39 includes the NUL behind them, which a plain
      // C string would lose. The tests expect it to be printed as the visible symbol U+2400.
      listener.ShowFailureReport("Error",
                                 std::string("Function failed in Validate3 String: 8\0", 39));
    }
    verdicts.push_back(verdict);
    listener.EntryValidated(i, verdict);
  }
  lastCall = call;
  return verdicts;
}

namespace {

const std::string kFirst = "StrToInt32_RTL_Pas_1_a";
const std::string kSecond = "StrToInt32_GAV_Pas_24_a";

// Takes the digit from the function registered in this program, so the expected output does not
// depend on where the function was placed. An unknown name yields a text that stands out in the
// failed comparison.
std::string DigitOf(const std::string& name) {
  for (const TFunctionEntry& entry : RegisteredFunctions) {
    if (entry.Name == name) return std::string(1, PlacementDigit(entry.Func));
  }
  return "no such entry";
}

class CliValidateEntries : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { InitialiseModules(); }
  // Clearing the record keeps a call from an earlier test from passing for one of this test, and
  // the single passing verdict makes success the default.
  void SetUp() override {
    lastCall.reset();
    scriptedVerdicts = {{true, 0, ""}};
  }
};

TEST_F(CliValidateEntries, TheOptionsBecomeTheEngineSettings) {
  // The first row fixes the defaults: full validation, 0 jobs and a timeout of 10. "--spec-only"
  // is the one option that turns a setting off, and of a repeated "--jobs" the last value counts.
  const struct {
    std::vector<std::string> options;
    bool faster, showErrors, extended;
    int jobs;
    double timeout;
  } cases[] = {
      {{}, false, false, true, 0, 10.0},
      {{"--faster"}, true, false, true, 0, 10.0},
      {{"--show-errors"}, false, true, true, 0, 10.0},
      {{"--spec-only"}, false, false, false, 0, 10.0},
      {{"--jobs", "1"}, false, false, true, 1, 10.0},
      {{"--jobs=16", "--jobs", "0"}, false, false, true, 0, 10.0},
      {{"--call-timeout", "0"}, false, false, true, 0, 0.0},
      {{"--call-timeout=2.5", "--faster", "--spec-only", "--jobs=3"}, true, false, false, 3, 2.5},
  };
  for (const auto& c : cases) {
    // "--in-process" keeps the engine call in this process; otherwise lastCall would stay empty
    // and there would be no settings to inspect.
    std::vector<std::string> args = {"validate", "--in-process"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back(kFirst);
    const TCommandRun run = RunCommand(args);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    ASSERT_TRUE(lastCall.has_value());
    const TValidationSettings& settings = lastCall->Settings;
    EXPECT_EQ(settings.FasterValidation, c.faster);
    EXPECT_EQ(settings.ShowErrorDialog, c.showErrors);
    EXPECT_EQ(settings.ExtendedValidation, c.extended);
    EXPECT_EQ(settings.Jobs, c.jobs);
    EXPECT_EQ(settings.Calls.TimeoutSeconds, c.timeout);
    EXPECT_FALSE(settings.WorkerPriority.has_value());
  }
}

TEST_F(CliValidateEntries, TheEntriesGoInTheOrderNamedOrAllOfThem) {
  ASSERT_EQ(RunCommand({"validate", "--in-process", kSecond, kFirst}).exitCode, 0);
  EXPECT_EQ(lastCall->Names, (std::vector<std::string>{kSecond, kFirst}));
  ASSERT_EQ(RunCommand({"validate", "--in-process"}).exitCode, 0);
  EXPECT_EQ(lastCall->Names.size(), RegisteredFunctions.size());
}

TEST_F(CliValidateEntries, TheEngineDetailGoesToStandardErrorAndIntoTheResults) {
  // The explicit length 8 counts "odd", the NUL and "text"; without it the detail would end after
  // "odd". Standard error shows the NUL as a symbol, while the JSON checked further down must give
  // it back unchanged.
  scriptedVerdicts = {{false, 3, "r14 not preserved"}, {false, 44, std::string("odd\0text", 8)}};
  const TCommandRun run =
      RunCommand({"validate", "--in-process", "--show-errors", kFirst, kSecond});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.out, kFirst + "\t" + DigitOf(kFirst) + "\tFailed\n" + kSecond + "\t" +
                         DigitOf(kSecond) + "\tFailed\n");
  EXPECT_EQ(
      run.err,
      "Error: Function failed in Validate3 String: 8\xE2\x90\x80\n"
      "strtoint32-cli: StrToInt32_RTL_Pas_1_a failed validation test 3 (r14 not preserved)\n"
      "Error: Function failed in Validate3 String: 8\xE2\x90\x80\n"
      "strtoint32-cli: StrToInt32_GAV_Pas_24_a failed validation test 44 (odd\xE2\x90\x80text)\n");

  const TJson document = TJsonReader::Read(
      RunCommand({"validate", "--in-process", "--format", "json", kFirst, kSecond}).out);
  EXPECT_EQ(document["results"].Array()[0]["detail"].String(), U"r14 not preserved");
  EXPECT_EQ(document["results"].Array()[1]["failing_test"].Number(), 44);
  EXPECT_EQ(document["results"].Array()[1]["detail"].String(), std::u32string(U"odd\0text", 8));
}

// By default the engine runs in a supervised child process, with --isolate in one per entry; the
// output is that of the run in this process.
TEST_F(CliValidateEntries, InChildProcessesTheOutputIsTheSame) {
  for (const TValidationVerdict& verdict :
       {TValidationVerdict{true, 0, ""}, TValidationVerdict{false, 3, "r14 not preserved"}}) {
    scriptedVerdicts = {verdict};
    const TCommandRun inProcess =
        RunCommand({"validate", "--in-process", "--show-errors", kFirst, kSecond});
    // The empty list stands for the default, one child for the whole run.
    for (const std::vector<std::string>& mode :
         {std::vector<std::string>{}, std::vector<std::string>{"--isolate"}}) {
      std::vector<std::string> args = {"validate", "--show-errors", kFirst, kSecond};
      // Puts the mode option right behind the command name, ahead of the other options and the
      // entries.
      args.insert(args.begin() + 1, mode.begin(), mode.end());
      lastCall.reset();
      const TCommandRun inChildren = RunCommand(args);
      // An empty record shows that the engine did not run in this process, so the comparisons that
      // follow really are between different ways of running.
      EXPECT_FALSE(lastCall.has_value());
      EXPECT_EQ(inChildren.exitCode, inProcess.exitCode);
      EXPECT_EQ(inChildren.out, inProcess.out);
      EXPECT_EQ(inChildren.err, inProcess.err);
    }
  }
}

TEST_F(CliValidateEntries, AFailedWriteStopsTheEngine) {
  // Two entries are needed: the failed write has to be noticed while the first is reported, so
  // that the engine finds the stop flag set before it starts the second.
  const TCommandRun run = RunCommandIntoFullDevice({"validate", "--in-process", kFirst, kSecond});
  EXPECT_EQ(run.exitCode, 3);
  ASSERT_TRUE(lastCall.has_value());
  EXPECT_TRUE(lastCall->StoppedBeforeTheEnd);
}

}  // namespace
