// Description texts of recorded processors, the counting, the clock rate and the fixed texts.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "candidates/SysUtils.h"
#include "sysinfo/SystemInfoUnit.h"
#include "tests/sysinfo/RecordedProcessors.h"

namespace {

// The fake clock is set from Mhz, so Description must show the same number with one decimal: 866
// becomes "866.0 MHz".
struct TDescriptionCase {
  const TRecordedProcessor* Processor;
  uint32_t Mhz;
  std::string Description;
};

// The family is shown as one hexadecimal digit below 15 and as three from 15 on, with the model
// then in two digits: family 16, model 2 reads "family 010, model 02". With a single online
// processor the counts are left out. Without CPUID the name and the parentheses are missing too,
// so the text starts with a comma.
const TDescriptionCase DescriptionCases[] = {
    {&recorded::IntelPentiumPro, 200,
     "Intel Pentium Pro (GenuineIntel, type 0, family 6, model 1, stepping 7), 200.0 MHz"},
    {&recorded::IntelPentiumIIICoppermine, 866,
     "Intel Pentium III [Coppermine] (GenuineIntel, type 0, family 6, model 8, stepping 3), 866.0 "
     "MHz"},
    {&recorded::IntelPentiumMDothan, 1733,
     "Intel(R) Pentium(R) M processor 1.73GHz (GenuineIntel, type 0, family 6, model D, stepping "
     "8), 1733.0 MHz"},
    // Leaf 4 is asked for an out-of-range sub-leaf and answers zeros: no cores part.
    {&recorded::IntelCore2DuoE6600, 2400,
     "Intel(R) Core(TM)2 CPU          6600  @ 2.40GHz (GenuineIntel, type 0, family 6, model F, "
     "stepping 6), "
     "2400.0 MHz, 2 logical CPUs, 1 physical CPUs"},
    {&recorded::IntelPentium4Northwood, 3066,
     "Intel(R) Pentium(R) 4 CPU 3.06GHz (GenuineIntel, type 0, family 00F, model 02, stepping 9), "
     "3066.0 MHz, "
     "2 logical CPUs, 1 physical CPUs"},
    {&recorded::IntelXeonTwoPackagesNoHyperThreading, 2800,
     "Intel(R) Xeon(TM) CPU 2.80GHz (GenuineIntel, type 0, family 00F, model 02, stepping 7), "
     "2800.0 MHz, "
     "2 physical CPUs"},
    {&recorded::IntelPentiumDPresler, 3200,
     "Intel(R) Pentium(R) D CPU 3.20GHz (GenuineIntel, type 0, family 00F, model 06, stepping 4), "
     "3200.0 MHz, "
     "2 logical CPUs, 1 physical CPUs"},
    // The extended model is part of the model for family 6; leaf 4 is asked for an out-of-range
    // sub-leaf, so the threads count as those of one core.
    {&recorded::IntelCoreI7Skylake, 4000,
     "Intel(R) Core(TM) i7-6700K CPU @ 4.00GHz (GenuineIntel, type 0, family 6, model 5E, "
     "stepping 3), 4000.0 MHz, 8 logical CPUs, 1 physical CPUs"},
    {&recorded::IntelCoreI7CoffeeLake, 3700,
     "Intel(R) Core(TM) i7-8700K CPU @ 3.70GHz (GenuineIntel, type 0, family 6, model 9E, "
     "stepping A), 3700.0 MHz, 12 logical CPUs, 1 physical CPUs"},
    {&recorded::IntelXeonIceLakeGuest, 2900,
     "Intel(R) Xeon(R) Platinum 8375C CPU @ 2.90GHz (GenuineIntel, type 0, family 6, model 6A, "
     "stepping 6), 2900.0 MHz, 4 logical CPUs, 1 physical CPUs"},
    {&recorded::AmdDuronSpitfire, 600,
     "AMD Duron(tm) Processor (AuthenticAMD, type 0, family 6, model 3, stepping 0), 600.0 MHz"},
    {&recorded::AmdAthlon64X2, 2200,
     "AMD Athlon(tm) 64 X2 Dual Core Processor 4200+ (AuthenticAMD, type 0, family 00F, model 2B, "
     "stepping 1), "
     "2200.0 MHz, 2 CPU cores, 1 physical CPUs"},
    {&recorded::AmdPhenom9550, 2200,
     "AMD Phenom(tm) 9550 Quad-Core Processor (AuthenticAMD, type 0, family 010, model 02, "
     "stepping 3), "
     "2200.0 MHz, 4 CPU cores, 1 physical CPUs"},
    {&recorded::AmdEpycGuest, 2445,
     "AMD EPYC (AuthenticAMD, type 0, family 019, model 01, stepping 1), 2445.0 MHz, 15 CPU cores, "
     "1 physical CPUs"},
    // 2 logical processors per package over 4 cores: one thread per core, and at least one package.
    {&recorded::AmdEpycGuestFewerThreadsThanCores, 2445,
     "AMD EPYC (AuthenticAMD, type 0, family 019, model 01, stepping 1), 2445.0 MHz, 2 CPU cores, "
     "1 physical CPUs"},
    {&recorded::ViaC3Ezra, 800,
     "VIA Ezra (CentaurHauls, type 0, family 6, model 8, stepping 6), 800.0 MHz"},
    {&recorded::HygonDhyana, 2000,
     "Hygon C86 3185  8-core Processor" + std::string(15, ' ') +
         " (HygonGenuine, type 0, family 018, model 00, stepping 1), 2000.0 MHz, 16 logical CPUs, "
         "1 physical CPUs"},
    {&recorded::Intel486WithoutCpuid, 33, ", 33.0 MHz"},
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// TDescriptionCase.
void PrintTo(const TDescriptionCase& c, std::ostream* os) {
  *os << c.Processor->Name;
}

class RecordedDescription : public testing::TestWithParam<TDescriptionCase> {};

// The replayed machine is passed twice because it plays two parts, the source of the CPUID
// registers and the set of processors that probes run on.
TEST_P(RecordedDescription, NamesProcessorClockAndCounts) {
  const TDescriptionCase& c = GetParam();
  const TReplayedMachine machine(*c.Processor);
  TFakeClock clock(c.Mhz);
  TClockSpeed speed(clock);
  EXPECT_EQ(ProcessorDescription(machine, machine, speed), c.Description);
}

// GoogleTest needs unique names made of letters, digits and underscores, so two cases for the same
// record would clash.
INSTANTIATE_TEST_SUITE_P(Processors, RecordedDescription, testing::ValuesIn(DescriptionCases),
                         [](const auto& info) { return info.param.Processor->Name; });

// The leading 0x01, tab and two blanks go, while 0xE9 stays although it is negative as a signed
// char, so the trimming has to compare unsigned values. The 0x7F inside the text stays as well.
TEST(BrandString, EndsAtTheFirstZeroByteAndLosesLeadingControlCharacters) {
  TRecordedProcessor processor = recorded::IntelPentiumMDothan;
  // Keeps the first five leaves of the copy, so the record has to list its brand-string leaves
  // after them; the ones built next take their place.
  processor.Leaves.resize(5);
  // The explicit length is needed because a constructor given only the pointer would stop at the
  // zero byte, which sits at index 15 with more bytes behind it.
  for (const TRecordedLeaf& leaf :
       BrandLeaves(std::string("\x01\t  \xE9 Brand \x7F X\0tail", 19))) {
    processor.Leaves.push_back(leaf);
  }
  const TReplayedMachine machine(processor);
  TFakeClock clock(1733);
  TClockSpeed speed(clock);
  EXPECT_EQ(ProcessorDescription(machine, machine, speed),
            "\xE9 Brand \x7F X (GenuineIntel, type 0, family 6, model D, stepping 8), 1733.0 MHz");
}

// Sibling threads differ in the lowest bit of the APIC identifier, so one odd identifier confirms
// the claimed threads. The braces give logical processors, threads per core and cores per package.
TEST(ProcessorCounts, HyperThreadingNeedsAnOddApicIdentifier) {
  TRecordedProcessor processor = recorded::IntelPentium4Northwood;
  const TReplayedMachine withSiblings(processor);
  EXPECT_TRUE(ConfirmHyperThreading({2, 2, 1}, withSiblings, withSiblings));
  const TCpuCounts counts = CountOtherProcessors(withSiblings, withSiblings);
  EXPECT_EQ(counts.LogicalProcessors, 2u);
  EXPECT_EQ(counts.ThreadsPerCore, 2u);
  EXPECT_EQ(counts.CoresPerPackage, 1u);

  // Neither 0 nor 2 has its lowest bit set, so the claim of two threads per core is dropped and
  // the count falls to 1.
  processor.ApicIds = {0, 2};
  const TReplayedMachine evenIds(processor);
  EXPECT_FALSE(ConfirmHyperThreading({2, 2, 1}, evenIds, evenIds));
  EXPECT_EQ(CountOtherProcessors(evenIds, evenIds).ThreadsPerCore, 1u);
}

// Where no thread may run on a processor, the system's record of its identifier stands in; without
// a record the processor is left out.
TEST(ProcessorCounts, AProcessorRefusingTheProbeAnswersFromTheSystemsRecord) {
  // In "even record" the recorded 2 decides, although ApicIds holds an odd 1 for the refused
  // processor. In "others probed" processor 0 answers 1, which is enough without the refused one.
  struct {
    const char* Name;
    std::vector<uint32_t> ApicIds;
    uint32_t Refused;
    std::optional<uint32_t> Recorded;
    bool HyperThreading;
  } const cases[] = {
      {"odd record", {0, 1}, 1, 1, true},
      {"even record", {0, 1}, 1, 2, false},
      {"no record", {0, 1}, 1, std::nullopt, false},
      {"others probed", {1, 0}, 1, std::nullopt, true},
  };
  for (const auto& c : cases) {
    TRecordedProcessor processor = recorded::IntelPentium4Northwood;
    processor.ApicIds = c.ApicIds;
    TReplayedMachine machine(processor);
    machine.RefuseThreadsOn(c.Refused, c.Recorded);
    EXPECT_EQ(ConfirmHyperThreading({2, 2, 1}, machine, machine), c.HyperThreading) << c.Name;
  }
}

TEST(ProcessorCounts, LogicalCountZeroMeansOneThread) {
  TRecordedProcessor processor = recorded::IntelPentium4Northwood;
  // Bits 16 to 23 of EBX in leaf 1 hold the logical processors per package, and 0x00000809 leaves
  // them zero. The index works only while the record lists leaf 1 second.
  processor.Leaves[1].Registers.EBX = 0x00000809;
  const TReplayedMachine machine(processor);
  EXPECT_EQ(CountOtherProcessors(machine, machine).ThreadsPerCore, 1u);
}

TEST(ProcessorCounts, Leaf4AnsweringItsSubleafGivesCores) {
  // A processor that answers the sub-leaf leaf 0 leaves in ECX ("ntel") as if it were sub-leaf 0.
  TRecordedProcessor processor = recorded::IntelCore2DuoE6600;
  // Bits 26 to 31 of EAX hold the cores per package minus one: 0x04000121 shifted right by 26 is
  // 1, hence 2 cores.
  processor.Leaves.push_back({4, 0x6C65746E, {0x04000121, 0x01C0003F, 0x0000003F, 0x00000001}});
  const TReplayedMachine machine(processor);
  const TCpuCounts counts = CountOtherProcessors(machine, machine);
  EXPECT_EQ(counts.CoresPerPackage, 2u);
  EXPECT_EQ(counts.ThreadsPerCore, 2u);
}

// Both variants still have two online processors, but each lacks one input to the calculation, so
// threads and cores stay at 1.
TEST(ProcessorCounts, AmdStopsEarlyWithoutTheNeededLeaves) {
  TRecordedProcessor noHyperThreadingBit = recorded::AmdAthlon64X2;
  // Bit 28 of EDX in leaf 1 is the hyper-threading flag.
  noHyperThreadingBit.Leaves[1].Registers.EDX &= ~(1u << 28);
  TRecordedProcessor noLeaf80000008 = recorded::AmdAthlon64X2;
  // Leaf 0x80000000 gives the highest extended leaf in EAX. With 0x80000007 there, leaf
  // 0x80000008, which holds the core count, is out of range.
  noLeaf80000008.Leaves[2].Registers.EAX = 0x80000007;
  for (const TRecordedProcessor& processor : {noHyperThreadingBit, noLeaf80000008}) {
    const TReplayedMachine machine(processor);
    const TCpuCounts counts = CountAmdProcessors(machine, machine);
    EXPECT_EQ(counts.LogicalProcessors, 2u);
    EXPECT_EQ(counts.ThreadsPerCore, 1u);
    EXPECT_EQ(counts.CoresPerPackage, 1u);
  }
}

TEST(ProcessorCounts, AmdThreadsPerCoreAreConfirmed) {
  // Two threads per core by the counts: 4 logical processors per package over 2 cores.
  TRecordedProcessor processor = recorded::AmdAthlon64X2;
  // Bits 16 to 23 are now 4, and 4 divided by 2 cores gives the 2 threads per core that the probe
  // has to confirm.
  processor.Leaves[1].Registers.EBX = 0x00040800;
  // Four identifiers stand for four online processors. 1 and 3 are odd, and 4 / (2 threads * 2
  // cores) makes one package.
  processor.ApicIds = {0, 1, 2, 3};
  const TReplayedMachine confirmed(processor);
  EXPECT_EQ(CountAmdProcessors(confirmed, confirmed).ThreadsPerCore, 2u);
  TFakeClock clock(2200);
  TClockSpeed speed(clock);
  EXPECT_NE(ProcessorDescription(confirmed, confirmed, speed)
                .find(", 2200.0 MHz, 4 logical CPUs, 2 CPU cores, 1 physical CPUs"),
            std::string::npos);

  // All identifiers are even, so the 2 threads per core worked out from the registers are taken
  // back to 1.
  processor.ApicIds = {0, 2, 4, 6};
  const TReplayedMachine unconfirmed(processor);
  EXPECT_EQ(CountAmdProcessors(unconfirmed, unconfirmed).ThreadsPerCore, 1u);
}

// One malformed part voids the whole list: "0,,2" yields nothing rather than 0. Numbers must
// ascend, within a range as between parts, and the final newline may be missing.
TEST(OnlineProcessors, KernelListFormat) {
  struct {
    const char* List;
    std::vector<int> Numbers;
  } const cases[] = {
      {"0\n", {0}},
      {"0-3\n", {0, 1, 2, 3}},
      {"0,2-3,7\n", {0, 2, 3, 7}},
      {"1-2,14", {1, 2, 14}},
      {"", {}},
      {"\n", {}},
      {"3-1", {}},
      {"0,,2", {}},
      {"2,1", {}},
      {"0-", {}},
      {"-1", {}},
      {"0-3x", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(ProcessorListNumbers(c.List), c.Numbers) << c.List;
}

// Identifiers are keyed by processor number, not by the position of the block. The "apicid" line
// with 16 must not be taken for "initial apicid", and processor 3, lacking that line, gets no
// entry instead of a zero.
TEST(OnlineProcessors, InitialApicIdsByProcessor) {
  const std::string cpuinfo =
      "processor\t: 0\nvendor_id\t: GenuineIntel\napicid\t\t: 16\ninitial apicid\t: 0\n\n"
      "processor\t: 2\ninitial apicid\t: 5\n\n"
      "processor\t: 3\n\n";
  EXPECT_EQ(InitialApicIdsOfCpuinfo(cpuinfo), (std::map<int, uint32_t>{{0, 0}, {2, 5}}));
  EXPECT_TRUE(InitialApicIdsOfCpuinfo("processor : 0\nflags : fpu\n").empty());
}

TEST(ProcessorName, FallsBackToTheTableOnlyForKnownVendorsAndModels) {
  EXPECT_EQ(ProcessorName("GenuineIntel", 6, 8), "Intel Pentium III [Coppermine]");
  EXPECT_EQ(ProcessorName("GenuineIntel", 5, 2), "Intel Pentium");
  EXPECT_EQ(ProcessorName("GenuineIntel", 15, 4), "Pentium 4 [Prescott]");
  EXPECT_EQ(ProcessorName("AuthenticAMD", 5, 7), "AMD K6");
  EXPECT_EQ(ProcessorName("AuthenticAMD", 15, 5), "AMD Athlon 64 FX / Opteron");
  EXPECT_EQ(ProcessorName("GenuineIntel", 6, 12), "");
  EXPECT_EQ(ProcessorName("GenuineIntel", 5, 3), "");
  // Guards against cutting the model to its low four bits, which would turn 24 into 8.
  EXPECT_EQ(ProcessorName("AuthenticAMD", 6, 8 + 16), "");
  EXPECT_EQ(ProcessorName("CyrixInstead", 6, 8), "");
}

TEST(ClockSpeed, MeasuresAQuarterSecondAfterHalfASecondAndKeepsIt) {
  TFakeClock clock(2400);
  TClockSpeed speed(clock);
  const int64_t start = clock.Counter();
  EXPECT_EQ(speed.Hz(), 2400e6);
  ASSERT_EQ(clock.TimeStampReadAt().size(), 2u);
  // The counter runs in microseconds here: 500000 for the half second before the first time-stamp
  // read, then at least 250000 more before the second.
  EXPECT_GE(clock.TimeStampReadAt()[0], start + 500000);
  EXPECT_LT(clock.TimeStampReadAt()[0], start + 500000 + 3 * 997);
  EXPECT_GE(clock.TimeStampReadAt()[1], clock.TimeStampReadAt()[0] + 250000);

  // An unchanged number of reads shows that the second call returns the stored rate without
  // touching the clock.
  const int reads = clock.CounterReads();
  EXPECT_EQ(speed.Hz(), 2400e6);
  EXPECT_EQ(clock.CounterReads(), reads);
  EXPECT_EQ(clock.TimeStampReadAt().size(), 2u);
}

TEST(ClockSpeed, AFailedCounterRaisesAndIsNotKept) {
  TFakeClock clock(1000);
  TClockSpeed speed(clock);
  clock.FailAfterReads(10);
  EXPECT_THROW(speed.Hz(), EOSError);
  // Raising the limit lets the same TClockSpeed measure anew. Had the failed attempt left a value
  // behind, the next call would return that instead of 1000e6.
  clock.FailAfterReads(1000000);
  EXPECT_EQ(speed.Hz(), 1000e6);
}

// Enclosing quotes go, and inside double quotes a backslash escape becomes the character it
// protects. The key has to start its line, otherwise XPRETTY_NAME would win over the line below
// it. A missing key gives an empty name.
TEST(OsRelease, PrettyNameIsUnquoted) {
  struct {
    const char* Text;
    const char* Name;
  } const cases[] = {
      {"NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nID=debian\n",
       "Debian GNU/Linux 12 (bookworm)"},
      {"PRETTY_NAME=Alpine", "Alpine"},
      {"PRETTY_NAME='Single quoted $x'", "Single quoted $x"},
      {"PRETTY_NAME=\"Say \\\"hi\\\" \\\\o/\"", "Say \"hi\" \\o/"},
      {"XPRETTY_NAME=no\nPRETTY_NAME=yes\n", "yes"},
      {"NAME=Only a name\n", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(OsReleasePrettyName(c.Text), c.Name) << c.Text;
}

TEST(FixedTexts, CompilerSettingsAndName) {
  EXPECT_EQ(CompilerSettingsText(), "R- Q- O+");
  const std::string id = S32_TEST_COMPILER_ID;
  // Only "GNU" is shown under another name; other identifiers appear unchanged, with a blank
  // before the version.
  const std::string expected = (id == "GNU"     ? "GCC "
                                : id == "Clang" ? "Clang "
                                                : id + " ") +
                               S32_TEST_COMPILER_VERSION;
  EXPECT_EQ(CompilerNameText(), expected);
}

}  // namespace
