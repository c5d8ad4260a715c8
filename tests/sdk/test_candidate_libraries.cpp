// Candidate libraries loaded by the built program: the examples, built against the build tree's
// package, and fixture libraries that the loader refuses with one line each.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/cli/ChildProcess.h"

namespace {

// The three macros must be defined by the build as string literals. The paths are pasted unquoted
// into shell commands, so they may hold no spaces or shell characters.
const std::string kCli = STRTOINT32_CLI;
const std::string kExamples = S32_EXAMPLES_BUILD;
const std::string kFixtures = S32_FIXTURES;

// These are built from kExamples, which must stay above them: constants in one source file are
// initialised in the order they are written.
const std::string kCLibrary = kExamples + "/c-candidate/libme_pas_1.so";
const std::string kCppLibrary = kExamples + "/cpp-candidate/libme_pas_2.so";
const std::string kAsmLibrary = kExamples + "/asm-candidate/libme_ia32_3.so";

std::string Fixture(const std::string& name) {
  return kFixtures + "/libs32_fixture_" + name + ".so";
}

// Mixes `--load FILE` and `--load=FILE`, so each test that uses it covers both spellings.
std::string LoadExamples() {
  return "--load " + kCLibrary + " --load=" + kCppLibrary + " --load " + kAsmLibrary;
}

// A final newline adds no empty line at the end, while blank lines in between are kept and
// counted.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Each line is a name, a tab and the placement digit. The Pas entries precede the IA32 ones
// although all share an author, and the letters a to d go with 0, 4, 8 and C.
const std::vector<std::string> kExampleLines = {
    "StrToInt32_ME_Pas_1_a\t0",  "StrToInt32_ME_Pas_2_a\t0",  "StrToInt32_ME_Pas_2_b\t4",
    "StrToInt32_ME_Pas_2_c\t8",  "StrToInt32_ME_Pas_2_d\tC",  "StrToInt32_ME_IA32_3_a\t0",
    "StrToInt32_ME_IA32_3_b\t4", "StrToInt32_ME_IA32_3_c\t8", "StrToInt32_ME_IA32_3_d\tC"};

// The three ordering passes put the author ME right after the last GAV entry, by target, then
// by version; the list (before or after the command) and the environment both load.
TEST(CandidateLibraries, ExamplesAreListedInDisplayOrderWithTheirPlacementDigits) {
  // The environment variant also mixes its forms: a library file, a directory in place of a file,
  // and an empty item between two colons, which must be passed over without a message.
  for (const std::string& command :
       {kCli + " " + LoadExamples() + " list", kCli + " list " + LoadExamples(),
        "STRTOINT32_CANDIDATES=" + kCLibrary + ":" + kExamples + "/cpp-candidate::" + kAsmLibrary +
            " " + kCli + " list"}) {
    const TChildRun run = RunShell(command);
    ASSERT_EQ(run.ExitCode, 0) << command << '\n' << run.Err;
    EXPECT_EQ(run.Err, "");
    const std::vector<std::string> lines = Lines(run.Out);
    std::size_t lastGav = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (lines[i].starts_with("StrToInt32_GAV_")) lastGav = i;
    }
    // Guards the iterator arithmetic below: nine lines must follow the last GAV entry, or the
    // range would run past the end.
    ASSERT_GE(lines.size(), lastGav + 1 + kExampleLines.size());
    const std::vector<std::string> after(lines.begin() + lastGav + 1,
                                         lines.begin() + lastGav + 1 + kExampleLines.size());
    EXPECT_EQ(after, kExampleLines) << command;
  }
}

