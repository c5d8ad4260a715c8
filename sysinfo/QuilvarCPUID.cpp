/*
 * Identifies the x86 processor through CPUID and chooses the target that suits it.
 * InitQuilvarCPUID runs the two stages in their required order: IdentifyProcessor fills the global
 * ProcessorInfo, then ClassifyTarget derives ProcessorTarget from it, and TargetText puts both
 * into words. CPUID answers come through a TCpuidSource, so the decoding does not depend on the
 * processor it runs on. The globals and the SIGILL handler are shared by the whole process and
 * have no locking, so identification belongs on one thread, before others use the results.
 */
#include "sysinfo/QuilvarCPUID.h"

#include <cerrno>
#include <csetjmp>
#include <csignal>
#include <cstring>

#include "candidates/SysUtils.h"
#include "sysinfo/TextFormat.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <x86intrin.h>
#define S32_HOST_X86 1
#endif

// The row number is the vendor index: FindVendor returns it and TargetText uses it in VendorNames,
// so both tables must keep the same order. Trailing spaces count, because the comparison covers
// all twelve bytes of the CPUID answer.
const char* const VendorIdentifications[VendorCount] = {
    "",
    "AuthenticAMD",
    "CentaurHauls",
    "CyrixInstead",
    "GenuineIntel",
    "GenuineTMx86",
    "NexGenDriven",
    "RiseRiseRise",
    "UMC UMC UMC ",
    "Geode by NSC",
    "SiS SiS SiS ",
};

// clang-format off
const char* const VendorNames[VendorCount] = {
    "Unknown",
    "AMD",
    "Centaur (VIA)",
    "Cyrix",
    "Intel",
    "Transmeta",
    "NexGen",
    "Rise",
    "UMC",
    "National Semiconductor",
    "SiS",
};

// Indexed by ProcessorTarget. The order carries meaning: TargetText treats ptDothan and everything
// after it as a complete name.
const char* const TargetNames[TargetCount] = {
    "RTLReplacement",
    "Blended_IA32",
    "Blended_MMX",
    "Blended_SSE",
    "Blended_SSE2",
    "Dothan",
    "Yonah",
    "Northwood",
    "Presler",
    "AMD_64",
    "AMD_64X2",
};
// clang-format on

TProcessorInfo ProcessorInfo;
uint8_t ProcessorTarget;

namespace {

// A signal handler receives no user data, so the jump target is passed through this pointer. It
// refers to a local of RunsWithoutIllegalInstruction and is meant for use only while that call is
// running.
sigjmp_buf* IllegalInstructionJump;

// Jumps out instead of returning, because a return would execute the same faulting instruction
// again.
void OnIllegalInstruction(int) {
  siglongjmp(*IllegalInstructionJump, 1);
}

#ifdef S32_HOST_X86

// Bit 21 of EFLAGS. A program can change it only on a processor that has CPUID.
constexpr uint32_t FlagsIdBit = 0x200000;

// The cheapest kind of SSE probe: ANDing the register with itself leaves its value alone, but the
// instruction still faults if SSE is not enabled.
void AndXmm0WithItself() {
  asm volatile("andps %%xmm0, %%xmm0" ::: "xmm0");
}

// Answers from the processor the program runs on.
class THostCpuidSource : public TCpuidSource {
 public:
  // Flips the ID bit, reads the flags back and restores them before comparing. The XOR leaves only
  // the bits that really changed.
  bool CpuidSupported() const override {
    const auto original = __readeflags();
    __writeeflags(original ^ FlagsIdBit);
    const auto changed = __readeflags();
    __writeeflags(original);
    return ((original ^ changed) & FlagsIdBit) != 0;
  }

  bool FpuPresent() const override {
    // Without a floating-point unit nothing is stored, so the nonzero start value survives and the
    // test below fails. The "+m" constraint tells the compiler that this start value is needed.
    uint16_t status = 0x5A5A;
    asm volatile("fninit\n\tfnstsw %0"
                 : "+m"(status)
                 :
                 : "st", "st(1)", "st(2)", "st(3)", "st(4)", "st(5)", "st(6)", "st(7)");
    if (status != 0) return false;
    uint16_t control = 0;
    asm volatile("fnstcw %0" : "=m"(control));
    // After fninit the control word is 0x037F, and 0x037F & 0x103F is 0x3F.
    return (control & 0x103F) == 0x3F;
  }

