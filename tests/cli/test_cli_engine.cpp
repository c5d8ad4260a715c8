// The engine's commands in-process, with test candidates added to the real registry.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "registry/FunctionRegistry.h"
#include "startup/ProgramStartup.h"
#include "sysinfo/QuilvarCPUID.h"
#include "tests/cli/CapturedRun.h"
#include "tests/results/CsvReader.h"
#include "results/JsonReader.h"

namespace {

// Like the reference, except that it returns 1 for "0" followed by a NUL (test 6).
int32_t WrongAfterNul(const char* chars, std::size_t length) {
  // The explicit length of 2 keeps the NUL in the compared view; a view built from the literal
  // alone would end at the "0". The null check comes first because a view must not be built over a
  // null pointer with a nonzero length.
  if (chars != nullptr && std::string_view(chars, length) == std::string_view("0\0", 2)) return 1;
  return ReferenceStrToInt32(chars, length);
}

// The page is mapped with PROT_NONE, so reading it raises a real SIGSEGV, where dereferencing a
// null pointer would be undefined behaviour the compiler could reshape. The static makes the
// mapping happen once, on the first call; later calls in the same process read the same page.
int32_t Faulting(const char*, std::size_t) {
  static void* const page = mmap(nullptr, static_cast<std::size_t>(sysconf(_SC_PAGESIZE)),
                                 PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  // The volatile access obliges the compiler to perform the read, and the fault depends on that
  // read.
  return *static_cast<const volatile char*>(page);
}

// There is no return statement, so this relies on RaiseInvalidInteger leaving by an exception.
int32_t RejectingEverything(const char* chars, std::size_t length) {
  RaiseInvalidInteger(chars, length);
}

// Some expectations below spell these names out again as plain or U"" literals, so a renamed
// candidate has to be changed there too.
const std::string kWrongAfterNul = "StrToInt32_TST_Pas_1_a";
const std::string kFaulting = "StrToInt32_TST_Pas_2_a";
const std::string kRejecting = "StrToInt32_TST_Pas_3_a";
// The '92' is the string of validation test 1, the first one this candidate gets to reject.
const std::string kRejectingDetail = "EConvertError: '92' is not a valid integer value";

// The digit is worked out from the function at run time, so the expected output follows the
// function wherever the build places it.
std::string Digit(TStrToInt32Function func) {
  return std::string(1, PlacementDigit(func));
}
// The same digit as UTF-32, because the JSON reader's strings are compared as char32_t text.
std::u32string Digit32(TStrToInt32Function func) {
  return std::u32string(1, PlacementDigit(func));
}

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

class CliEngine : public ::testing::Test {
 protected:
  // Runs once, before the first test of the suite, so the three candidates are registered once and
  // shared by the tests. The modules are initialised before anything is added to the registry.
  static void SetUpTestSuite() {
    InitialiseModules();
    RegisterFunction(kWrongAfterNul, WrongAfterNul);
    RegisterFunction(kFaulting, Faulting);
    RegisterFunction(kRejecting, RejectingEverything);
  }
};

TEST_F(CliEngine, SetsPrintsOneDataSetInIndexOrder) {
  const TCommandRun run = RunCommand({"sets", "2"});
  EXPECT_EQ(run.exitCode, 0);
  // The failure message is cut to 60 characters because the whole output is thousands of lines
  // long.
  EXPECT_TRUE(run.out.starts_with("586544101\n-109440697\n29\n-5800\n")) << run.out.substr(0, 60);
  EXPECT_TRUE(run.out.ends_with("\n460375948\n-522\n-288022\n"));
  // One LF for each string: 5000 strings give 5000 line ends, the last line's included.
  EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 5000);
  EXPECT_TRUE(RunCommand({"sets", "1"}).out.ends_with("\n-X00000000005324\n"));
}

TEST_F(CliEngine, UsageErrorsAndUnknownNamesExitWith2) {
  // Each row starts with its command, which the loop expects again in the message prefix. Rows
  // that test a bad option value or an option of the wrong command name a registered candidate, so
  // an unknown name cannot be what causes the exit code 2.
  const std::vector<std::vector<std::string>> cases = {
      {"sets"},
      {"sets", "4"},
      {"sets", "1", "2"},
      {"validate", "--fast"},
      {"validate", "--faster", "StrToInt32_NoSuch_Pas_1_a"},
      {"validate", "--jobs=-2", kWrongAfterNul},
      {"benchmark", "StrToInt32_NoSuch_Pas_1_a"},
      {"benchmark", "--faster", kFaulting},
      {"benchmark", "--relative", kFaulting},
      {"benchmark", "--call-timeout=-1", kFaulting},
  };
  for (const auto& args : cases) {
    const TCommandRun run = RunCommand(args);
    EXPECT_EQ(run.exitCode, 2) << args.back();
    // The complaint goes to standard error alone, so a reader of standard output gets no partial
    // result.
    EXPECT_TRUE(run.out.empty()) << args.back();
    EXPECT_TRUE(run.err.starts_with("strtoint32-cli: " + args.front() + ": ")) << run.err;
  }
}

TEST_F(CliEngine, ValidateReportsTheFailingTestAndShowsTheDialogTextWithVisibleNuls) {
  const TCommandRun run = RunCommand({"validate", "--faster", "--show-errors", kWrongAfterNul});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.out, kWrongAfterNul + "\t" + Digit(WrongAfterNul) + "\tFailed\n");
  // The bytes E2 90 80 are UTF-8 for U+2400, the visible symbol for NUL. The failing string is "0"
  // plus a NUL, so it shows as "0" and that symbol, with "Result: 1" directly after it.
  EXPECT_EQ(run.err,
            "Error: Function failed in Validate6 String: 0\xE2\x90\x80Result: 1\n"
            "strtoint32-cli: StrToInt32_TST_Pas_1_a failed validation test 6\n");
}

