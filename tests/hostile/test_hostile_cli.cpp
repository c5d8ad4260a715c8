// Hostile candidates through strtoint32-cli validate, validate --isolate and benchmark in both
// modes, run in-process by the test: each one placed between well-behaved entries gets "Failed"
// with its reason, every well-behaved entry after it gets what it gets without hostile
// neighbours, and the output is complete. By default the commands run the engine in a supervised
// child process, which survives every kind; with --in-process only the kinds that leave their
// process alive are run.
#include <errno.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "data/BenchmarkData.h"
#include "registry/FunctionRegistry.h"
#include "startup/ProgramStartup.h"
#include "tests/callpath/HostileCandidates.h"
#include "tests/cli/CapturedRun.h"
#include "tests/hostile/ProcessHostileCandidates.h"
#include "tests/isolation/TestCandidates.h"
#include "validation/CallRun.h"

namespace {

// Short, so that the candidates that never return cost little.
constexpr const char* kCallTimeout = "0.5";
const std::string kDidNotReturn = "did not return within 0.5 s";
const std::string kSegmentationFault = "External exception SIGSEGV (Segmentation fault)";
// Where every hostile candidate breaks its rule first in the benchmark: the first string of the
// first set.
const std::string kFirstBenchmarkString = " on SubBench1 string 0 '0'";
const std::string kMissingEmms = "x87 stack not empty: missing EMMS";

// The supervising process kills a child that stays silent for the call timeout and its margin.
const std::string kDidNotAnswer = "did not answer within 2.5 s";

#if defined(__SANITIZE_ADDRESS__)
// AddressSanitizer sees the wild write itself, reports it and ends the process; it keeps its own
// SIGSEGV handler, whatever a candidate installs, and ends the process the same way.
const std::string kHeapCorruptionEnd = "exited with code 1";
const std::string kFaultEnd = "exited with code 1";
#else
const std::string kHeapCorruptionEnd = "aborted";
const std::string kFaultEnd = "was killed by SIGSEGV";
#endif

// What a hostile candidate gets from each command: its failure message after "NAME failed ", or
// empty where the command is not run on it.
struct THostileCase {
  std::string Name;
  TStrToInt32Function Func;
  std::string Validate;   // "validation test 1 (r14 not preserved)"
  std::string Isolated;   // the same with --isolate
  std::string Benchmark;  // "the benchmark (r14 not preserved on SubBench1 string 0 '0')"
  // Run with --in-process it would end, hang or disarm the test's own process.
  bool EndsItsProcess = false;
};

// A call that breaks its rule on the first text of validation and of the check before timing.
THostileCase Breaking(const std::string& name, TStrToInt32Function func,
                      const std::string& reason) {
  const std::string validate = "validation test 1 (" + reason + ")";
  return {name, func, validate, validate, "the benchmark (" + reason + kFirstBenchmarkString + ")"};
}

// A candidate that ends its process on its first call: "exited with code 0" for how the
// validation process and the benchmark process ended.
// A candidate that changes the signal state on every call, seen after a batch: on the first text
// of validation (a batch of one), on the last string of the first set before timing. A
// disposition is the process's: while the chunks of the entry before it still run on other
// threads, a changed one is put back but not yet told, so its test may come later.
THostileCase SignalChanging(const std::string& name, TStrToInt32Function func,
                            const std::string& reason, bool processWide) {
  const std::string validate =
      std::string("validation test ") + (processWide ? "*" : "1") + " (" + reason + ")";
  BuildBenchmarkStrings1();  // a fixed table
  const std::size_t last = BenchmarkStrings1.size() - 1;
  return {name, func, validate, validate,
          "the benchmark (" + reason + " on SubBench1 string " + std::to_string(last) + " '" +
              BenchmarkStrings1[last].str() + "')"};
}

THostileCase Ending(const std::string& name, TStrToInt32Function func, const std::string& end) {
  const std::string validate = "validation (the validation process " + end + ")";
  return {name, func, validate, validate, "the benchmark (the benchmark process " + end + ")",
          true};
}

// Well-behaved for the benchmark: each converts correctly through the check before timing (every
// string of the three sets once), then returns at once, so that its timed loops cost little. One
// per slot, each armed before a run.
constexpr int kCheckedStrings = 213 + RandomStringCount2 + RandomStringCount3;
constexpr std::size_t kSlots = 40;
std::array<int, kSlots> callsLeft{};

template <std::size_t Slot>
int32_t CheapAfterTheCheck(const char* chars, std::size_t length) {
  if (callsLeft[Slot] == 0) return 0;
  --callsLeft[Slot];
  return ReferenceStrToInt32(chars, length);
}

template <std::size_t... Slots>
std::vector<TFunctionEntry> CheapEntries(std::index_sequence<Slots...>) {
  return {{"StrToInt32_TST_Cheap_" + std::to_string(Slots) + "_a", CheapAfterTheCheck<Slots>}...};
}
const std::vector<TFunctionEntry> kCheap = CheapEntries(std::make_index_sequence<kSlots>());

// Converts correctly through the check before timing, then faults in the timed loop.
int faultingCallsLeft = 0;
int32_t FaultsAfterTheCheck(const char* chars, std::size_t length) {
  if (faultingCallsLeft == 0) return ReadsForbiddenMemory(chars, length);
  --faultingCallsLeft;
  return ReferenceStrToInt32(chars, length);
}

// Converts correctly through the check before timing, then ends its process in the timed loop.
int exitingCallsLeft = 0;
int32_t ExitsAfterTheCheck(const char* chars, std::size_t length) {
  if (exitingCallsLeft == 0) return ExitsTheProcessFromAThread(chars, length);
  --exitingCallsLeft;
  return ReferenceStrToInt32(chars, length);
}

// Converts correctly through the check before timing, then writes into its texts when timed.
int writingCallsLeft = 0;
int32_t WritesWhenTimed(const char* chars, std::size_t length) {
  if (writingCallsLeft == 0) return WritesIntoItsText(chars, length);
  --writingCallsLeft;
  return ReferenceStrToInt32(chars, length);
}

// Arms the candidates above for one benchmark run.
void ArmForOneBenchmark() {
  callsLeft.fill(kCheckedStrings);
  faultingCallsLeft = kCheckedStrings;
  exitingCallsLeft = kCheckedStrings;
  writingCallsLeft = kCheckedStrings;
}

std::vector<THostileCase> HostileCases() {
  std::vector<THostileCase> cases;
#if defined(S32_CHECKED_CALLS)
  const std::pair<const char*, TStrToInt32Function> registers[] = {
      {"rbx", ChangesRbx}, {"rbp", ChangesRbp}, {"r12", ChangesR12},
      {"r13", ChangesR13}, {"r14", ChangesR14}, {"r15", ChangesR15},
  };
  for (const auto& [name, func] : registers) {
    cases.push_back(Breaking(std::string("StrToInt32_HST_") + name + "_1_a", func,
                             std::string(name) + " not preserved"));
  }
  cases.push_back(
      Breaking("StrToInt32_HST_DirectionFlag_1_a", LeavesDirectionFlagSet, "direction flag set"));
  cases.push_back(Breaking("StrToInt32_HST_StackMinus8_1_a", LowersStackPointerBy8,
                           "stack pointer not preserved"));
  cases.push_back(Breaking("StrToInt32_HST_StackPlus8_1_a", RaisesStackPointerBy8,
                           "stack pointer not preserved"));
  cases.push_back(Breaking("StrToInt32_HST_Mxcsr_1_a", ChangesMxcsr, "MXCSR changed"));
  cases.push_back(
      Breaking("StrToInt32_HST_X87_1_a", ChangesX87ControlWord, "x87 control word changed"));
  cases.push_back(Breaking("StrToInt32_HST_Mmx_1_a", LeavesMmxState, kMissingEmms));
  cases.push_back(Breaking("StrToInt32_HST_X87Stack_1_a", LeavesAValueOnTheX87Stack, kMissingEmms));
  if (UpperVectorStateReported()) {
    cases.push_back(Breaking("StrToInt32_HST_Vzeroupper_1_a", LeavesTheUpperVectorStateDirty,
                             "upper vector state dirty: missing VZEROUPPER"));
  }
#endif
  // Seen after the first batch of calls: in the benchmark, the whole first set.
  cases.push_back(
      SignalChanging("StrToInt32_HST_SignalMask_1_a", BlocksASignal, "signal mask changed", false));
  cases.push_back(SignalChanging("StrToInt32_HST_SegvHandler_1_a", InstallsItsOwnSegvHandler,
                                 "disposition of SIGSEGV changed", true));
#if defined(__x86_64__)
  cases.push_back(Breaking("StrToInt32_HST_NeverReturns_1_a", NeverReturns, kDidNotReturn));
  cases.push_back(Breaking("StrToInt32_HST_AddressZero_1_a", ReadsAddressZero, kSegmentationFault));
  cases.push_back(
      Breaking("StrToInt32_HST_StackOverflow_1_a", OverflowsTheStack, kSegmentationFault));
#endif
  cases.push_back(Ending("StrToInt32_HST_Exit_1_a", ExitingWithZero, "exited with code 0"));
  cases.push_back(Ending("StrToInt32_HST_Heap_1_a", CorruptingTheHeap, kHeapCorruptionEnd));
  cases.push_back(Ending("StrToInt32_HST_ExitGroupThread_1_a", ExitsTheProcessFromAThread,
                         "exited with code 0"));
  cases.push_back(
      Ending("StrToInt32_HST_ExitThread_1_a", CallsExitFromAThread, "exited with code 0"));
  cases.push_back(Ending("StrToInt32_HST_Deaf_1_a", BlocksEverySignalAndWaits, kDidNotAnswer));
  cases.push_back(Ending("StrToInt32_HST_OwnHandler_1_a", FaultsUnderItsOwnHandler, kFaultEnd));
  cases.push_back(
      Ending("StrToInt32_HST_DefaultHandler_1_a", FaultsWithTheDefaultHandler, kFaultEnd));
  cases.push_back(Ending("StrToInt32_HST_NoAltStack_1_a", OverflowsWithTheAlternateStackOff,
                         "was killed by SIGSEGV"));
  // The check before timing calls read-only copies of the sets, each set's first string at a page
  // start and its last at a page end. Validation's first tests call fixed texts in read-only
  // storage; the first test of generated texts (test 8) calls a share of each batch on guarded
  // copies.
  const std::string kReadsOutside = "validation test 8 (read past the end of its text)";
  const std::string firstString = " on SubBench1 string 0 '0')";
  cases.push_back({"StrToInt32_HST_WritesText_1_a", WritesIntoItsText,
                   "validation test 1 (wrote into its text)",
                   "validation test 1 (wrote into its text)",
                   "the benchmark (wrote into its text" + firstString});
  cases.push_back({"StrToInt32_HST_ReadsBefore_1_a", ReadsBeforeItsText, kReadsOutside,
                   kReadsOutside, "the benchmark (read past the end of its text" + firstString});
  // The first set fits in one page: the page after the first string's NUL is the guard. In
  // validation, where the page after a text's NUL is unmapped depends on the memory layout (the
  // state test's texts may meet one first, as under the address sanitizer).
  const std::string kReadsPast = "validation test * (read past the end of its text)";
  cases.push_back({"StrToInt32_HST_ReadsPast_1_a", ReadsPastItsNulsPage, kReadsPast, kReadsPast,
                   "the benchmark (read past the end of its text" + firstString});
  // Its fault comes after the check, in the timed loop, which runs under the fault guard.
  cases.push_back({"StrToInt32_HST_FaultsWhenTimed_1_a", FaultsAfterTheCheck, "", "",
                   "the benchmark (EExternal: " + kSegmentationFault + ")"});
  // The timed loops call the same read-only copies.
  cases.push_back({"StrToInt32_HST_WritesWhenTimed_1_a", WritesWhenTimed, "", "",
                   "the benchmark (EExternal: wrote into its text)"});
  return cases;
}

// Well-behaved for validation: each keeps the calling convention and fails one test early with an
// ordinary failed check, so that its verdict and report show it was validated in full.
const std::vector<TFunctionEntry> kValidated = {
    {"StrToInt32_TST_WrongAfterNul_1_a", WrongAfterNul},
    {"StrToInt32_TST_LongHexZero_1_a", WrongOnLongHexZero},
    {"StrToInt32_TST_LongestDecimals_1_a", WrongOnTheLongestDecimals},
};

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

// The lines of `text` that do not mention any of `names`.
std::vector<std::string> LinesWithout(const std::string& text,
                                      const std::vector<std::string>& names) {
  std::vector<std::string> kept;
  for (const std::string& line : Lines(text)) {
    bool mentioned = false;
    for (const std::string& name : names) mentioned = mentioned || Contains(line, name);
    if (!mentioned) kept.push_back(line);
  }
  return kept;
}

std::vector<std::string> ProgramMessages(const std::vector<std::string>& lines) {
  std::vector<std::string> messages;
  for (const std::string& line : lines) {
    if (line.starts_with("strtoint32-cli: ")) messages.push_back(line);
  }
  return messages;
}

std::string FailedLine(const std::string& name) {
  return "strtoint32-cli: " + name + " failed ";
}

// `err` has the line `failed` + `reason`, where a "*" in `reason` stands for a test number.
bool TellsFailure(const std::string& err, const std::string& failed, const std::string& reason) {
  const std::size_t star = reason.find('*');
  if (star == std::string::npos) return Contains(err, failed + reason + "\n");
  for (const std::string& line : Lines(err)) {
    if (!line.starts_with(failed + reason.substr(0, star))) continue;
    const std::string rest = line.substr(failed.size() + star);
    const std::size_t digits = rest.find_first_not_of("0123456789");
    if (digits > 0 && digits != std::string::npos &&
        rest.substr(digits) == reason.substr(star + 1)) {
      return true;
    }
  }
  return false;
}

// Whether the command with `options` runs `c` for the failure message `reason`.
bool Runs(const THostileCase& c, std::string THostileCase::*reason,
          const std::vector<std::string>& options) {
  const bool inProcess = std::find(options.begin(), options.end(), "--in-process") != options.end();
  return !(c.*reason).empty() && !(inProcess && c.EndsItsProcess);
}

std::string Digit(TStrToInt32Function func) {
  return std::string(1, PlacementDigit(func));
}

std::string DigitOf(const std::string& name) {
  for (const TFunctionEntry& entry : RegisteredFunctions) {
    if (entry.Name == name) return Digit(entry.Func);
  }
  return "no such entry";
}

class HostileCli : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    InitialiseModules();
    for (const THostileCase& c : HostileCases()) RegisterFunction(c.Name, c.Func);
    for (const TFunctionEntry& entry : kValidated) RegisterFunction(entry.Name, entry.Func);
    for (const TFunctionEntry& entry : kCheap) RegisterFunction(entry.Name, entry.Func);
    RegisterFunction("StrToInt32_HST_Forbidden_1_a", ReadsForbiddenMemory);
  }
  void TearDown() override {
    // No validation process is left behind.
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
  }

  // Validates the hostile cases that have a `reason` for this run, each followed by a well-behaved
  // entry, in one run with `options`; then the well-behaved entries alone. Every hostile entry
  // has its "Failed" line and its reason, and the rest of the output is that of the run without
  // them.
  static void ExpectValidatedAmongWellBehaved(std::string THostileCase::*reason,
                                              const std::vector<std::string>& options) {
    std::vector<std::string> args = {"validate"};
    args.insert(args.end(), options.begin(), options.end());
    std::vector<std::string> alone = args;
    std::vector<std::string> hostileNames;
    std::string expectedOut;
    std::size_t next = 0;
    for (const THostileCase& c : HostileCases()) {
      if (!Runs(c, reason, options)) continue;
      const TFunctionEntry& wellBehaved = kValidated[next++ % kValidated.size()];
      args.push_back(c.Name);
      args.push_back(wellBehaved.Name);
      alone.push_back(wellBehaved.Name);
      hostileNames.push_back(c.Name);
      expectedOut += c.Name + "\t" + Digit(c.Func) + "\tFailed\n" + wellBehaved.Name + "\t" +
                     Digit(wellBehaved.Func) + "\tFailed\n";
    }
    const TCommandRun run = RunCommand(args);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, expectedOut);
    for (const THostileCase& c : HostileCases()) {
      if (!Runs(c, reason, options)) continue;
      EXPECT_TRUE(TellsFailure(run.err, FailedLine(c.Name), c.*reason)) << c.Name << "\n"
                                                                        << run.err;
    }
    const TCommandRun wellBehavedAlone = RunCommand(alone);
    EXPECT_EQ(LinesWithout(run.out, hostileNames), Lines(wellBehavedAlone.out));
    // A dying validation process may have said why on the shared standard error ("double free
    // or corruption"); the program's own messages are compared.
    EXPECT_EQ(ProgramMessages(LinesWithout(run.err, hostileNames)),
              ProgramMessages(Lines(wellBehavedAlone.err)));
  }
};

