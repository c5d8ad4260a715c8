/*
 * Checks a command-line reader driven by a table of allowed options, the number parsers for option
 * values, the generated help text and the ceiling on workers. The parsing tests share one small
 * table and go through Parse, then ask the returned TCliArguments for switches, values and
 * operands. Bad user input must raise TUsageError with a given message, while asking for an option
 * that the table lacks must raise std::logic_error. The last test lowers a process limit, and does
 * so in a forked child.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "cli/CliOptions.h"
#include "validation/WorkerLimit.h"

namespace {

// A null second field makes an option a switch. A string there makes it take a value, and that
// name comes back in the help column and in the message "'--value' needs a value (V)".
const TCliOption kOptions[] = {
    {"--flag", nullptr, "a switch"},
    {"--value", "V", "an option with a value"},
};

TCliArguments Parse(const std::vector<std::string>& args) {
  return ParseArguments(args, kOptions);
}

// An option with a value takes the next argument even if it looks like an option, so "--value
// --flag" yields the value "--flag" and leaves the switch off. The other form splits at the first
// "=", so "--value=x=y" gives "x=y" and "--value=" gives an empty value, not an error. Only the
// first "--" ends the options; a later one is an operand, as is a lone "-".
TEST(CliOptions, ReadsSwitchesValuesAndOperandsInAnyOrder) {
  const struct {
    std::vector<std::string> args;
    bool flag;
    std::vector<std::string> values;
    std::vector<std::string> operands;
  } cases[] = {
      {{}, false, {}, {}},
      {{"a", "--flag", "b"}, true, {}, {"a", "b"}},
      {{"--value", "x", "a"}, false, {"x"}, {"a"}},
      {{"--value=x=y", "--value="}, false, {"x=y", ""}, {}},
      {{"--value", "--flag"}, false, {"--flag"}, {}},
      {{"--value", "-h"}, false, {"-h"}, {}},
      {{"-", "--flag", "--flag"}, true, {}, {"-"}},
      {{"a", "--", "--flag", "-h", "--", "-5"}, false, {}, {"a", "--flag", "-h", "--", "-5"}},
  };
  for (const auto& c : cases) {
    const TCliArguments parsed = Parse(c.args);
    EXPECT_FALSE(parsed.Help);
    EXPECT_EQ(parsed.Has("--flag"), c.flag);
    EXPECT_EQ(parsed.Values("--value"), c.values);
    EXPECT_EQ(parsed.Operands, c.operands);
  }
  // When an option is repeated the last value wins; the second argument is the answer only if the
  // option was not given.
  EXPECT_EQ(Parse({"--value", "1", "--value=2"}).Value("--value", "0"), "2");
  EXPECT_EQ(Parse({}).Value("--value", "0"), "0");
}

TEST(CliOptions, HelpStopsTheReading) {
  // In the last row "--no-such-option" stands after "--help" and must raise nothing, because
  // reading ends at the help option.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"-h"}, {"--help"}, {"a", "--flag", "--help", "--no-such-option"}}) {
    EXPECT_TRUE(Parse(args).Help);
  }
  EXPECT_FALSE(Parse({"--", "--help"}).Help);
}

TEST(CliOptions, RejectsWhatTheTableDoesNotAllow) {
  const struct {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"--candidat"}, "unknown option '--candidat'"},
      {{"--fla"}, "unknown option '--fla'"},
      {{"--flags"}, "unknown option '--flags'"},
      {{"--no-such=1"}, "unknown option '--no-such'"},
      {{"-x"}, "unknown option '-x'"},
      {{"-5"}, "unknown option '-5'"},
      {{"a", "-help"}, "unknown option '-help'"},
      {{"--flag=1"}, "'--flag' takes no value"},
      {{"--value"}, "'--value' needs a value (V)"},
  };
  for (const auto& c : cases) {
    try {
      Parse(c.args);
      ADD_FAILURE() << c.message;
    } catch (const TUsageError& e) {
      EXPECT_TRUE(std::string(e.what()).starts_with(c.message)) << e.what();
    }
  }
}

TEST(CliOptions, AskingForAnOptionOutsideTheTableIsAProgrammingError) {
  EXPECT_THROW(Parse({}).Has("--flags"), std::logic_error);
  EXPECT_THROW(Parse({}).Values("--valu"), std::logic_error);
}

TEST(CliOptions, ReadsNumbers) {
  EXPECT_EQ(NonNegativeInteger("--jobs", "0"), 0);
  EXPECT_EQ(NonNegativeInteger("--jobs", "16"), 16);
  EXPECT_EQ(NonNegativeInteger("--jobs", "2147483647"), 2147483647);
  // 2147483648 is one more than the largest 32-bit int, so it must be refused rather than wrap to
  // a negative number.
  for (const char* bad : {"", "-1", "x", "1.5", " 1", "1 ", "2147483648", "+1"}) {
    EXPECT_THROW(NonNegativeInteger("--jobs", bad), TUsageError) << bad;
  }
  EXPECT_EQ(NonNegativeInteger("--jobs", "1024", 1024), 1024);
  try {
    NonNegativeInteger("--jobs", "1025", 1024);
    ADD_FAILURE() << "1025 taken";
  } catch (const TUsageError& error) {
    EXPECT_STREQ(error.what(), "--jobs needs a whole number from 0 to 1024, not '1025'");
  }
  EXPECT_EQ(NonNegativeSeconds("--call-timeout", "0"), 0.0);
  EXPECT_EQ(NonNegativeSeconds("--call-timeout", "10"), 10.0);
  EXPECT_EQ(NonNegativeSeconds("--call-timeout", "0.25"), 0.25);
  // "1e400" is well formed but too large for a double, so it must be refused like a written "inf".
  for (const char* bad : {"", "-1", "x", "inf", "nan", "1e400", "10s", "+1"}) {
    EXPECT_THROW(NonNegativeSeconds("--call-timeout", bad), TUsageError) << bad;
  }
}

TEST(CliOptions, HelpAlignsTheOptions) {
  EXPECT_EQ(OptionsHelp(kOptions),
            "  --flag      a switch\n"
            "  --value V   an option with a value\n"
            "  -h, --help  show this help and exit\n");
}

// The user's process limit counts threads, so workers beyond it could not start.
TEST(CliOptions, TheMostWorkersAreAtMost1024AndWithinTheProcessLimit) {
  const int most = MaximumValidationJobs();
  EXPECT_GE(most, 1);
  EXPECT_LE(most, 1024);
  // A lowered hard limit cannot be raised again without privileges, so the change is confined to a
  // child. The child reports through its exit status and leaves with _exit, which skips the exit
  // handlers and stream buffers copied from the parent.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const rlimit lowered = {50, 50};
    const bool lowers = setrlimit(RLIMIT_NPROC, &lowered) == 0;
    _exit(lowers && MaximumValidationJobs() == 50 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace
