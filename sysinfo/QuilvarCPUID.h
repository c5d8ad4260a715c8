#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

// Processor identification: which x86 processor the program runs on, and the target class that
// names it in the caption and the run-log file names. Identified once at start-up
// (InitQuilvarCPUID), read only afterwards.

// The four registers of one CPUID query.
struct TCpuidResult {
  uint32_t EAX;
  uint32_t EBX;
  uint32_t ECX;
  uint32_t EDX;
};

// Instruction-set features; each member's value is its bit in TProcessorFeatureSet.
enum TProcessorFeature : uint8_t {
  pfFPU,
  pfTSC,
  pfCX8,
  pfSEP,
  pfCMOV,
  pfMMX,
  pfFXSR,
  pfSSE,
  pfSSE2,
  pfSSE3,
  pfMONITOR,
  pfCX16,
  pfLongMode,
  pfMMXExt,
  pf3DNowExt,
  pf3DNow,
};

// A 16-bit set of TProcessorFeature.
class TProcessorFeatureSet {
 public:
  constexpr TProcessorFeatureSet() = default;
  constexpr TProcessorFeatureSet(std::initializer_list<TProcessorFeature> features) {
    for (const TProcessorFeature feature : features) Include(feature);
  }
  constexpr bool Contains(TProcessorFeature feature) const { return (bits_ >> feature) & 1; }
  constexpr void Include(TProcessorFeature feature) {
    bits_ |= static_cast<uint16_t>(1u << feature);
  }
  constexpr void Exclude(TProcessorFeature feature) {
    bits_ &= static_cast<uint16_t>(~(1u << feature));
  }
  constexpr uint16_t Bits() const { return bits_; }
  constexpr bool operator==(const TProcessorFeatureSet&) const = default;

 private:
  uint16_t bits_ = 0;
};

// Rows of VendorIdentifications and VendorNames.
enum TVendor : uint8_t {
  vdUnknown,
  vdAMD,
  vdCentaur,
  vdCyrix,
  vdIntel,
  vdTransmeta,
  vdNexGen,
  vdRise,
  vdUMC,
  vdNationalSemiconductor,
  vdSiS,
};

// Rows of TargetNames: the general targets up to ptBlendedSSE2, then the processor-specific ones.
enum TTarget : uint8_t {
  ptRTLReplacement,
  ptBlendedIA32,
  ptBlendedMMX,
  ptBlendedSSE,
  ptBlendedSSE2,
  ptDothan,
  ptYonah,
  ptNorthwood,
  ptPresler,
  ptAMD64,
  ptAMD64X2,
};

inline constexpr int VendorCount = 11;
inline constexpr int TargetCount = 11;

// The 12-character identification of CPUID leaf 0 for each vendor (row 0 has none).
extern const char* const VendorIdentifications[VendorCount];
extern const char* const VendorNames[VendorCount];
extern const char* const TargetNames[TargetCount];

struct TProcessorInfo {
  uint8_t VendorIndex;          // row of the vendor tables; 0 = unknown
  uint32_t ProcessorSignature;  // EAX of CPUID leaf 1
  uint8_t DisplayFamily;
  uint8_t DisplayModel;
  uint8_t BaseModel;
  uint16_t L1CodeKB;
  uint16_t L1DataKB;
  uint16_t L2KB;
  uint16_t L3KB;
  TProcessorFeatureSet FeatureSet;
};

extern TProcessorInfo ProcessorInfo;
extern uint8_t ProcessorTarget;  // row of TargetNames

// Where identification gets its facts. The host's source executes the instructions; another source
// can answer with registers recorded from a real processor.
class TCpuidSource {
 public:
  virtual ~TCpuidSource() = default;
  // The flags-register test: whether bit 21 of the flags can be changed.
  virtual bool CpuidSupported() const = 0;
  // The floating-point unit's status and control word test, for processors without CPUID.
  virtual bool FpuPresent() const = 0;
  // The registers of CPUID for `leaf` with ECX = `subleaf`; zeros where there is no CPUID.
  virtual TCpuidResult Cpuid(uint32_t leaf, uint32_t subleaf) const = 0;
  // Whether one SSE instruction runs; false when the processor or the operating system faults on
  // it.
  virtual bool SseWorks() const = 0;
};

const TCpuidSource& HostCpuidSource();

// CPUID `leaf` with sub-leaf 0.
TCpuidResult ExecuteCpuid(const TCpuidSource& source, uint32_t leaf);

// The 12 characters of EBX, EDX and ECX of CPUID leaf 0, lowest byte first.
std::string VendorIdentification(const TCpuidResult& leaf0);

// The display family and model of a processor signature (EAX of CPUID leaf 1). The family adds the
// extended family (bits 27..20) when the base family is 15; the model adds the extended model (bits
// 19..16) shifted left by 4 when the base family is 6 or 15: Intel's processors of family 6 have
// carried an extended model since 2007 (Penryn, 0x17), AMD's only in family 15.
uint8_t DisplayFamilyOf(uint32_t signature);
uint8_t DisplayModelOf(uint32_t signature);

// Runs `code` with a handler for SIGILL installed; false when it raised one.
bool RunsWithoutIllegalInstruction(void (*code)());

// Fills ProcessorInfo. Any exception ends identification silently, keeping what was filled so far.
void IdentifyProcessor(const TCpuidSource& source = HostCpuidSource());

// Sets ProcessorTarget from ProcessorInfo.
void ClassifyTarget();

// The module's start-up: IdentifyProcessor, then ClassifyTarget.
void InitQuilvarCPUID();

// The processor part of the run-log file names: the target's name for a processor-specific
// target, otherwise target, vendor name, "F" and family, "M" and model, joined by underscores.
std::string TargetText();