  TCpuidResult Cpuid(uint32_t leaf, uint32_t subleaf) const override {
    TCpuidResult result;
    __cpuid_count(leaf, subleaf, result.EAX, result.EBX, result.ECX, result.EDX);
    return result;
  }

  bool SseWorks() const override { return RunsWithoutIllegalInstruction(AndXmm0WithItself); }
};

#else

// A processor without CPUID, floating-point unit or SSE, as far as the x86 tests go.
class THostCpuidSource : public TCpuidSource {
 public:
  bool CpuidSupported() const override { return false; }
  bool FpuPresent() const override { return false; }
  TCpuidResult Cpuid(uint32_t, uint32_t) const override { return {}; }
  bool SseWorks() const override { return false; }
};

#endif

// Where each feature bit comes from, in the order of the features.
enum TFeatureRegister { frLeaf1EDX, frLeaf1ECX, frExtendedEDX };

// Bit is the bit's position in the register, counted from 0 at the low end.
struct TFeatureRule {
  TProcessorFeature Feature;
  TFeatureRegister Register;
  uint8_t Bit;
};

// clang-format off
constexpr TFeatureRule FeatureRules[] = {
    {pfFPU,      frLeaf1EDX,     0},
    {pfTSC,      frLeaf1EDX,     4},
    {pfCX8,      frLeaf1EDX,     8},
    {pfSEP,      frLeaf1EDX,    11},
    {pfCMOV,     frLeaf1EDX,    15},
    {pfMMX,      frLeaf1EDX,    23},
    {pfFXSR,     frLeaf1EDX,    24},
    {pfSSE,      frLeaf1EDX,    25},
    {pfSSE2,     frLeaf1EDX,    26},
    {pfSSE3,     frLeaf1ECX,     0},
    {pfMONITOR,  frLeaf1ECX,     3},
    {pfCX16,     frLeaf1ECX,    13},
    {pfLongMode, frExtendedEDX, 29},
    {pfMMXExt,   frExtendedEDX, 22},
    {pf3DNowExt, frExtendedEDX, 30},
    {pf3DNow,    frExtendedEDX, 31},
};
// clang-format on

void AddFeatures(TFeatureRegister source, uint32_t value, TProcessorFeatureSet& features) {
  // Features are only added here, so the calls for the different registers build up one set. With
  // bit 25 set in the EDX of leaf 1, for example, pfSSE is included.
  for (const TFeatureRule& rule : FeatureRules) {
    if (rule.Register == source && ((value >> rule.Bit) & 1) != 0) features.Include(rule.Feature);
  }
}

// When a cache descriptor applies, beyond its byte matching.
enum TDescriptorCondition { dcAlways, dcNotCyrixOrNSC, dcCyrixOrNSC, dcAfterL2 };

// Field is a pointer to a member, which lets one loop fill any of the cache sizes. A byte may have
// several rows, as 0x80 has for code and data.
struct TCacheDescriptor {
  uint8_t Descriptor;
  uint16_t TProcessorInfo::*Field;
  uint16_t KB;
  TDescriptorCondition Condition;
};

// Cyrix and National Semiconductor use 0x70 for a TLB and 0x80 for a unified level-1 cache, which
// counts as 8 KB of code and 8 KB of data.
constexpr TCacheDescriptor CacheDescriptors[] = {
    {0x06, &TProcessorInfo::L1CodeKB, 8, dcAlways},
    {0x08, &TProcessorInfo::L1CodeKB, 16, dcAlways},
    {0x30, &TProcessorInfo::L1CodeKB, 32, dcAlways},
    {0x70, &TProcessorInfo::L1CodeKB, 12, dcNotCyrixOrNSC},
    {0x71, &TProcessorInfo::L1CodeKB, 16, dcAlways},
    {0x72, &TProcessorInfo::L1CodeKB, 32, dcAlways},
    {0x80, &TProcessorInfo::L1CodeKB, 8, dcCyrixOrNSC},
    {0x80, &TProcessorInfo::L1DataKB, 8, dcCyrixOrNSC},
    {0x0A, &TProcessorInfo::L1DataKB, 8, dcAlways},
    {0x0C, &TProcessorInfo::L1DataKB, 16, dcAlways},
    {0x2C, &TProcessorInfo::L1DataKB, 32, dcAlways},
    {0x60, &TProcessorInfo::L1DataKB, 16, dcAlways},
    {0x66, &TProcessorInfo::L1DataKB, 8, dcAlways},
    {0x67, &TProcessorInfo::L1DataKB, 16, dcAlways},
    {0x68, &TProcessorInfo::L1DataKB, 32, dcAlways},
    {0x39, &TProcessorInfo::L2KB, 128, dcAlways},
    {0x3B, &TProcessorInfo::L2KB, 128, dcAlways},
    {0x3C, &TProcessorInfo::L2KB, 256, dcAlways},
    {0x41, &TProcessorInfo::L2KB, 128, dcAlways},
    {0x42, &TProcessorInfo::L2KB, 256, dcAlways},
    {0x43, &TProcessorInfo::L2KB, 512, dcAlways},
    {0x44, &TProcessorInfo::L2KB, 1024, dcAlways},
    {0x45, &TProcessorInfo::L2KB, 2048, dcAlways},
    {0x78, &TProcessorInfo::L2KB, 1024, dcAlways},
    {0x79, &TProcessorInfo::L2KB, 128, dcAlways},
    {0x7A, &TProcessorInfo::L2KB, 256, dcAlways},
    {0x7B, &TProcessorInfo::L2KB, 512, dcAlways},
    {0x7C, &TProcessorInfo::L2KB, 1024, dcAlways},
    {0x7D, &TProcessorInfo::L2KB, 2048, dcAlways},
    {0x7F, &TProcessorInfo::L2KB, 512, dcAlways},
    {0x82, &TProcessorInfo::L2KB, 256, dcAlways},
    {0x83, &TProcessorInfo::L2KB, 512, dcAlways},
    {0x84, &TProcessorInfo::L2KB, 1024, dcAlways},
    {0x85, &TProcessorInfo::L2KB, 2048, dcAlways},
    {0x86, &TProcessorInfo::L2KB, 512, dcAlways},
    {0x87, &TProcessorInfo::L2KB, 1024, dcAlways},
    {0x22, &TProcessorInfo::L3KB, 512, dcAlways},
    {0x23, &TProcessorInfo::L3KB, 1024, dcAlways},
    {0x25, &TProcessorInfo::L3KB, 2048, dcAlways},
    {0x29, &TProcessorInfo::L3KB, 4096, dcAlways},
    {0x40, &TProcessorInfo::L3KB, 0, dcAfterL2},
};

bool IsCyrixOrNSC(const TProcessorInfo& info) {
  return info.VendorIndex == vdCyrix || info.VendorIndex == vdNationalSemiconductor;
}

// The vendor must be known before descriptors are applied. dcAfterL2 also makes the order of the
// bytes matter: 0x40 sets the level-3 size to 0 only if a level-2 size has been stored by then.
bool ConditionHolds(TDescriptorCondition condition, const TProcessorInfo& info) {
  switch (condition) {
    case dcAlways:
      return true;
    case dcNotCyrixOrNSC:
      return !IsCyrixOrNSC(info);
    case dcCyrixOrNSC:
      return IsCyrixOrNSC(info);
    case dcAfterL2:
      return info.L2KB != 0;
  }
  return false;
}

// The loop goes on after a match, so 0x80 on a Cyrix sets both level-1 sizes. A byte without a row
// changes nothing, and a later byte for the same field replaces the earlier size.
void ApplyCacheDescriptor(uint8_t descriptor, TProcessorInfo& info) {
  for (const TCacheDescriptor& row : CacheDescriptors) {
    if (row.Descriptor == descriptor && ConditionHolds(row.Condition, info)) {
      info.*row.Field = row.KB;
    }
  }
}

// Bytes 1 to 15 of one leaf-2 answer, in register order; byte 0 is the query count.
void ApplyCacheDescriptors(const TCpuidResult& result, TProcessorInfo& info) {
  const uint32_t registers[] = {result.EAX, result.EBX, result.ECX, result.EDX};
  for (int byte = 1; byte < 16; ++byte) {
    // Byte 5, for example, lies in registers[1], which is EBX, and is shifted down by 8 bits.
    ApplyCacheDescriptor(static_cast<uint8_t>(registers[byte / 4] >> (8 * (byte % 4))), info);
  }
}

void ReadCacheDescriptors(const TCpuidSource& source, TProcessorInfo& info) {
  TCpuidResult result = ExecuteCpuid(source, 2);
  // The low byte says how many times leaf 2 has to be executed in total. The call above counts as
  // the first, so a count of 1 needs no further call, and with 0 the answer is not used.
  const uint32_t queries = result.EAX & 0xFF;
  for (uint32_t query = 0; query < queries; ++query) {
    if (query > 0) result = ExecuteCpuid(source, 2);
    ApplyCacheDescriptors(result, info);
  }
}

uint8_t FindVendor(const std::string& identification) {
  // Row 0 is left out of the search because it stands for an unknown vendor, the result when no
  // row matches.
  for (int row = VendorCount - 1; row >= 1; --row) {
    if (identification == VendorIdentifications[row]) return static_cast<uint8_t>(row);
  }
  return vdUnknown;
}

void ReadSignature(const TCpuidResult& leaf1, TProcessorInfo& info) {
  const uint32_t signature = leaf1.EAX;
  info.ProcessorSignature = signature;
  info.DisplayFamily = DisplayFamilyOf(signature);
  info.DisplayModel = DisplayModelOf(signature);
  // BaseModel leaves out the extended model bits, and AmdTarget relies on that: for signature
  // 0x20FB1 it is 11, while DisplayModel is 43.
  info.BaseModel = (signature >> 4) & 0xF;
}

// Needs VendorIndex and ProcessorSignature already filled in, because the corrections below depend
// on both.
void ReadLeaf1Features(const TCpuidResult& leaf1, TProcessorInfo& info) {
  AddFeatures(frLeaf1EDX, leaf1.EDX, info.FeatureSet);
  AddFeatures(frLeaf1ECX, leaf1.ECX, info.FeatureSet);
  // Early Pentium Pro steppings report SEP without supporting it.
  if (info.VendorIndex == vdIntel && (info.ProcessorSignature & 0x0FFF3FFF) < 0x633) {
    info.FeatureSet.Exclude(pfSEP);
  }
  // MONITOR is kept for Intel processors only, whatever the others report.
  if (info.VendorIndex != vdIntel) info.FeatureSet.Exclude(pfMONITOR);
}

void ReadExtendedCacheSizes(const TCpuidSource& source, TProcessorInfo& info) {
  // Intel and Cyrix keep the level-1 sizes found through the leaf-2 descriptors. For the others,
  // the top byte of EDX holds the code cache in KB and the top byte of ECX the data cache.
  if (info.VendorIndex != vdCyrix && info.VendorIndex != vdIntel) {
    const TCpuidResult level1 = ExecuteCpuid(source, 0x80000005);
    info.L1CodeKB = static_cast<uint16_t>(level1.EDX >> 24);
    info.L1DataKB = static_cast<uint16_t>(level1.ECX >> 24);
  }
  const TCpuidResult level2 = ExecuteCpuid(source, 0x80000006);
  // The first Duron stepping reports 1 KB for its 64 KB; VIA C3 models 7 and 8 give the size in
  // the top byte.
  if (info.VendorIndex == vdAMD && (info.ProcessorSignature & 0xFFF) == 0x630) {
    info.L2KB = 64;
  } else if (info.VendorIndex == vdCentaur && info.DisplayFamily == 6 &&
             (info.DisplayModel == 7 || info.DisplayModel == 8)) {
    info.L2KB = static_cast<uint16_t>(level2.ECX >> 24);
  } else {
    // The upper half of ECX is the size in KB: 0x02006140 gives 0x0200, or 512 KB. This replaces a
    // level-2 size taken from the descriptors, for Intel too; the level-3 size is left alone.
    info.L2KB = static_cast<uint16_t>(level2.ECX >> 16);
  }
}

// The three go together because they all work on the XMM registers. BlendedTarget then falls back
// to a choice without SSE.
void RemoveSseFeatures(TProcessorFeatureSet& features) {
  features.Exclude(pfSSE);
  features.Exclude(pfSSE2);
  features.Exclude(pfSSE3);
}

// Fills `info` step by step, and the order matters: the vendor comes first because the feature
// corrections, the cache descriptors and the extended cache sizes all test it.
void RunIdentification(const TCpuidSource& source, TProcessorInfo& info) {
  if (!source.CpuidSupported()) {
    // Without CPUID the floating-point unit is the one thing that can still be probed; all other
    // fields keep their initial values.
    if (source.FpuPresent()) info.FeatureSet.Include(pfFPU);
    return;
  }
  const TCpuidResult leaf0 = ExecuteCpuid(source, 0);
  const uint32_t highestLeaf = leaf0.EAX;
  info.VendorIndex = FindVendor(VendorIdentification(leaf0));
  if (highestLeaf >= 1) {
    const TCpuidResult leaf1 = ExecuteCpuid(source, 1);
    ReadSignature(leaf1, info);
    ReadLeaf1Features(leaf1, info);
  }
  if (highestLeaf >= 2) ReadCacheDescriptors(source, info);
  // This leaf reports the highest extended leaf. Leaves above that number must not be asked for,
  // hence the comparisons before each use.
  const uint32_t highestExtendedLeaf = ExecuteCpuid(source, 0x80000000).EAX;
  if (highestExtendedLeaf >= 0x80000001) {
    AddFeatures(frExtendedEDX, ExecuteCpuid(source, 0x80000001).EDX, info.FeatureSet);
  }
  // The CPUID bit tells what the processor has, not whether the operating system has enabled it,
  // so SSE is tried out. The probe runs only if SSE is reported.
  if (info.FeatureSet.Contains(pfSSE) && !source.SseWorks()) RemoveSseFeatures(info.FeatureSet);
  if (highestExtendedLeaf >= 0x80000006) ReadExtendedCacheSizes(source, info);
}

// Tests the richest instruction set first. With neither SSE nor SSE2, both the FPU and CMOV are
// required: with them MMX decides between two blended targets, and without either one the result
// is ptRTLReplacement.
uint8_t BlendedTarget(const TProcessorFeatureSet& features) {
  if (features.Contains(pfSSE2)) return ptBlendedSSE2;
  if (features.Contains(pfSSE)) return ptBlendedSSE;
  if (features.Contains(pfFPU) && features.Contains(pfCMOV)) {
    return features.Contains(pfMMX) ? ptBlendedMMX : ptBlendedIA32;
  }
  return ptRTLReplacement;
}

// Only display family 15 has targets of its own. Signature 0x20FB1 has family 15 and base model
// 11, so it gives ptAMD64X2 if SSE3 is present and ptAMD64 if not; 0x100F22 has family 16 and gets
// the blended target.
uint8_t AmdTarget(const TProcessorInfo& info, uint8_t blended) {
  if (info.DisplayFamily != 15) return blended;
  const bool dualCoreModel = info.BaseModel == 3 || info.BaseModel == 11;
  return dualCoreModel && info.FeatureSet.Contains(pfSSE3) ? ptAMD64X2 : ptAMD64;
}

// Exact models get their own target and the rest the blended one. Signature 0x6D8 is family 6,
// model 13, hence ptDothan; family 15 with model 3, 4 or 5 is blended.
uint8_t IntelTarget(const TProcessorInfo& info, uint8_t blended) {
  if (info.DisplayFamily == 6 && info.DisplayModel == 13) return ptDothan;
  if (info.DisplayFamily == 6 && info.DisplayModel == 14) return ptYonah;
  if (info.DisplayFamily == 15 && info.DisplayModel < 3) return ptNorthwood;
  if (info.DisplayFamily == 15 && info.DisplayModel == 6) return ptPresler;
  return blended;
}

}  // namespace

