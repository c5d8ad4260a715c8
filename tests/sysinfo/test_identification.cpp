// Identification and classification of recorded processors.
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "sysinfo/QuilvarCPUID.h"
#include "sysinfo/SystemInfoUnit.h"
#include "tests/sysinfo/RecordedProcessors.h"

namespace {

// Replays recorded CPUID answers through IdentifyProcessor and ClassifyTarget and checks the
// globals they fill, ProcessorInfo and ProcessorTarget. Two tables drive parameterised tests, one
// of whole processors and one of leaf 2 cache descriptors; further tests vary only a signature, a
// vendor string or a failing leaf. The classification test skips CPUID and fills ProcessorInfo
// itself. Because the results are global, a test has to run its own identification or
// classification before it reads them. The last test, for x86 only, checks the guard around
// instructions that may fault.
constexpr const char* FeatureNames[] = {"FPU",      "TSC",    "CX8",      "SEP",  "CMOV",    "MMX",
                                        "FXSR",     "SSE",    "SSE2",     "SSE3", "MONITOR", "CX16",
                                        "LongMode", "MMXExt", "3DNowExt", "3DNow"};

// Turns a set into text in enum order, so that a failed comparison shows names instead of bits:
// {pfTSC, pfFPU} gives " FPU TSC", and an empty set gives "".
std::string Describe(TProcessorFeatureSet features) {
  std::string text;
  for (int feature = pfFPU; feature <= pf3DNow; ++feature) {
    if (features.Contains(static_cast<TProcessorFeature>(feature))) {
      // The enum value is the index, so FeatureNames has to keep the order of TProcessorFeature
      // from pfFPU to pf3DNow.
      text += std::string(" ") + FeatureNames[feature];
    }
  }
  return text;
}

void Identify(const TReplayedMachine& machine) {
  // Leftovers that identification must clear.
  ProcessorInfo = {0xFF,   0xFFFFFFFF, 0xFF,   0xFF,   0xFF,
                   0xFFFF, 0xFFFF,     0xFFFF, 0xFFFF, {pf3DNow, pfCX16}};
  IdentifyProcessor(machine);
  // Takes no argument and works from ProcessorInfo, so it has to follow IdentifyProcessor.
  ClassifyTarget();
}

// Stands above the table because objects in one source file are initialised in order, and the
// table copies this set.
const TProcessorFeatureSet Pentium4Features = {pfFPU, pfTSC,  pfCX8, pfSEP, pfCMOV,
                                               pfMMX, pfFXSR, pfSSE, pfSSE2};

// One recording with the values that identification and classification must give for it.
struct TIdentificationCase {
  // Not owned: the table only takes the address of a recording.
  const TRecordedProcessor* Processor;
  uint8_t Vendor;
  uint8_t DisplayFamily;
  // Includes the extended model where it counts, so 0x9E here goes with a BaseModel of 0xE and
  // appears as M158 in the target text.
  uint8_t DisplayModel;
  uint8_t BaseModel;
  TProcessorFeatureSet Features;
  // A size of 0 means that identification is to report none: the Skylake row expects no level 1 or
  // level 3 size, but 256 KB of level 2.
  uint16_t L1CodeKB;
  uint16_t L1DataKB;
  uint16_t L2KB;
  uint16_t L3KB;
  uint8_t Target;
  // Blended and RTLReplacement targets add vendor, family and model in decimal, while targets such
  // as Dothan or AMD_64X2 stand alone.
  const char* TargetText;
  // The vendor name, then only MMX, SSE, SSE2 and SSE3 where present. The Duron row has 3DNow in
  // its set and still expects "AMD MMX".
  const char* FeatureText;
};

// Some rows differ in one point to show its effect. The E6600 whose SSE test faults loses SSE,
// SSE2 and SSE3 together and drops from ptBlendedSSE2 to ptBlendedMMX; the Athlon 64 X2 without
// SSE3 becomes ptAMD64 at the same model. The 486 without CPUID keeps only the FPU feature and
// zeros elsewhere.
const TIdentificationCase IdentificationCases[] = {
    {&recorded::IntelPentiumPro,
     vdIntel,
     6,
     1,
     1,
     {pfFPU, pfTSC, pfCX8, pfCMOV},
     8,
     8,
     256,
     0,
     ptBlendedIA32,
     "Blended_IA32_Intel_F6_M1",
     "Intel"},
    {&recorded::IntelPentiumIIICoppermine,
     vdIntel,
     6,
     8,
     8,
     {pfFPU, pfTSC, pfCX8, pfSEP, pfCMOV, pfMMX, pfFXSR, pfSSE},
     16,
     16,
     256,
     0,
     ptBlendedSSE,
     "Blended_SSE_Intel_F6_M8",
     "Intel MMX SSE"},
    {&recorded::IntelPentiumMDothan, vdIntel, 6, 13, 13, Pentium4Features, 32, 32, 2048, 0,
     ptDothan, "Dothan", "Intel MMX SSE SSE2"},
    {&recorded::IntelCore2DuoE6600,
     vdIntel,
     6,
     15,
     15,
     {pfFPU, pfTSC, pfCX8, pfSEP, pfCMOV, pfMMX, pfFXSR, pfSSE, pfSSE2, pfSSE3, pfMONITOR, pfCX16,
      pfLongMode},
     32,
     32,
     4096,
     0,
     ptBlendedSSE2,
     "Blended_SSE2_Intel_F6_M15",
     "Intel MMX SSE SSE2 SSE3"},
    {&recorded::IntelCore2DuoE6600SseFaults,
     vdIntel,
     6,
     15,
     15,
     {pfFPU, pfTSC, pfCX8, pfSEP, pfCMOV, pfMMX, pfFXSR, pfMONITOR, pfCX16, pfLongMode},
     32,
     32,
     4096,
     0,
     ptBlendedMMX,
     "Blended_MMX_Intel_F6_M15",
     "Intel MMX"},
    {&recorded::IntelPentium4Northwood, vdIntel, 15, 2, 2, Pentium4Features, 12, 8, 512, 0,
     ptNorthwood, "Northwood", "Intel MMX SSE SSE2"},
    {&recorded::IntelXeonTwoPackagesNoHyperThreading, vdIntel, 15, 2, 2, Pentium4Features, 12, 8,
     512, 0, ptNorthwood, "Northwood", "Intel MMX SSE SSE2"},
    {&recorded::IntelPentiumDPresler,
     vdIntel,
     15,
     6,
     6,
     {pfFPU, pfTSC, pfCX8, pfSEP, pfCMOV, pfMMX, pfFXSR, pfSSE, pfSSE2, pfSSE3, pfMONITOR, pfCX16,
      pfLongMode},
     12,
     16,
     2048,
     0,
     ptPresler,
     "Presler",
     "Intel MMX SSE SSE2 SSE3"},
    {&recorded::IntelCoreI7Skylake,
     vdIntel,
     6,
     0x5E,
     0xE,
     {pfFPU, pfTSC, pfCX8, pfSEP, pfCMOV, pfMMX, pfFXSR, pfSSE, pfSSE2, pfSSE3, pfMONITOR, pfCX16,
      pfLongMode},
     0,
     0,
     256,
     0,
     ptBlendedSSE2,
     "Blended_SSE2_Intel_F6_M94",
     "Intel MMX SSE SSE2 SSE3"},
    {&recorded::IntelCoreI7CoffeeLake,
     vdIntel,
     6,
     0x9E,
     0xE,
     {pfFPU, pfTSC, pfCX8, pfSEP, pfCMOV, pfMMX, pfFXSR, pfSSE, pfSSE2, pfSSE3, pfMONITOR, pfCX16,
      pfLongMode},
     0,
     0,
     256,
     0,
     ptBlendedSSE2,
     "Blended_SSE2_Intel_F6_M158",
     "Intel MMX SSE SSE2 SSE3"},
    // Leaf 0x80000006 gives the level 2, not leaf 4's 1280 KB.
    {&recorded::IntelXeonIceLakeGuest,
     vdIntel,
     6,
     0x6A,
     0xA,
     {pfFPU, pfTSC, pfCX8, pfSEP, pfCMOV, pfMMX, pfFXSR, pfSSE, pfSSE2, pfSSE3, pfCX16, pfLongMode},
     0,
     0,
     256,
     0,
     ptBlendedSSE2,
     "Blended_SSE2_Intel_F6_M106",
     "Intel MMX SSE SSE2 SSE3"},
    {&recorded::AmdDuronSpitfire,
     vdAMD,
     6,
     3,
     3,
     {pfFPU, pfTSC, pfCX8, pfSEP, pfCMOV, pfMMX, pfFXSR, pfMMXExt, pf3DNowExt, pf3DNow},
     64,
     64,
     64,
     0,
     ptBlendedMMX,
     "Blended_MMX_AMD_F6_M3",
     "AMD MMX"},
    {&recorded::AmdAthlon64X2,
     vdAMD,
     15,
     0x2B,
     11,
     {pfFPU, pfTSC, pfCX8, pfSEP, pfCMOV, pfMMX, pfFXSR, pfSSE, pfSSE2, pfSSE3, pfLongMode,
      pfMMXExt, pf3DNowExt, pf3DNow},
     64,
     64,
     512,
     0,
     ptAMD64X2,
     "AMD_64X2",
     "AMD MMX SSE SSE2 SSE3"},
    {&recorded::AmdAthlon64X2WithoutSse3,
     vdAMD,
     15,
     0x2B,
     11,
     {pfFPU, pfTSC, pfCX8, pfSEP, pfCMOV, pfMMX, pfFXSR, pfSSE, pfSSE2, pfLongMode, pfMMXExt,
      pf3DNowExt, pf3DNow},
     64,
     64,
     512,
     0,
     ptAMD64,
     "AMD_64",
     "AMD MMX SSE SSE2"},
    {&recorded::AmdPhenom9550,
     vdAMD,
     16,
     2,
     2,
     {pfFPU, pfTSC, pfCX8, pfSEP, pfCMOV, pfMMX, pfFXSR, pfSSE, pfSSE2, pfSSE3, pfCX16, pfLongMode,
      pfMMXExt, pf3DNowExt, pf3DNow},
     64,
     64,
     512,
     0,
     ptBlendedSSE2,
     "Blended_SSE2_AMD_F16_M2",
     "AMD MMX SSE SSE2 SSE3"},
    {&recorded::AmdEpycGuest,
     vdAMD,
     25,
     1,
     1,
     {pfFPU, pfTSC, pfCX8, pfSEP, pfCMOV, pfMMX, pfFXSR, pfSSE, pfSSE2, pfSSE3, pfCX16, pfLongMode,
      pfMMXExt},
     32,
     32,
     512,
     0,
     ptBlendedSSE2,
     "Blended_SSE2_AMD_F25_M1",
     "AMD MMX SSE SSE2 SSE3"},
    {&recorded::ViaC3Ezra,
     vdCentaur,
     6,
     8,
     8,
     {pfFPU, pfTSC, pfCX8, pfMMX, pf3DNow},
     64,
     64,
     64,
     0,
     ptRTLReplacement,
     "RTLReplacement_Centaur (VIA)_F6_M8",
     "Centaur (VIA) MMX"},
    {&recorded::HygonDhyana,
     vdUnknown,
     24,
     0,
     0,
     {pfFPU, pfTSC, pfCX8, pfSEP, pfCMOV, pfMMX, pfFXSR, pfSSE, pfSSE2, pfSSE3, pfCX16, pfLongMode,
      pfMMXExt},
     64,
     32,
     512,
     0,
     ptBlendedSSE2,
     "Blended_SSE2_Unknown_F24_M0",
     "Unknown MMX SSE SSE2 SSE3"},
    {&recorded::Intel486WithoutCpuid,
     vdUnknown,
     0,
     0,
     0,
     {pfFPU},
     0,
     0,
     0,
     0,
     ptRTLReplacement,
     "RTLReplacement_Unknown_F0_M0",
     "Unknown"},
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// type; otherwise a failure would print the raw bytes of the row.
void PrintTo(const TIdentificationCase& c, std::ostream* os) {
  *os << c.Processor->Name;
}

class RecordedIdentification : public testing::TestWithParam<TIdentificationCase> {};

TEST_P(RecordedIdentification, GivesVendorSignatureFeaturesCachesAndTarget) {
  const TIdentificationCase& expected = GetParam();
  // The machine is a temporary that ends with this statement; the checks below read only the
  // globals.
  Identify(TReplayedMachine(*expected.Processor));
  EXPECT_EQ(ProcessorInfo.VendorIndex, expected.Vendor);
  EXPECT_EQ(ProcessorInfo.DisplayFamily, expected.DisplayFamily);
  EXPECT_EQ(ProcessorInfo.DisplayModel, expected.DisplayModel);
  EXPECT_EQ(ProcessorInfo.BaseModel, expected.BaseModel);
  EXPECT_EQ(Describe(ProcessorInfo.FeatureSet), Describe(expected.Features));
  EXPECT_EQ(ProcessorInfo.L1CodeKB, expected.L1CodeKB);
  EXPECT_EQ(ProcessorInfo.L1DataKB, expected.L1DataKB);
  EXPECT_EQ(ProcessorInfo.L2KB, expected.L2KB);
  EXPECT_EQ(ProcessorInfo.L3KB, expected.L3KB);
  EXPECT_EQ(ProcessorTarget, expected.Target);
  EXPECT_EQ(TargetText(), expected.TargetText);
  EXPECT_EQ(ProcessorFeatureText(), expected.FeatureText);
}

// The recording's name becomes part of the test name, so it has to be unique and made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Processors, RecordedIdentification, testing::ValuesIn(IdentificationCases),
                         [](const auto& info) { return info.param.Processor->Name; });

TEST(Identification, SignatureIsLeaf1Eax) {
  Identify(TReplayedMachine(recorded::IntelPentium4Northwood));
  EXPECT_EQ(ProcessorInfo.ProcessorSignature, 0x00000F29u);
  // Without CPUID the signature has to be 0, although Identify has just filled ProcessorInfo with
  // leftovers.
  Identify(TReplayedMachine(recorded::Intel486WithoutCpuid));
  EXPECT_EQ(ProcessorInfo.ProcessorSignature, 0u);
}

// The extended model counts for the base families 6 and 15 only; without one, family 6 keeps the
// models that name Dothan and Yonah.
TEST(Identification, ExtendedModelCountsForBaseFamilies6And15) {
  // 0x000506E3 has base family 6, model 0xE and extended model 5, giving 0x5E = 94. 0x00A00F11 has
  // base family 15 and extended family 10, giving 25. In 0x00050552 the base family is 5, so its
  // extended model 5 is dropped and the model stays 5.
  struct {
    const char* Vendor;
    uint32_t Signature;
    uint8_t DisplayFamily;
    uint8_t DisplayModel;
    uint8_t BaseModel;
    const char* Target;
  } const cases[] = {
      {"GenuineIntel", 0x000006D8, 6, 0x0D, 0xD, "Dothan"},
      {"GenuineIntel", 0x000006EC, 6, 0x0E, 0xE, "Yonah"},
      {"GenuineIntel", 0x000006F6, 6, 0x0F, 0xF, "Blended_SSE2_Intel_F6_M15"},
      {"GenuineIntel", 0x000306D4, 6, 0x3D, 0xD, "Blended_SSE2_Intel_F6_M61"},
      {"GenuineIntel", 0x000506E3, 6, 0x5E, 0xE, "Blended_SSE2_Intel_F6_M94"},
      {"GenuineIntel", 0x000906EA, 6, 0x9E, 0xE, "Blended_SSE2_Intel_F6_M158"},
      {"GenuineIntel", 0x000606A6, 6, 0x6A, 0xA, "Blended_SSE2_Intel_F6_M106"},
      {"GenuineIntel", 0x00000F29, 15, 0x02, 0x2, "Northwood"},
      {"GenuineIntel", 0x00010F29, 15, 0x12, 0x2, "Blended_SSE2_Intel_F15_M18"},
      {"AuthenticAMD", 0x00A00F11, 25, 0x01, 0x1, "Blended_SSE2_AMD_F25_M1"},
      {"AuthenticAMD", 0x00020FB1, 15, 0x2B, 0xB, "AMD_64X2"},
      // Extended model bits beside other base families, as a hypervisor may set them.
      {"GenuineIntel", 0x00050552, 5, 0x05, 0x5, "Blended_SSE2_Intel_F5_M5"},
      {"CentaurHauls", 0x000107A2, 7, 0x0A, 0xA, "Blended_SSE2_Centaur (VIA)_F7_M10"},
  };
  // The leaf 1 answer lists EAX, EBX, ECX and EDX: the 1 is ECX bit 0, SSE3, and 1u << 26 is EDX
  // bit 26, SSE2.
  for (const auto& c : cases) {
    // SSE2 and SSE3, so that only the signature decides between the targets.
    Identify(TReplayedMachine(
        {"signature", {VendorLeaf(1, c.Vendor), {1, 0, {c.Signature, 0, 1, 1u << 26}}}}));
    // Printed in hex, the signature can be looked up in the table as it is written there.
    EXPECT_EQ(ProcessorInfo.DisplayFamily, c.DisplayFamily) << std::hex << c.Signature;
    EXPECT_EQ(ProcessorInfo.DisplayModel, c.DisplayModel) << std::hex << c.Signature;
    EXPECT_EQ(ProcessorInfo.BaseModel, c.BaseModel) << std::hex << c.Signature;
    EXPECT_EQ(TargetText(), c.Target) << std::hex << c.Signature;
  }
}

TEST(Identification, FindsEveryVendorRowEvenWithoutLeaf1) {
  for (int row = 1; row < VendorCount; ++row) {
    // Leaf 1 is recorded but must not be read when leaf 0 says the highest leaf is 0.
    Identify(TReplayedMachine(
        {"vendor", {VendorLeaf(0, VendorIdentifications[row]), {1, 0, {0x683, 0, 0, 1}}}}));
    EXPECT_EQ(ProcessorInfo.VendorIndex, row) << VendorIdentifications[row];
    // Reading leaf 1 would give family 6 from 0x683 and the FPU feature from EDX bit 0, so zeros
    // here and in the set show that it was left alone.
    EXPECT_EQ(ProcessorInfo.DisplayFamily, 0) << VendorIdentifications[row];
    EXPECT_EQ(ProcessorInfo.FeatureSet.Bits(), 0) << VendorIdentifications[row];
  }
  // Near misses: one changed letter, a tab as the last character, and a lower-case first letter.
  // The match has to be exact in case and reach the end of the string.
  for (const char* unknown : {"GenuineIotel", "SiS SiS SiS\t", "authenticAMD"}) {
    Identify(TReplayedMachine({"vendor", {VendorLeaf(0, unknown)}}));
    EXPECT_EQ(ProcessorInfo.VendorIndex, vdUnknown) << unknown;
    EXPECT_STREQ(VendorNames[ProcessorInfo.VendorIndex], "Unknown");
  }
}

// EDX bit 11 reports SEP in each row, and the signature decides whether it is kept. Bits 14 and 15
// must not count, so 0xC632 is judged as 0x632 and loses SEP. Bits 12 and 13 do count, so 0x1632
// lies above 0x633 and keeps it.
TEST(Identification, KeepsSepFromSignature633On) {
  struct {
    uint32_t Signature;
    bool Sep;
  } const cases[] = {{0x617, false},  {0x632, false}, {0x633, true},
                     {0xC632, false}, {0xC634, true}, {0x1632, true}};
  for (const auto& c : cases) {
    Identify(TReplayedMachine(
        {"sep", {VendorLeaf(1, "GenuineIntel"), {1, 0, {c.Signature, 0, 0, 1u << 11}}}}));
    EXPECT_EQ(ProcessorInfo.FeatureSet.Contains(pfSEP), c.Sep) << std::hex << c.Signature;
  }
  // The signature rule is for Intel: the same 0x617 from AuthenticAMD keeps SEP.
  Identify(
      TReplayedMachine({"sep", {VendorLeaf(1, "AuthenticAMD"), {1, 0, {0x617, 0, 0, 1u << 11}}}}));
  EXPECT_TRUE(ProcessorInfo.FeatureSet.Contains(pfSEP));
}

// Leaf 0x80000000 opens the extended leaves, so the failure comes after the vendor, leaf 1 and the
// leaf 2 descriptors have been used. The exception must not leave IdentifyProcessor, since
// Identify goes on to classify.
TEST(Identification, AnExceptionEndsIdentificationKeepingWhatWasFilled) {
  TReplayedMachine machine(recorded::IntelCore2DuoE6600);
  machine.FailAtLeaf(0x80000000);
  Identify(machine);
  EXPECT_EQ(ProcessorInfo.VendorIndex, vdIntel);
  EXPECT_EQ(ProcessorInfo.DisplayModel, 15);
  // Compared with this processor's row in the table only pfLongMode is missing, which comes from
  // an extended leaf.
  EXPECT_EQ(Describe(ProcessorInfo.FeatureSet),
            Describe({pfFPU, pfTSC, pfCX8, pfSEP, pfCMOV, pfMMX, pfFXSR, pfSSE, pfSSE2, pfSSE3,
                      pfMONITOR, pfCX16}));
  EXPECT_EQ(ProcessorInfo.L1DataKB, 32);
  EXPECT_EQ(ProcessorInfo.L2KB, 0)
      << "the 4 MB descriptor is not in the table, leaf 0x80000006 was not reached";
  // The target follows from the features that were kept, so it is the same as for the full
  // recording.
  EXPECT_EQ(ProcessorTarget, ptBlendedSSE2);
}

// Cache descriptors of leaf 2 on a processor whose highest leaf is 2.
struct TDescriptorCase {
  // Also used as the test name, so letters and digits only.
  const char* Name;
  const char* Identification;
  // The answers to successive queries of leaf 2. The low byte of the first EAX is the number of
  // queries and the other bytes are descriptors, read from low to high: 0x00063001 means one
  // query, then 0x30 for 32 KB of code, which 0x06 overwrites with 8 KB.
  std::vector<TCpuidResult> Leaf2;
  // With a Cyrix or NSC vendor string, descriptor 0x80 is a unified cache split into 8 KB of code
  // and 8 KB of data; with Intel's it sets nothing. Descriptor 0x70 is 12 KB of code for Intel and
  // no cache for Cyrix.
  uint16_t L1CodeKB;
  uint16_t L1DataKB;
  uint16_t L2KB;
  // Descriptor 0x40 clears this size only once a level 2 size is known. After 0x22 set 512, a 0x40
  // that comes next changes nothing, but with 0x7B between them it clears the 512. A 0x22 after
  // the clearing sets it again.
  uint16_t L3KB;
};

void PrintTo(const TDescriptorCase& c, std::ostream* os) {
  *os << c.Name;
}

class CacheDescriptors : public testing::TestWithParam<TDescriptorCase> {};

TEST_P(CacheDescriptors, SetTheCacheSizes) {
  const TDescriptorCase& c = GetParam();
  // Leaf 0 reports 2 as the highest leaf, so leaf 2 is read. The signature and the empty feature
  // bits are the same for each case, which leaves the vendor string and the descriptors to decide.
  TRecordedProcessor processor = {c.Name,
                                  {VendorLeaf(2, c.Identification), {1, 0, {0x00000652, 0, 0, 0}}}};
  // Each answer is a record of its own under the same leaf, in the order of the queries.
  for (const TCpuidResult& answer : c.Leaf2) processor.Leaves.push_back({2, 0, answer});
  Identify(TReplayedMachine(processor));
  EXPECT_EQ(ProcessorInfo.L1CodeKB, c.L1CodeKB);
  EXPECT_EQ(ProcessorInfo.L1DataKB, c.L1DataKB);
  EXPECT_EQ(ProcessorInfo.L2KB, c.L2KB);
  EXPECT_EQ(ProcessorInfo.L3KB, c.L3KB);
}

// In the two-query case the low byte of the second EAX, 0x0A, is skipped like the count byte, so
// no data cache appears. With a count of 0, even the 0x30 in the first answer is not read. In the
// last case bit 31 of EDX is set and descriptor 0x7D still gives 2048 KB.
INSTANTIATE_TEST_SUITE_P(
    Leaf2, CacheDescriptors,
    testing::Values(
        TDescriptorCase{
            "LaterByteOverwritesEarlier", "GenuineIntel", {{0x00063001, 0, 0, 0}}, 8, 0, 0, 0},
        TDescriptorCase{"L3ClearBefore2ndLevelIsIgnored",
                        "GenuineIntel",
                        {{0x00402201, 0, 0, 0}},
                        0,
                        0,
                        0,
                        512},
        TDescriptorCase{"L3ClearAfter2ndLevelClears",
                        "GenuineIntel",
                        {{0x7B402201, 0x00000040, 0, 0}},
                        0,
                        0,
                        512,
                        0},
        TDescriptorCase{
            "L3AfterClearIsSetAgain", "GenuineIntel", {{0x22407B01, 0, 0, 0}}, 0, 0, 512, 512},
        TDescriptorCase{
            "TraceCacheCountsAsCode", "GenuineIntel", {{0x00007001, 0, 0, 0}}, 12, 0, 0, 0},
        TDescriptorCase{
            "CyrixTlbDescriptorIsNoCache", "CyrixInstead", {{0x00007001, 0, 0, 0}}, 0, 0, 0, 0},
        TDescriptorCase{
            "CyrixUnifiedCacheSplits", "CyrixInstead", {{0x00008001, 0, 0, 0}}, 8, 8, 0, 0},
        TDescriptorCase{
            "NscUnifiedCacheSplits", "Geode by NSC", {{0x00008001, 0, 0, 0}}, 8, 8, 0, 0},
        TDescriptorCase{
            "IntelIgnoresUnifiedDescriptor", "GenuineIntel", {{0x00008001, 0, 0, 0}}, 0, 0, 0, 0},
        TDescriptorCase{"EveryQueryIsReadWithoutItsCountByte",
                        "GenuineIntel",
                        {{0x00003002, 0, 0, 0}, {0x7B00000A, 0, 0, 0}},
                        32,
                        0,
                        512,
                        0},
        TDescriptorCase{
            "NoQueriesReadNothing", "GenuineIntel", {{0x00003000, 0, 0, 0}}, 0, 0, 0, 0},
        TDescriptorCase{"ValidityBitIsNotExamined",
                        "GenuineIntel",
                        {{0x00000001, 0, 0, 0x8000007D}},
                        0,
                        0,
                        2048,
                        0}),
    [](const auto& info) { return std::string(info.param.Name); });

// Fills ProcessorInfo by hand to reach combinations that no recording has, such as a Dothan
// without features. For an unknown vendor the features alone decide: FPU and CMOV are both needed
// for ptBlendedIA32, MMX on top of them gives ptBlendedMMX, and SSE or SSE2 raises the target
// further. The Centaur row has Dothan's family and model but stays blended, because named models
// belong to Intel and AMD.
TEST(Classification, FollowsTheFeaturesAndTheIntelAndAmdModels) {
  struct {
    uint8_t Vendor;
    uint8_t Family;
    uint8_t Model;
    // The low four bits of Model. The AMD family 15 rows with SSE3 give ptAMD64X2 for base models
    // 3 and 11, whatever the upper bits (0x23, 0x2B, 0x4B), and ptAMD64 for 12.
    uint8_t BaseModel;
    TProcessorFeatureSet Features;
    uint8_t Target;
  } const cases[] = {
      {vdUnknown, 6, 0, 0, {}, ptRTLReplacement},
      {vdUnknown, 6, 0, 0, {pfFPU, pfMMX}, ptRTLReplacement},
      {vdUnknown, 6, 0, 0, {pfCMOV, pfMMX}, ptRTLReplacement},
      {vdUnknown, 6, 0, 0, {pfFPU, pfCMOV}, ptBlendedIA32},
      {vdUnknown, 6, 0, 0, {pfFPU, pfCMOV, pfMMX}, ptBlendedMMX},
      {vdUnknown, 6, 0, 0, {pfSSE}, ptBlendedSSE},
      {vdUnknown, 6, 0, 0, {pfSSE, pfSSE2}, ptBlendedSSE2},
      {vdIntel, 6, 13, 13, {}, ptDothan},
      {vdIntel, 6, 14, 14, {pfSSE}, ptYonah},
      {vdIntel, 6, 15, 15, {pfSSE2}, ptBlendedSSE2},
      {vdIntel, 15, 0, 0, {pfSSE2}, ptNorthwood},
      {vdIntel, 15, 3, 3, {pfSSE2}, ptBlendedSSE2},
      {vdIntel, 15, 6, 6, {pfSSE2}, ptPresler},
      {vdIntel, 16, 2, 2, {pfSSE2}, ptBlendedSSE2},
      {vdAMD, 15, 0x23, 3, {pfSSE3}, ptAMD64X2},
      {vdAMD, 15, 0x2B, 11, {}, ptAMD64},
      {vdAMD, 15, 0x4B, 11, {pfSSE2, pfSSE3}, ptAMD64X2},
      {vdAMD, 15, 0x0C, 12, {pfSSE3}, ptAMD64},
      {vdAMD, 16, 2, 2, {pfSSE2, pfSSE3}, ptBlendedSSE2},
      {vdCentaur, 6, 13, 13, {pfSSE}, ptBlendedSSE},
  };
  for (const auto& c : cases) {
    // Clears what the previous case or test left, so that only the fields set below take part.
    ProcessorInfo = {};
    ProcessorInfo.VendorIndex = c.Vendor;
    ProcessorInfo.DisplayFamily = c.Family;
    ProcessorInfo.DisplayModel = c.Model;
    ProcessorInfo.BaseModel = c.BaseModel;
    ProcessorInfo.FeatureSet = c.Features;
    ClassifyTarget();
    // Comparing the names instead of the numbers makes a failure readable.
    EXPECT_STREQ(TargetNames[ProcessorTarget], TargetNames[c.Target])
        << VendorNames[c.Vendor] << " family " << int{c.Family} << " model " << int{c.Model}
        << Describe(c.Features);
  }
}

#if defined(__x86_64__) || defined(__i386__)
// The ud2 instruction raises SIGILL; volatile keeps the compiler from dropping it.
void ExecuteUndefinedInstruction() {
  asm volatile("ud2");
}

// Does nothing; only its address matters, as a mark to recognise after the guard has run.
void OtherHandler(int) {}

TEST(SseGuard, ReportsAFaultAndRestoresTheHandler) {
  struct sigaction other = {};
  other.sa_handler = OtherHandler;
  struct sigaction saved = {};
  // Puts the mark in place before the guard runs and keeps the test program's own handling in
  // `saved`.
  ASSERT_EQ(sigaction(SIGILL, &other, &saved), 0);
  // The guard has to bring in a handler of its own for the call: OtherHandler would return to the
  // same ud2 and fault again without end.
  EXPECT_FALSE(RunsWithoutIllegalInstruction(ExecuteUndefinedInstruction));
  // Also shows that the guard works again after it has caught a fault.
  EXPECT_TRUE(RunsWithoutIllegalInstruction([] {}));
  struct sigaction after = {};
  // One call puts the test program's own handling back and fetches what the guard left in place,
  // which has to be OtherHandler again.
  ASSERT_EQ(sigaction(SIGILL, &saved, &after), 0);
  EXPECT_EQ(after.sa_handler, OtherHandler);
}
#endif

}  // namespace