// One entry of each library (the full validation of every entry is a long test): two with the
// library each came from in their results, one in a process of its own.
TEST(CandidateLibraries, ExamplesPassTheFasterValidationAlsoIsolated) {
  const TChildRun run = RunShell(kCli + " " + LoadExamples() +
                                 " validate --faster --jobs 1 --format json StrToInt32_ME_Pas_1_a "
                                 "StrToInt32_ME_IA32_3_d");
  EXPECT_EQ(run.ExitCode, 0) << run.Err;
  // Each name runs on through the closing quote into the placement field, so that the text built
  // from it matches one unbroken piece of the JSON.
  for (const auto& [name, library] :
       {std::pair{"StrToInt32_ME_Pas_1_a\", \"placement\": \"0", kCLibrary},
        std::pair{"StrToInt32_ME_IA32_3_d\", \"placement\": \"C", kAsmLibrary}}) {
    // The match stops after `failing_test` and the next one starts at `detail`, because the
    // address offsets between them depend on where the library was loaded.
    const std::string entry = "\"name\": \"" + std::string(name) +
                              "\", \"verdict\": \"Passed\", \"failing_test\": null, ";
    EXPECT_TRUE(Contains(run.Out, entry)) << name << "\n" << run.Out;
    EXPECT_TRUE(Contains(run.Out, ", \"detail\": null, \"library\": \"" + library + "\""))
        << name << "\n"
        << run.Out;
  }
  const TChildRun isolated = RunShell(
      kCli + " " + LoadExamples() + " validate --faster --jobs 1 --isolate StrToInt32_ME_Pas_2_c");
  EXPECT_EQ(isolated.ExitCode, 0) << isolated.Err;
  // The whole output is compared, so the isolated process may add nothing to the one result line.
  EXPECT_EQ(isolated.Out, "StrToInt32_ME_Pas_2_c\t8\tPassed\n");
}

TEST(CandidateLibraries, ExamplesAreBenchmarkedBesideTheBuiltInEntries) {
  // Standard error is discarded in the shell; what counts here is the CSV on standard output.
  const TChildRun run = RunShell(kCli + " " + LoadExamples() +
                                 " benchmark --format csv StrToInt32_ME_Pas_2_b "
                                 "StrToInt32_ME_IA32_3_c 2>/dev/null");
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  const std::vector<std::string> lines = Lines(run.Out);
  // The header and one row for each of the two named entries.
  ASSERT_EQ(lines.size(), 3u) << run.Out;
  EXPECT_TRUE(
      lines[0].starts_with("name,placement,failed,subbench1,subbench2,subbench3,total,"
                           "address_mod_64,address_mod_4096,detail,library,"));
  // Figures change from run to run, so the row is checked by its beginning and by the fixed cells
  // around the library.
  EXPECT_TRUE(lines[1].starts_with("StrToInt32_ME_Pas_2_b,4,false,")) << lines[1];
  // The two commas enclose the empty detail cell; the library's path follows, then the program,
  // the first context column.
  EXPECT_TRUE(Contains(lines[1], ",," + kCppLibrary + ",strtoint32-cli,")) << lines[1];
  EXPECT_TRUE(lines[2].starts_with("StrToInt32_ME_IA32_3_c,8,false,")) << lines[2];
  EXPECT_TRUE(Contains(lines[2], ",," + kAsmLibrary + ",strtoint32-cli,")) << lines[2];
}

struct TRefusal {
  std::string File;
  std::string Line;  // the whole line on standard error, after the program's name
};