// The source is created on first use and lives until the program ends, so the reference stays
// valid for callers.
const TCpuidSource& HostCpuidSource() {
  static const THostCpuidSource source;
  return source;
}

// Asks for subleaf 0, which suits the leaves used here.
TCpuidResult ExecuteCpuid(const TCpuidSource& source, uint32_t leaf) {
  return source.Cpuid(leaf, 0);
}

// The extended family is added only when the base family is 15, its largest value: 0x100F22 gives
// 15 + 1 = 16.
uint8_t DisplayFamilyOf(uint32_t signature) {
  const uint8_t baseFamily = (signature >> 8) & 0xF;
  if (baseFamily != 15) return baseFamily;
  return static_cast<uint8_t>(baseFamily + ((signature >> 20) & 0xFF));
}

// The extended model supplies the upper four bits, but only for base families 6 and 15: 0x906E9
// gives 14 + 9 * 16 = 158.
uint8_t DisplayModelOf(uint32_t signature) {
  const uint8_t baseFamily = (signature >> 8) & 0xF;
  const uint8_t baseModel = (signature >> 4) & 0xF;
  if (baseFamily != 6 && baseFamily != 15) return baseModel;
  return static_cast<uint8_t>(baseModel + (((signature >> 16) & 0xF) << 4));
}

