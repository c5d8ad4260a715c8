// Hostile candidates through strtoint32-cli validate, validate --isolate and benchmark, in-process:
// each one placed between well-behaved entries gets "Failed" with its reason, every well-behaved
// entry after it gets what it gets without hostile neighbours, and the output is complete.
#include <errno.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstddef>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/ProgramStartup.h"
#include "benchmark/BenchmarkData.h"
#include "registry/FunctionRegistry.h"
#include "tests/callpath/HostileCandidates.h"
#include "tests/cli/CapturedRun.h"
#include "tests/isolation/TestCandidates.h"
#include "validation/CallRun.h"

namespace {

// Short, so that the candidates that never return cost little.
constexpr const char* kCallTimeout = "0.5";
const std::string kDidNotReturn = "did not return within 0.5 s";
const std::string kSegmentationFault = "External exception SIGSEGV (Segmentation fault)";
const std::string kMissingEmms = "x87 stack not empty: missing EMMS";
// Where every hostile candidate breaks its rule first in the benchmark: the first string of the
// first set.
const std::string kFirstBenchmarkString = " on SubBench1 string 0 '0'";

#if defined(__SANITIZE_ADDRESS__)
// AddressSanitizer sees the wild write itself, reports it and ends the process.
const std::string kHeapCorruptionEnd = "the validation process exited with code 1";
#else
const std::string kHeapCorruptionEnd = "the validation process aborted";
#endif

// What a hostile candidate gets from each command: its failure message after "NAME failed ", or
// empty where the command is not run on it (in-process, it would end the test's own process).
struct THostileCase {
  std::string Name;
  TStrToInt32Function Func;
  std::string Validate;   // "validation test 1 (r14 not preserved)"
  std::string Isolated;   // the same with --isolate
  std::string Benchmark;  // "the benchmark (r14 not preserved on SubBench1 string 0 '0')"
};

// A call that breaks its rule on the first text of validation and of the check before timing.
THostileCase Breaking(const std::string& name, TStrToInt32Function func,
                      const std::string& reason) {
  const std::string validate = "validation test 1 (" + reason + ")";
  return {name, func, validate, validate, "the benchmark (" + reason + kFirstBenchmarkString + ")"};
}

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

// A candidate that ends its process: validated in isolation only.
THostileCase Ending(const std::string& name, TStrToInt32Function func, const std::string& end) {
  return {name, func, "", "validation (" + end + ")", ""};
}

// Well-behaved for the benchmark: each converts correctly through the check before timing (every
// string of the three sets once), then returns at once, so that its timed loops cost little. One
// per slot, each armed before a run.
constexpr int kCheckedStrings = 213 + RandomStringCount2 + RandomStringCount3;
constexpr std::size_t kSlots = 30;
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
  cases.push_back(Ending("StrToInt32_HST_Exit_1_a", ExitingWithZero,
                         "the validation process exited with code 0"));
  cases.push_back(Ending("StrToInt32_HST_Heap_1_a", CorruptingTheHeap, kHeapCorruptionEnd));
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
  // The first set fits in one page: the page after the first string's NUL is the guard.
  cases.push_back({"StrToInt32_HST_ReadsPast_1_a", ReadsPastItsNulsPage, kReadsOutside,
                   kReadsOutside, "the benchmark (read past the end of its text" + firstString});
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

std::string FailedLine(const std::string& name) {
  return "strtoint32-cli: " + name + " failed ";
}

std::string Digit(TStrToInt32Function func) {
  return std::string(1, PlacementDigit(func));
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
      if ((c.*reason).empty()) continue;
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
      if ((c.*reason).empty()) continue;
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
                                  {"--faster", "--call-timeout", kCallTimeout});
}

TEST_F(HostileCli, ValidateIsolatedFailsEachHostileEntryWithItsReasonAndValidatesTheOthers) {
  ExpectValidatedAmongWellBehaved(&THostileCase::Isolated,
                                  {"--isolate", "--faster", "--call-timeout", kCallTimeout});
}

TEST_F(HostileCli, BenchmarkFailsEachHostileEntryAndTimesTheOthers) {
  ArmForOneBenchmark();
  std::vector<std::string> args = {"benchmark", "--call-timeout", kCallTimeout};
  std::vector<std::string> wellBehavedNames;
  std::vector<std::string> hostileNames;
  std::size_t next = 0;
  args.push_back(kCheap[next].Name);
  wellBehavedNames.push_back(kCheap[next++].Name);
  for (const THostileCase& c : HostileCases()) {
    if (c.Benchmark.empty()) continue;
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
  ASSERT_EQ(lines.size(), args.size() - 3) << run.out;
  std::size_t hostile = 0;
  std::size_t wellBehaved = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& name = args[i + 3];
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
    if (!c.Benchmark.empty()) expectedErr.push_back(FailedLine(c.Name) + c.Benchmark);
  }
  std::vector<std::string> messages = Lines(run.err);
  ASSERT_FALSE(messages.empty());
  EXPECT_TRUE(messages.back().starts_with("strtoint32-cli: Machine noise ")) << messages.back();
  messages.pop_back();
  EXPECT_EQ(messages, expectedErr);
}

// The precise mode measures every entry to the end of the run: the check fails the hostile one
// before any round, and the others get precise figures.
TEST_F(HostileCli, PreciseBenchmarkFailsAHostileEntryAndMeasuresTheOthers) {
  ArmForOneBenchmark();
  const TCommandRun run = RunCommand(
      {"benchmark", "--precise", kCheap[0].Name, "StrToInt32_HST_Forbidden_1_a", kCheap[1].Name});
  EXPECT_EQ(run.exitCode, 1);
  const std::vector<std::string> lines = Lines(run.out);
  ASSERT_EQ(lines.size(), 3u) << run.out;
  EXPECT_EQ(lines[1], "StrToInt32_HST_Forbidden_1_a\tFailed\t9999\t9999\t9999\t9999");
  for (const std::size_t i : {0u, 2u}) {
    std::vector<std::string> fields;
    std::istringstream stream(lines[i]);
    for (std::string field; std::getline(stream, field, '\t');) fields.push_back(field);
    ASSERT_EQ(fields.size(), 7u) << lines[i];
    EXPECT_EQ(fields[0], kCheap[i == 0 ? 0 : 1].Name);
    for (std::size_t k = 2; k < 5; ++k) EXPECT_TRUE(Contains(fields[k], "+-")) << lines[i];
    EXPECT_TRUE(fields[5].starts_with("+-")) << lines[i];
    EXPECT_EQ(fields[6].find_first_not_of("0123456789."), std::string::npos) << lines[i];
  }
  const std::vector<std::string> messages = Lines(run.err);
  ASSERT_EQ(messages.size(), 2u) << run.err;
  EXPECT_EQ(messages[0], FailedLine("StrToInt32_HST_Forbidden_1_a") + "the benchmark (" +
                             kSegmentationFault + kFirstBenchmarkString + ")");
  EXPECT_TRUE(messages[1].starts_with("strtoint32-cli: Machine noise ")) << messages[1];
}

}  // namespace
