// The built program as a user runs it: through a shell, with its streams redirected.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "tests/cli/ChildProcess.h"
#include "validation/WorkerLimit.h"

namespace {

const std::string kCli = STRTOINT32_CLI;
const char* const kReference = "StrToInt32_RTL_Pas_1_a";

// The arguments are pasted into a shell line as they stand, so a caller can add redirections such
// as ">/dev/full" but must itself quote what the shell would otherwise change, as with '\\q'.
TChildRun RunCli(const std::string& arguments, std::string_view input = {}) {
  return RunShell(kCli + " " + arguments, input);
}

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

const std::vector<std::string> kCommands = {"list",      "convert", "sets",   "validate",
                                            "benchmark", "sysinfo", "compare"};

TEST(CliProgram, ListsTheSortedRegistryWithPlacementDigits) {
  const TChildRun run = RunCli("list");
  ASSERT_EQ(run.ExitCode, 0);
  // Searching backwards from position 0 can match only at the very start, so a result of 0 means
  // that the output begins with these two lines.
  EXPECT_EQ(run.Out.rfind("StrToInt32_GAV_Pas_24_a\t4\nStrToInt32_GAV_Pas_24_b\t8\n", 0), 0u)
      << run.Out;
  EXPECT_TRUE(Contains(run.Out, "\nStrToInt32_RTL_Pas_1_a\t"));
}

TEST(CliProgram, ConvertsEscapedTextsWithTheNamedCandidates) {
  // After C++ unescaping the program receives \0\x30, which it decodes to a NUL byte and the digit
  // "0"; the output escapes the NUL again and shows \00. Results are grouped by text and, within a
  // text, follow the order in which the candidates were named. The second text is -(1 * 16 + 14) =
  // -30, and a rejected text still leaves the exit code at 0.
  const TChildRun run = RunCli(
      "convert --candidate StrToInt32_RTL_Pas_1_a --candidate=StrToInt32_GAV_Pas_25_c "
      "'\\0\\x30' ' -$1E'");
  ASSERT_EQ(run.ExitCode, 0);
  EXPECT_EQ(run.Out,
            "StrToInt32_RTL_Pas_1_a\t\\00\trejected\t'\\00' is not a valid integer value\n"
            "StrToInt32_GAV_Pas_25_c\t\\00\trejected\t'\\00' is not a valid integer value\n"
            "StrToInt32_RTL_Pas_1_a\t -$1E\t-30\n"
            "StrToInt32_GAV_Pas_25_c\t -$1E\t-30\n");
}

TEST(CliProgram, DoubleDashEndsTheOptions) {
  // Without the "--", the argument -5 is a usage error, and "--candidate" and "-h" would act as
  // options instead of being converted.
  const TChildRun run = RunCli("convert --candidate StrToInt32_RTL_Pas_1_a -- -5 --candidate -h");
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_EQ(run.Out,
            "StrToInt32_RTL_Pas_1_a\t-5\t-5\n"
            "StrToInt32_RTL_Pas_1_a\t--candidate\trejected\t'--candidate' is not a valid integer "
            "value\n"
            "StrToInt32_RTL_Pas_1_a\t-h\trejected\t'-h' is not a valid integer value\n");
}

TEST(CliProgram, HelpGoesToStandardOutputForTheProgramAndEachCommand) {
  std::vector<std::string> lines = {"--help", "-h"};
  for (const std::string& command : kCommands) {
    lines.push_back(command + " --help");
    lines.push_back(command + " -h");
  }
  // The entry named here does not exist, and without "--help" the same name makes validate exit
  // with 2. Help must therefore win before the names are looked up.
  lines.push_back("validate --faster --help StrToInt32_NoSuch_Pas_1_a");
  for (const std::string& line : lines) {
    const TChildRun run = RunCli(line);
    EXPECT_EQ(run.ExitCode, 0) << line;
    EXPECT_TRUE(run.Out.starts_with("usage: strtoint32-cli ")) << line << "\n" << run.Out;
    EXPECT_TRUE(Contains(run.Out, "Exit codes: 0 success")) << line;
    EXPECT_EQ(run.Err, "") << line;
  }
  EXPECT_TRUE(Contains(RunCli("validate --help").Out, "--jobs N"));
  EXPECT_TRUE(Contains(RunCli("benchmark --help").Out, "--call-timeout SECONDS"));
  EXPECT_TRUE(Contains(RunCli("benchmark --help").Out, "--relative"));
  EXPECT_TRUE(Contains(RunCli("--help").Out, "\n  benchmark "));
}

TEST(CliProgram, VersionIsTheProgramVersion) {
  const TChildRun run = RunCli("--version");
  EXPECT_EQ(run.ExitCode, 0);
  EXPECT_EQ(run.Out, "strtoint32-cli 1.0.7 (file version 1.0.7.179)\n");
}

TEST(CliProgram, UsageErrorsExitWith2AndWriteNothingToStandardOutput) {
  // The lines cover errors at several levels: no command or an unknown one, options outside a
  // command's table, wrong operand counts, and values that are well formed but refused, such as an
  // unknown candidate, a bad escape or "sets 4". All must give the same exit code and leave
  // standard output empty, so that a pipeline never takes an error text for a result.
  std::vector<std::string> lines = {
      "",
      "--bogus",
      "-x",
      "no-such-command",
      "convert --candidat StrToInt32_RTL_Pas_1_a 5",
      "convert -5",
      "convert --candidate",
      "convert --candidate NoSuchCandidate 1",
      "convert '\\q'",
      "list extra",
      "sets",
      "sets 4",
      "sysinfo extra",
      "validate --faster=yes",
      "validate --jobs -1",
      "validate --jobs two",
      "validate --jobs 100000",
      "validate --call-timeout -1",
      "validate --format xml",
      "validate --faster StrToInt32_NoSuch_Pas_1_a",
      "benchmark --format",
      "benchmark StrToInt32_NoSuch_Pas_1_a",
      "benchmark --relative StrToInt32_RTL_Pas_1_a",
      "benchmark --precise --call-timeout x StrToInt32_RTL_Pas_1_a",
      "compare",
      "compare old.json",
      "compare old.json new.json third.json",
      "compare --fail-if-slower -1 old.json new.json",
  };
  for (const std::string& command : kCommands) lines.push_back(command + " --no-such-option");
  for (const std::string& line : lines) {
    const TChildRun run = RunCli(line);
    EXPECT_EQ(run.ExitCode, 2) << line;
    EXPECT_EQ(run.Out, "") << line;
    EXPECT_TRUE(run.Err.starts_with("strtoint32-cli: ") || run.Err.starts_with("usage: "))
        << line << "\n"
        << run.Err;
  }
  const TChildRun misspelt = RunCli("convert --candidat StrToInt32_RTL_Pas_1_a 5");
  EXPECT_TRUE(Contains(misspelt.Err, "strtoint32-cli: convert: unknown option '--candidat'"))
      << misspelt.Err;
  EXPECT_TRUE(Contains(misspelt.Err, "Try 'strtoint32-cli convert --help'."));
  // More workers than the machine can run: the limit, before any entry is tried.
  const TChildRun tooMany = RunCli("validate --jobs 100000 StrToInt32_RTL_Pas_1_a");
  EXPECT_TRUE(Contains(tooMany.Err, "--jobs needs a whole number from 0 to " +
                                        std::to_string(MaximumValidationJobs()) + ", not '100000'"))
      << tooMany.Err;
}

TEST(CliProgram, AFailedWriteToStandardOutputIsAnError) {
  const std::vector<std::string> lines = {
      "list",
      "convert 5",
      "convert --candidate StrToInt32_RTL_Pas_1_a",  // from standard input
      "sets 1",
      "sysinfo",
      "--help",
      "--version",
      "validate --help",
      "benchmark --help",
  };
  // The input "12" matters only to the convert line without texts, which reads standard input; the
  // other commands are given it and do not need it.
  for (const std::string& line : lines) {
    // The two redirections fail in different ways: /dev/full accepts the open but refuses the data
    // with "No space left on device", while ">&-" starts the program with no standard output at
    // all. A program that ignores the result of its last flush would exit with 0 in the first
    // case.
    for (const char* redirection : {">/dev/full", ">&-"}) {
      const TChildRun run = RunCli(line + " " + redirection, "12\n");
      EXPECT_EQ(run.ExitCode, 3) << line << " " << redirection;
      EXPECT_TRUE(run.Err.starts_with("strtoint32-cli: cannot write to standard output: "))
          << line << " " << redirection << "\n"
          << run.Err;
    }
  }
  EXPECT_TRUE(Contains(RunCli("list >/dev/full").Err, "No space left on device"));
}

TEST(CliProgram, ABadLineOfStandardInputIsReportedAndTheOthersAreConverted) {
  // The shift binds tighter than the "|", so the length is 1048576 | 1 = 1048577, one byte over
  // the accepted line length.
  const std::string tooLong(std::size_t{1} << 20 | 1, '7');
  const TChildRun run = RunCli("convert --candidate StrToInt32_RTL_Pas_1_a",
                               "12\n\\q\n x\n" + tooLong + "\n\\x4\n-$1E");
  EXPECT_EQ(run.ExitCode, 4);
  EXPECT_EQ(run.Out,
            "StrToInt32_RTL_Pas_1_a\t12\t12\n"
            "StrToInt32_RTL_Pas_1_a\t x\trejected\t' x' is not a valid integer value\n"
            "StrToInt32_RTL_Pas_1_a\t-$1E\t-30\n");
  EXPECT_EQ(run.Err,
            "strtoint32-cli: standard input, line 2: bad escape: unknown escape \\q\n"
            "strtoint32-cli: standard input, line 4: longer than 1048576 bytes\n"
            "strtoint32-cli: standard input, line 5: bad escape: \\x needs two hexadecimal "
            "digits\n");
  // An empty line in the middle is not bad input and does not change the exit code.
  EXPECT_EQ(RunCli("convert --candidate StrToInt32_RTL_Pas_1_a", "1\n\n2\n").ExitCode, 0);
}

TEST(CliProgram, StandardInputThatCannotBeReadIsBadInput) {
  // "</" opens a directory, which can be opened but not read, and "<&-" leaves the descriptor
  // closed. Neither may pass for an empty input, which would end in success.
  for (const char* redirection : {"</", "<&-"}) {
    const TChildRun run =
        RunCli(std::string("convert --candidate StrToInt32_RTL_Pas_1_a ") + redirection);
    EXPECT_EQ(run.ExitCode, 4) << redirection;
    EXPECT_TRUE(run.Err.starts_with("strtoint32-cli: standard input: ")) << run.Err;
  }
}

TEST(CliProgram, ConvertAnswersEachLineBeforeTheNextIsWritten) {
  // The test sends a line only after it has the answers to the one before. Output to a pipe is
  // normally held back until a buffer fills, so the program has to flush after each line or this
  // exchange stalls.
  TChildProcess cli(kCli + " convert --candidate " + kReference + " --candidate " +
                    "StrToInt32_GAV_Pas_24_a");
  const struct {
    const char* line;
    const char* answer1;
    const char* answer2;
  } exchanges[] = {
      {"12\n", "StrToInt32_RTL_Pas_1_a\t12\t12", "StrToInt32_GAV_Pas_24_a\t12\t12"},
      {"\\q\n", nullptr, nullptr},
      {"$10\n", "StrToInt32_RTL_Pas_1_a\t$10\t16", "StrToInt32_GAV_Pas_24_a\t$10\t16"},
  };
  for (const auto& exchange : exchanges) {
    cli.Write(exchange.line);
    // A bad line produces nothing on standard output, so waiting for an answer here would be in
    // vain; its message is checked after the program has finished.
    if (exchange.answer1 == nullptr) continue;
    EXPECT_EQ(cli.ReadLine(60), std::optional<std::string>(exchange.answer1));
    EXPECT_EQ(cli.ReadLine(60), std::optional<std::string>(exchange.answer2));
  }
  // The answers were already taken by ReadLine, so an empty Out means that nothing was printed
  // beyond them. The exit code stays 4 although the line after the bad one was converted.
  const TChildRun rest = cli.Finish();
  EXPECT_EQ(rest.ExitCode, 4);
  EXPECT_EQ(rest.Out, "");
  EXPECT_EQ(rest.Err, "strtoint32-cli: standard input, line 2: bad escape: unknown escape \\q\n");
}

}  // namespace