TEST_F(HostileCli, ValidateFailsEachHostileEntryWithItsReasonAndValidatesTheOthers) {
  ExpectValidatedAmongWellBehaved(&THostileCase::Validate,
                                  {"--faster", "--jobs", "2", "--call-timeout", kCallTimeout});
}

TEST_F(HostileCli, ValidateInProcessFailsEachHostileEntryThatLeavesItAlive) {
  ExpectValidatedAmongWellBehaved(&THostileCase::Validate, {"--in-process", "--faster", "--jobs",
                                                            "2", "--call-timeout", kCallTimeout});
}

TEST_F(HostileCli, ValidateIsolatedFailsEachHostileEntryWithItsReasonAndValidatesTheOthers) {
  ExpectValidatedAmongWellBehaved(&THostileCase::Isolated, {"--isolate", "--faster", "--jobs", "2",
                                                            "--call-timeout", kCallTimeout});
}

// Benchmarks every hostile case that has a reason for the benchmark, each followed by a
// well-behaved entry, and the reference last, in one run with `options`.
void ExpectBenchmarkedAmongWellBehaved(const std::vector<std::string>& options) {
  ArmForOneBenchmark();
  std::vector<std::string> args = {"benchmark", "--call-timeout", kCallTimeout};
  args.insert(args.end(), options.begin(), options.end());
  const std::size_t firstEntry = args.size();
  std::vector<std::string> wellBehavedNames;
  std::vector<std::string> hostileNames;
  std::size_t next = 0;
  args.push_back(kCheap[next].Name);
  wellBehavedNames.push_back(kCheap[next++].Name);
  for (const THostileCase& c : HostileCases()) {
    if (!Runs(c, &THostileCase::Benchmark, options)) continue;
    ASSERT_LT(next, kCheap.size());
    args.push_back(c.Name);
    args.push_back(kCheap[next].Name);
    hostileNames.push_back(c.Name);
    wellBehavedNames.push_back(kCheap[next++].Name);
  }
  // Last, the reference: real figures after every hostile entry.
  args.push_back("StrToInt32_RTL_Pas_1_a");
  wellBehavedNames.push_back("StrToInt32_RTL_Pas_1_a");
  const TCommandRun run = RunCommand(args);
  EXPECT_EQ(run.exitCode, 1);
  const std::vector<std::string> lines = Lines(run.out);
  ASSERT_EQ(lines.size(), args.size() - firstEntry) << run.out;
  std::size_t hostile = 0;
  std::size_t wellBehaved = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& name = args[i + firstEntry];
    std::vector<std::string> fields;
    std::istringstream stream(lines[i]);
    for (std::string field; std::getline(stream, field, '\t');) fields.push_back(field);
    ASSERT_EQ(fields.size(), 6u) << lines[i];
    EXPECT_EQ(fields[0], name);
    if (hostile < hostileNames.size() && name == hostileNames[hostile]) {
      ++hostile;
      EXPECT_EQ(lines[i], name + "\tFailed\t9999\t9999\t9999\t9999");
      continue;
    }
    ASSERT_EQ(name, wellBehavedNames[wellBehaved++]);
    EXPECT_NE(fields[1], "Failed") << lines[i];
    for (std::size_t k = 2; k < 6; ++k) {
      EXPECT_EQ(fields[k].find_first_not_of("0123456789"), std::string::npos) << lines[i];
    }
    EXPECT_EQ(std::stoi(fields[2]) + std::stoi(fields[3]) + std::stoi(fields[4]),
              std::stoi(fields[5]))
        << lines[i];
  }
  EXPECT_EQ(hostile, hostileNames.size());
  // The reasons in the order of the entries, then the noise; nothing of the well-behaved ones.
  std::vector<std::string> expectedErr;
  for (const THostileCase& c : HostileCases()) {
    if (Runs(c, &THostileCase::Benchmark, options)) {
      expectedErr.push_back(FailedLine(c.Name) + c.Benchmark);
    }
  }
  // A dying benchmark process may have said why on the shared standard error.
  std::vector<std::string> messages = ProgramMessages(Lines(run.err));
  ASSERT_FALSE(messages.empty());
  EXPECT_TRUE(messages.back().starts_with("strtoint32-cli: Machine noise ")) << messages.back();
  messages.pop_back();
  EXPECT_EQ(messages, expectedErr);
}