// Each refused library or entry gives its own line naming the file; the command still runs
// with everything else, and the exit code tells that a --load failed.
TEST(CandidateLibraries, RefusesFaultyLibrariesAndEntriesWithOneLineEach) {
  // This library itself loads; five of its entries are refused one by one, so its path stands in
  // five of the expected lines.
  const std::string refused = Fixture("refused_entries");
  const std::vector<TRefusal> refusals = {
      {Fixture("constructor_crash"),
       "not loaded: the library's initialisation was killed by SIGSEGV"},
      {Fixture("constructor_exit"),
       "not loaded: the library's initialisation exited with status 3"},
      {Fixture("wrong_version"),
       "not loaded: interface version 2, where this tool knows version 1"},
      {Fixture("undefined_symbol"), "not loaded: undefined symbol: s32_fixture_missing_routine"},
      {Fixture("no_entry_point"), "not loaded: no entry point strtoint32_candidates"},
      {Fixture("wrong_value"), "not loaded: StrToInt32_FIX_Pas_15_a returned 1 for '0'"},
      {kFixtures + "/no_such_library.so",
       "not loaded: cannot open shared object file: No such file or directory"},
      {refused, "entry 'StrToInt32_RTL_Pas_1_a' refused: a built-in entry has that name"},
      {refused,
       "entry 'StrToInt32_FIX_Pas_12_a' refused: an entry of " + refused + " has that name"},
      {refused,
       "entry 'StrToInt32_FIX_Pas_x_a' refused: the name does not follow "
       "StrToInt32_<author>_<target>_<version>_<letter>"},
      {refused,
       "entry 'StrToInt32_FIX_Pas_12' refused: the name does not follow "
       "StrToInt32_<author>_<target>_<version>_<letter>"},
      {refused, "entry 'StrToInt32_FIX_Pas_13_a' refused: the function is null"},
  };
  std::string loads;
  // The files are listed again rather than taken from `refusals`, since the library with the
  // refused entries must be loaded once, not five times.
  for (const std::string& file :
       {Fixture("constructor_crash"), Fixture("constructor_exit"), Fixture("wrong_version"),
        Fixture("undefined_symbol"), Fixture("no_entry_point"), Fixture("wrong_value"),
        kFixtures + "/no_such_library.so", refused}) {
    loads += " --load " + file;
  }
  const TChildRun run = RunShell(kCli + loads + " list");
  // `list` still prints its entries, even after a library whose initialisation crashed or exited;
  // the code alone reports the failed loads.
  EXPECT_EQ(run.ExitCode, 5);
  for (const TRefusal& refusal : refusals) {
    EXPECT_TRUE(Contains(run.Err, "strtoint32-cli: " + refusal.File + ": " + refusal.Line + "\n"))
        << refusal.Line << "\n"
        << run.Err;
  }
  // With each expected line found above, an equal count rules out extra messages.
  EXPECT_EQ(Lines(run.Err).size(), refusals.size()) << run.Err;
  // The tab ends the name column, so the match is on the whole name. Pas_12_a is listed although a
  // second entry of that name was refused.
  EXPECT_TRUE(Contains(run.Out, "StrToInt32_FIX_Pas_12_a\t"));
  EXPECT_TRUE(Contains(run.Out, "StrToInt32_FIX_Pas_12_b\t"));
  // A library refused as a whole contributes no entries: Pas_15_a is the one that returned the
  // wrong value.
  EXPECT_FALSE(Contains(run.Out, "Pas_10_a") || Contains(run.Out, "Pas_11_a") ||
               Contains(run.Out, "Pas_15_a"));
}

TEST(CandidateLibraries, ARefusedLibraryInTheEnvironmentIsReportedWithoutFailingTheCommand) {
  // The same refusal through `--load` gives exit code 5; here the variable is set for this one
  // command, and the validation's own result decides the code.
  const TChildRun run = RunShell("STRTOINT32_CANDIDATES=" + Fixture("wrong_version") + " " + kCli +
                                 " validate --faster StrToInt32_RTL_Pas_1_a");
  EXPECT_EQ(run.ExitCode, 0);
  EXPECT_EQ(run.Out, "StrToInt32_RTL_Pas_1_a\t0\tPassed\n");
  EXPECT_TRUE(Contains(run.Err, Fixture("wrong_version") + ": not loaded: interface version 2"))
      << run.Err;
}

TEST(CandidateLibraries, LoadNeedsALibrary) {
  // `--load` is the last word, so no value is left for it. Exit code 2 tells this usage error from
  // the 5 of a library that failed to load.
  const TChildRun run = RunShell(kCli + " list --load");
  EXPECT_EQ(run.ExitCode, 2);
  EXPECT_TRUE(Contains(run.Err, "'--load' needs a value (LIBRARY)")) << run.Err;
}

}  // namespace