// Two result documents of one entry; the newer run took 20 % longer, beyond both intervals.
TEST(CliProgram, CompareGivesAVerdictPerEntryAndFailsOnASlowdownWhenAsked) {
  // mkdtemp writes the chosen name over the X characters, so this has to be a writable array and
  // not a pointer to a literal.
  char folder[] = "/tmp/s32-compare-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  // The extra text lands inside the results array right after the first entry, so it must be empty
  // or begin with a comma to keep the JSON valid.
  const auto document = [](double total, const char* extra) {
    return std::string(
               "{\"context\": {\"processor\": \"P\", \"mode\": \"precise\"},\n"
               "\"results\": [{\"name\": \"StrToInt32_A_Pas_1_a\", \"placement\": \"0\", "
               "\"failed\": false, \"total\": ") +
           std::to_string(total) + ", \"total_uncertainty\": 0.1}" + extra + "]}";
  };
  const std::string older = std::string(folder) + "/old.json";
  const std::string newer = std::string(folder) + "/new.json";
  // The single quotes carry the document's double quotes through the shell, which works as long as
  // the document holds no single quote. Passing it as the argument of '%s' keeps printf from
  // reading it as a format.
  RunShell("printf '%s' '" + document(100, "") + "' > " + older);
  RunShell("printf '%s' '" + document(120, ", {\"name\": \"StrToInt32_B_Pas_1_a\"}") + "' > " +
           newer);

  // 120 / 100 = 1.2, hence "slower by 20.0 %". Without --fail-if-slower neither the slowdown nor
  // the warning on standard error changes the exit code. The second entry has no placement in its
  // document, so that column is empty between two tabs.
  const TChildRun text = RunCli("compare " + older + " " + newer);
  EXPECT_EQ(text.ExitCode, 0) << text.Err;
  EXPECT_TRUE(text.Out.starts_with("StrToInt32_A_Pas_1_a\t0\tslower by 20.0 % (")) << text.Out;
  EXPECT_TRUE(Contains(text.Out, "\nStrToInt32_B_Pas_1_a\t\tonly in " + newer + "\n")) << text.Out;
  EXPECT_TRUE(Contains(text.Err, "strtoint32-cli: warning: absolute figures compared")) << text.Err;

  // The slowdown of 20 % is over a threshold of 15 and gives exit code 1, but stays under 25 and
  // gives 0.
  EXPECT_EQ(RunCli("compare --fail-if-slower 15 " + older + " " + newer).ExitCode, 1);
  EXPECT_EQ(RunCli("compare --fail-if-slower 25 " + older + " " + newer).ExitCode, 0);
  const TChildRun json = RunCli("compare --format json " + older + " " + newer);
  EXPECT_TRUE(Contains(json.Out, "\"status\": \"compared\", \"ratio\": 1.2, ")) << json.Out;
  EXPECT_TRUE(Contains(json.Out, "\"verdict\": \"slower\"")) << json.Out;

  // A file that cannot be opened counts as bad input with exit code 4, unlike the wrong number of
  // files, which is a usage error with 2.
  const TChildRun missing = RunCli("compare " + older + " " + folder + "/none.json");
  EXPECT_EQ(missing.ExitCode, 4);
  EXPECT_EQ(missing.Out, "");
  EXPECT_TRUE(Contains(missing.Err, "Cannot open file \"" + std::string(folder) + "/none.json\"."))
      << missing.Err;
  RunShell("rm -r " + std::string(folder));
}