std::string VendorIdentification(const TCpuidResult& leaf0) {
  std::string identification(12, '\0');
  // The text is spread over EBX, EDX and ECX, in that order: "Genu", "ineI", "ntel". Copying the
  // registers as bytes gives readable text because x86 is little-endian.
  const uint32_t registers[] = {leaf0.EBX, leaf0.EDX, leaf0.ECX};
  std::memcpy(identification.data(), registers, sizeof registers);
  return identification;
}

// Runs `code` with a temporary SIGILL handler and returns false if an illegal instruction was hit.
// The handler applies to the whole process while the call lasts.
bool RunsWithoutIllegalInstruction(void (*code)()) {
  struct sigaction guard = {};
  guard.sa_handler = OnIllegalInstruction;
  sigemptyset(&guard.sa_mask);
  struct sigaction previous = {};
  if (sigaction(SIGILL, &guard, &previous) != 0) RaiseLastOSError("sigaction", errno);
  sigjmp_buf jump;
  IllegalInstructionJump = &jump;
  // Starts as true and is cleared only if the code returns. It is volatile because an ordinary
  // local changed after sigsetjmp has no reliable value after the jump back.
  volatile bool faulted = true;
  // The 1 saves the signal mask. SIGILL is blocked while its handler runs, and jumping out without
  // restoring the mask would leave it blocked.
  if (sigsetjmp(jump, 1) == 0) {
    code();
    faulted = false;
  }
  // Reached on both paths, so the previous handler comes back whether or not the code faulted.
  sigaction(SIGILL, &previous, nullptr);
  return !faulted;
}