TEST_F(HostileCli, BenchmarkFailsEachHostileEntryAndTimesTheOthers) {
  ExpectBenchmarkedAmongWellBehaved({});
}

TEST_F(HostileCli, BenchmarkInProcessFailsEachHostileEntryThatLeavesItAliveAndTimesTheOthers) {
  ExpectBenchmarkedAmongWellBehaved({"--in-process"});
}

// The verdict known first is told, although the next entry's candidate takes the process down
// while workers still run.
TEST_F(HostileCli, AVerdictToldBeforeAHostileEntryIsKept) {
  const TCommandRun run =
      RunCommand({"validate", "--faster", "--spec-only", "--jobs", "2", "StrToInt32_GAV_Pas_24_a",
                  "StrToInt32_HST_NoAltStack_1_a", "StrToInt32_TST_WrongAfterNul_1_a"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.out, "StrToInt32_GAV_Pas_24_a\t" + DigitOf("StrToInt32_GAV_Pas_24_a") +
                         "\tPassed\nStrToInt32_HST_NoAltStack_1_a\t" +
                         Digit(OverflowsWithTheAlternateStackOff) +
                         "\tFailed\nStrToInt32_TST_WrongAfterNul_1_a\t" + Digit(WrongAfterNul) +
                         "\tFailed\n");
}

// convert answers every text with every entry: a fault inside the checked call is the answer, an
// end of the conversion process fails that entry's answer alone.
TEST_F(HostileCli, ConvertAnswersEveryTextWhateverTheCandidatesDo) {
  const std::vector<std::string> names = {
      "StrToInt32_RTL_Pas_1_a", "StrToInt32_HST_AddressZero_1_a",
      "StrToInt32_HST_DefaultHandler_1_a", "StrToInt32_HST_ExitThread_1_a",
      "StrToInt32_RTL_Pas_1_a"};
  std::vector<std::string> args = {"convert"};
  for (const std::string& name : names) {
    args.push_back("--candidate");
    args.push_back(name);
  }
  args.push_back("5");
  args.push_back("x");
  const TCommandRun run = RunCommand(args);
  EXPECT_EQ(run.exitCode, 0);
  std::string expected;
  for (const std::string text : {"5", "x"}) {
    const std::string answer = text == "5" ? "5" : "rejected\t'x' is not a valid integer value";
    expected += "StrToInt32_RTL_Pas_1_a\t" + text + "\t" + answer + "\n";
    expected +=
        "StrToInt32_HST_AddressZero_1_a\t" + text + "\tfailed\t" + kSegmentationFault + "\n";
    // Those two reject "x" before they do harm.
    expected += "StrToInt32_HST_DefaultHandler_1_a\t" + text + "\t" +
                (text == "5" ? "failed\tthe conversion process " + kFaultEnd : answer) + "\n";
    expected += "StrToInt32_HST_ExitThread_1_a\t" + text + "\t" +
                (text == "5" ? "failed\tthe conversion process exited with code 0" : answer) + "\n";
    expected += "StrToInt32_RTL_Pas_1_a\t" + text + "\t" + answer + "\n";
  }
  EXPECT_EQ(run.out, expected);
}

// The precise mode measures every entry to the end of the run: the check fails a hostile entry
// before any round, a child that dies (in the check, or in a visit) fails the entry it was calling
// and the run starts again without it, and the others get precise figures.
TEST_F(HostileCli, PreciseBenchmarkFailsEachHostileEntryAndMeasuresTheOthers) {
  ArmForOneBenchmark();
  RegisterFunction("StrToInt32_HST_ExitsWhenTimed_1_a", ExitsAfterTheCheck);
  const std::vector<std::pair<std::string, std::string>> hostiles = {
      {"StrToInt32_HST_Forbidden_1_a",
       "the benchmark (" + kSegmentationFault + kFirstBenchmarkString + ")"},
      {"StrToInt32_HST_DefaultHandler_1_a",
       "the benchmark (the benchmark process " + kFaultEnd + ")"},
      {"StrToInt32_HST_ExitsWhenTimed_1_a",
       "the benchmark (the benchmark process exited with code 0)"},
  };
  std::vector<std::string> args = {"benchmark", "--precise", kCheap[0].Name};
  for (std::size_t i = 0; i < hostiles.size(); ++i) {
    args.push_back(hostiles[i].first);
    args.push_back(kCheap[i + 1].Name);
  }
  const TCommandRun run = RunCommand(args);
  EXPECT_EQ(run.exitCode, 1);
  const std::vector<std::string> lines = Lines(run.out);
  ASSERT_EQ(lines.size(), args.size() - 2) << run.out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i % 2 == 1) {
      EXPECT_EQ(lines[i], hostiles[i / 2].first + "\tFailed\t9999\t9999\t9999\t9999");
      continue;
    }
    std::vector<std::string> fields;
    std::istringstream stream(lines[i]);
    for (std::string field; std::getline(stream, field, '\t');) fields.push_back(field);
    ASSERT_EQ(fields.size(), 7u) << lines[i];
    EXPECT_EQ(fields[0], kCheap[i / 2].Name);
    for (std::size_t k = 2; k < 5; ++k) EXPECT_TRUE(Contains(fields[k], "+-")) << lines[i];
    EXPECT_TRUE(fields[5].starts_with("+-")) << lines[i];
    EXPECT_EQ(fields[6].find_first_not_of("0123456789."), std::string::npos) << lines[i];
  }
  std::vector<std::string> expectedErr;
  for (const auto& [name, reason] : hostiles) expectedErr.push_back(FailedLine(name) + reason);
  std::vector<std::string> messages = ProgramMessages(Lines(run.err));
  // Whether an entry was still learning a set when its visits were timed depends on the machine.
  std::erase_if(messages, [](const std::string& message) {
    return Contains(message, ": still learning SubBench");
  });
  ASSERT_FALSE(messages.empty());
  EXPECT_TRUE(messages.back().starts_with("strtoint32-cli: Machine noise ")) << messages.back();
  messages.pop_back();
  EXPECT_EQ(messages, expectedErr);
}

}  // namespace