TEST_F(CliEngine, ValidateCountsAFaultOrAnExceptionAsFailedAndGoesOn) {
  // The faulting candidate comes first, so the second verdict also proves that the run survived
  // the SIGSEGV.
  const TCommandRun run =
      RunCommand({"validate", "--show-errors", "--jobs", "1", kFaulting, kRejecting});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.out, kFaulting + "\t" + Digit(Faulting) + "\tFailed\n" + kRejecting + "\t" +
                         Digit(RejectingEverything) + "\tFailed\n");
  // A fault is reported like a failed check, with what happened in place of the result.
  EXPECT_TRUE(run.err.starts_with(
      "Error: Function failed in Validate1 String: 92 (External exception SIGSEGV (Segmentation "
      "fault))\n"
      "strtoint32-cli: StrToInt32_TST_Pas_2_a failed validation test 1 (External exception "
      "SIGSEGV (Segmentation fault))\n"))
      << run.err;
  EXPECT_TRUE(
      Contains(run.err, "strtoint32-cli: StrToInt32_TST_Pas_3_a failed validation test 1 (" +
                            kRejectingDetail + ")\n"))
      << run.err;
}

TEST_F(CliEngine, ValidateWritesJson) {
  // The two candidates cover both kinds of failure: a wrong result, which leaves the detail null,
  // and an exception, whose text becomes the detail.
  const TCommandRun run = RunCommand(
      {"validate", "--faster", "--spec-only", "--format=json", kWrongAfterNul, kRejecting});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_TRUE(Contains(run.err, "failed validation test 6\n")) << run.err;
  const TJson document = TJsonReader::Read(run.out);
  const TJson& context = document["context"];
  EXPECT_EQ(context["program"].String(), U"strtoint32-cli");
  EXPECT_EQ(context["version"].String(), U"1.0.7");
  EXPECT_EQ(context["target"].String(), Latin1CodePoints(TargetText()));
  EXPECT_EQ(context["mode"].String(), U"faster");
  // False because of --spec-only; the CSV test below leaves that option out and expects true.
  EXPECT_FALSE(context["extended"].Bool());
  EXPECT_FALSE(context["processor"].String().empty());
  EXPECT_FALSE(context["operating_system"].String().empty());
  // The date changes with every run, so only its length is compared: 20 characters for this form.
  EXPECT_EQ(context["date"].String().size(), std::string_view("2024-05-01T10:34:56Z").size());
  const TJsonArray& results = document["results"].Array();
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[0]["name"].String(), U"StrToInt32_TST_Pas_1_a");
  EXPECT_EQ(results[0]["placement"].String(), Digit32(WrongAfterNul));
  EXPECT_EQ(results[0]["verdict"].String(), U"Failed");
  EXPECT_EQ(results[0]["failing_test"].Number(), 6);
  EXPECT_TRUE(results[0]["detail"].IsNull());
  EXPECT_EQ(results[1]["failing_test"].Number(), 1);
  EXPECT_EQ(results[1]["detail"].String(), Latin1CodePoints(kRejectingDetail));
}