void IdentifyProcessor(const TCpuidSource& source) {
  // Starts from a clean record, so that a repeated call, perhaps with another source, does not mix
  // old features with new ones.
  ProcessorInfo = {};
  try {
    RunIdentification(source, ProcessorInfo);
  } catch (...) {
    // Identification ends silently; what was filled stays.
  }
}

// Works only from ProcessorInfo, so IdentifyProcessor must have run before. AMD and Intel may
// replace the blended choice with a target for their own model; other vendors get the blended one.
void ClassifyTarget() {
  const uint8_t blended = BlendedTarget(ProcessorInfo.FeatureSet);
  switch (ProcessorInfo.VendorIndex) {
    case vdAMD:
      ProcessorTarget = AmdTarget(ProcessorInfo, blended);
      break;
    case vdIntel:
      ProcessorTarget = IntelTarget(ProcessorInfo, blended);
      break;
    default:
      ProcessorTarget = blended;
  }
}

void InitQuilvarCPUID() {
  IdentifyProcessor();
  ClassifyTarget();
}

std::string TargetText() {
  // A target for a specific processor needs no further detail. The others add vendor, family and
  // model, such as Blended_SSE2_Intel_F6_M158.
  if (ProcessorTarget >= ptDothan) return TargetNames[ProcessorTarget];
  return FormatText("%s_%s_F%d_M%d", TargetNames[ProcessorTarget],
                    VendorNames[ProcessorInfo.VendorIndex], ProcessorInfo.DisplayFamily,
                    ProcessorInfo.DisplayModel);
}