TEST_F(CliEngine, ValidateWritesCsv) {
  // The candidates are named in the opposite order to the JSON test, which shows that the records
  // follow the command line and not the registry.
  const TCommandRun run = RunCommand({"validate", "--format", "csv", kRejecting, kWrongAfterNul});
  EXPECT_EQ(run.exitCode, 1);
  const std::vector<TCsvRecord> records = ReadCsv(run.out);
  ASSERT_EQ(records.size(), 3u);
  // Only the first seven columns are compared by position; the run's context, such as the mode, is
  // looked up by name further down.
  EXPECT_EQ(std::vector<std::string>(records[0].begin(), records[0].begin() + 7),
            (std::vector<std::string>{"name", "placement", "verdict", "failing_test",
                                      "address_mod_64", "address_mod_4096", "detail"}));
  // The expected offsets come from the function's address at run time. An address of 4170 would
  // give "10" for modulo 64 and "74" for modulo 4096.
  const auto offsets = [](TStrToInt32Function func) {
    const auto address = reinterpret_cast<std::uintptr_t>(func);
    return std::vector<std::string>{std::to_string(address % 64), std::to_string(address % 4096)};
  };
  EXPECT_EQ(std::vector<std::string>(records[1].begin(), records[1].begin() + 4),
            (std::vector<std::string>{kRejecting, Digit(RejectingEverything), "Failed", "1"}));
  EXPECT_EQ(std::vector<std::string>(records[1].begin() + 4, records[1].begin() + 6),
            offsets(RejectingEverything));
  EXPECT_EQ(records[1][6], kRejectingDetail);
  EXPECT_EQ(std::vector<std::string>(records[2].begin(), records[2].begin() + 4),
            (std::vector<std::string>{kWrongAfterNul, Digit(WrongAfterNul), "Failed", "6"}));
  EXPECT_EQ(std::vector<std::string>(records[2].begin() + 4, records[2].begin() + 6),
            offsets(WrongAfterNul));
  // CSV has no null, so a missing detail is an empty field.
  EXPECT_EQ(records[2][6], "");
  const std::size_t mode = static_cast<std::size_t>(
      std::find(records[0].begin(), records[0].end(), "mode") - records[0].begin());
  // A missing column makes the index equal to the record's size; the assertion stops the test
  // before that index is used.
  ASSERT_LT(mode, records[0].size());
  EXPECT_EQ(records[1][mode], "full");
  // This holds only while "extended" is the column right after "mode".
  EXPECT_EQ(records[1][mode + 1], "true");  // extended
}

// The lines of a text, without their LF.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  // A final LF adds no empty last line: "a\nb\n" gives two lines, while an empty line in the
  // middle is kept.
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

// The TAB-separated fields of a line.
std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  std::istringstream stream(line);
  // Empty fields between two TABs are kept, but an empty field after a last TAB is dropped.
  for (std::string field; std::getline(stream, field, '\t');) fields.push_back(field);
  return fields;
}

const std::string kFaultingReason =
    "External exception SIGSEGV (Segmentation fault) on SubBench1 string 0 '0'";
const std::string kRejectingReason = "rejected SubBench1 string 0 '0'";

TEST_F(CliEngine, BenchmarkPrintsTheBenchmarkLineOrTheFailureLineAndTheNoise) {
  // The reference stands between two failing candidates, so its figures show that a failure does
  // not end the run, and the exit code 1 shows that one good entry does not hide the failures.
  const TCommandRun run =
      RunCommand({"benchmark", kFaulting, "StrToInt32_RTL_Pas_1_a", kRejecting});
  EXPECT_EQ(run.exitCode, 1);
  const std::vector<std::string> lines = Lines(run.out);
  ASSERT_EQ(lines.size(), 3u) << run.out;
  EXPECT_EQ(lines[0], kFaulting + "\tFailed\t9999\t9999\t9999\t9999");
  EXPECT_EQ(lines[2], kRejecting + "\tFailed\t9999\t9999\t9999\t9999");
  const std::vector<std::string> fields = Fields(lines[1]);
  ASSERT_EQ(fields.size(), 6u) << run.out;
  EXPECT_EQ(fields[0], "StrToInt32_RTL_Pas_1_a");
  EXPECT_EQ(fields[1], Digit(ReferenceStrToInt32));
  for (std::size_t k = 2; k < 6; ++k) {
    EXPECT_EQ(fields[k].find_first_not_of("0123456789"), std::string::npos) << fields[k];
  }
  // The total is the sum of the printed figures, with no rounding difference: 310, 420 and 270
  // must give 1000.
  EXPECT_EQ(std::stoi(fields[2]) + std::stoi(fields[3]) + std::stoi(fields[4]),
            std::stoi(fields[5]));
  // The reasons in the order of the entries, then the machine's noise over the run.
  const std::vector<std::string> messages = Lines(run.err);
  ASSERT_EQ(messages.size(), 3u) << run.err;
  EXPECT_EQ(messages[0],
            "strtoint32-cli: " + kFaulting + " failed the benchmark (" + kFaultingReason + ")");
  EXPECT_EQ(messages[1],
            "strtoint32-cli: " + kRejecting + " failed the benchmark (" + kRejectingReason + ")");
  // Only the start is compared, since the measured noise differs from run to run.
  EXPECT_TRUE(messages[2].starts_with("strtoint32-cli: Machine noise ")) << messages[2];
}

TEST_F(CliEngine, BenchmarkWritesJsonAndCsv) {
  // The only candidate fails before any timing, which is what leaves the noise unmeasured in the
  // context.
  const TCommandRun json = RunCommand({"benchmark", "--format", "json", kFaulting});
  EXPECT_EQ(json.exitCode, 1);
  const TJson document = TJsonReader::Read(json.out);
  const TJson& context = document["context"];
  EXPECT_EQ(context["program"].String(), U"strtoint32-cli");
  EXPECT_EQ(context["mode"].String(), U"standard");
  EXPECT_FALSE(context["relative"].Bool());
  // Nothing was timed.
  EXPECT_EQ(context["noise_level"].String(), U"unmeasured");
  EXPECT_TRUE(context["noise_percent"].IsNull());
  EXPECT_EQ(context["noise_text"].String(), U"Machine noise not measured");
  const TJsonArray& results = document["results"].Array();
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0]["name"].String(), U"StrToInt32_TST_Pas_2_a");
  EXPECT_EQ(results[0]["placement"].String(), Digit32(Faulting));
  EXPECT_TRUE(results[0]["failed"].Bool());
  // The text output prints 9999 for a failed entry; JSON gives null, so a failure cannot be
  // mistaken for a time.
  for (const char* figure : {"subbench1", "subbench2", "subbench3", "total"}) {
    EXPECT_TRUE(results[0][figure].IsNull()) << figure;
  }
  EXPECT_EQ(results[0]["detail"].String(), Latin1CodePoints(kFaultingReason));

  const TCommandRun csv = RunCommand({"benchmark", "--format=csv", kRejecting});
  const std::vector<TCsvRecord> records = ReadCsv(csv.out);
  ASSERT_EQ(records.size(), 2u);
  // The seven fields are the name, the placement, the failed flag and the four figures, which are
  // empty here as they are null in JSON.
  EXPECT_EQ(
      std::vector<std::string>(records[1].begin(), records[1].begin() + 7),
      (std::vector<std::string>{kRejecting, Digit(RejectingEverything), "true", "", "", "", ""}));
  // Looks a column up by its header. An absent column gives "no field" and its name, so the
  // expectation fails with a readable text instead of reading past the record's end.
  const auto field = [&](const std::string& name) {
    const auto at = std::find(records[0].begin(), records[0].end(), name);
    return at == records[0].end() ? "no field " + name
                                  : records[1][static_cast<std::size_t>(at - records[0].begin())];
  };
  EXPECT_EQ(field("detail"), kRejectingReason);
  EXPECT_EQ(field("mode"), "standard");
  EXPECT_EQ(field("noise_level"), "unmeasured");
}

TEST_F(CliEngine, AFailedWriteEndsTheRunWithExitCode3) {
  const TCommandRun validate = RunCommandIntoFullDevice({"validate", kRejecting, kFaulting});
  // The failed write outranks the failed validation: the first candidate alone would have given
  // exit code 1.
  EXPECT_EQ(validate.exitCode, 3);
  EXPECT_TRUE(validate.err.ends_with(
      "strtoint32-cli: cannot write to standard output: No space left on device\n"))
      << validate.err;
  // The first line could not be written, so the second entry was never validated.
  EXPECT_TRUE(Contains(validate.err, kRejecting + " failed validation test 1"));
  EXPECT_FALSE(Contains(validate.err, kFaulting)) << validate.err;

  const TCommandRun benchmark = RunCommandIntoFullDevice({"benchmark", kRejecting, kFaulting});
  EXPECT_EQ(benchmark.exitCode, 3);
  EXPECT_TRUE(Contains(benchmark.err, kRejecting + " failed the benchmark")) << benchmark.err;
  EXPECT_FALSE(Contains(benchmark.err, kFaulting)) << benchmark.err;

  // The document formats must report the failed write as well, whichever command produces them.
  for (const char* format : {"json", "csv"}) {
    EXPECT_EQ(RunCommandIntoFullDevice({"validate", "--format", format, kRejecting}).exitCode, 3);
    EXPECT_EQ(RunCommandIntoFullDevice({"benchmark", "--format", format, kRejecting}).exitCode, 3);
  }
  // The next command starts afresh.
  EXPECT_EQ(RunCommand({"sets", "3"}).exitCode, 0);
}

}  // namespace
