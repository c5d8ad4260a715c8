#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "sysinfo/QuilvarCPUID.h"
#include "sysinfo/SystemInfoUnit.h"

// CPUID answers of real processors, and a machine that replays them.

struct TRecordedLeaf {
  uint32_t Leaf;
  uint32_t Subleaf;
  TCpuidResult Registers;
};

struct TRecordedProcessor {
  std::string Name;
  std::vector<TRecordedLeaf> Leaves;
  // One initial APIC identifier per logical processor; replaces EBX bits 31..24 of leaf 1.
  std::vector<uint32_t> ApicIds = {0};
  bool HasCpuid = true;
  bool HasFpu = true;
  bool SseWorks = true;
};

// Leaf 0 with the highest standard leaf and the vendor identification.
TRecordedLeaf VendorLeaf(uint32_t highestLeaf, const std::string& identification);
// Leaves 0x80000002 to 0x80000004 holding `brand`, padded with zero bytes to 48.
std::vector<TRecordedLeaf> BrandLeaves(const std::string& brand);

// Replays a recorded processor. Repeated records of one leaf and sub-leaf answer successive
// queries in turn; leaf 4 answers an unrecorded sub-leaf with zeros, every other leaf ignores the
// sub-leaf; an unrecorded leaf answers zeros.
class TReplayedMachine : public TCpuidSource, public TProcessorSet {
 public:
  explicit TReplayedMachine(TRecordedProcessor processor) : processor_(std::move(processor)) {}

  // Queries of this leaf raise an exception.
  void FailAtLeaf(uint32_t leaf) { failingLeaf_ = leaf; }
  // No probe may run on processor `index`; `recordedApicId` is what the system recorded of it.
  void RefuseThreadsOn(uint32_t index, std::optional<uint32_t> recordedApicId) {
    refused_[index] = recordedApicId;
  }

  bool CpuidSupported() const override { return processor_.HasCpuid; }
  bool FpuPresent() const override { return processor_.HasFpu; }
  TCpuidResult Cpuid(uint32_t leaf, uint32_t subleaf) const override;
  bool SseWorks() const override { return processor_.SseWorks; }

  uint32_t Count() const override { return static_cast<uint32_t>(processor_.ApicIds.size()); }
  std::vector<std::optional<uint32_t>> RunOnEach(uint32_t count,
                                                 const TProcessorProbe& probe) const override;
  std::optional<uint32_t> RecordedInitialApicId(uint32_t index) const override;

 private:
  TRecordedProcessor processor_;
  std::optional<uint32_t> failingLeaf_;
  std::map<uint32_t, std::optional<uint32_t>> refused_;
  mutable std::size_t currentProcessor_ = 0;
  mutable std::vector<std::pair<uint64_t, std::size_t>> answered_;
};

// A clock whose counter runs at 1 MHz, advancing by an odd step on every read, and whose
// time-stamp counter runs at exactly `mhz` ticks per counter step.
class TFakeClock : public TClockSource {
 public:
  explicit TFakeClock(uint32_t mhz) : mhz_(mhz) {}
  int64_t CounterFrequency() const override { return 1000000; }
  int64_t Counter() const override;
  uint64_t TimeStampCounter() const override;

  int CounterReads() const { return counterReads_; }
  // The counter's value at each time-stamp read.
  const std::vector<int64_t>& TimeStampReadAt() const { return timeStampReadAt_; }
  // Counter reads after this many raise EOSError.
  void FailAfterReads(int reads) { failAfterReads_ = reads; }

 private:
  uint32_t mhz_;
  mutable int64_t counter_ = 123456;
  mutable int counterReads_ = 0;
  mutable std::vector<int64_t> timeStampReadAt_;
  std::optional<int> failAfterReads_;
};

namespace recorded {
extern const TRecordedProcessor IntelPentiumPro;
extern const TRecordedProcessor IntelPentiumIIICoppermine;
extern const TRecordedProcessor IntelPentiumMDothan;
extern const TRecordedProcessor IntelCore2DuoE6600;
extern const TRecordedProcessor IntelCore2DuoE6600SseFaults;
extern const TRecordedProcessor IntelPentium4Northwood;
extern const TRecordedProcessor IntelXeonTwoPackagesNoHyperThreading;
extern const TRecordedProcessor IntelPentiumDPresler;
extern const TRecordedProcessor IntelCoreI7Skylake;
extern const TRecordedProcessor IntelCoreI7CoffeeLake;
extern const TRecordedProcessor IntelXeonIceLakeGuest;
extern const TRecordedProcessor AmdDuronSpitfire;
extern const TRecordedProcessor AmdAthlon64X2;
extern const TRecordedProcessor AmdAthlon64X2WithoutSse3;
extern const TRecordedProcessor AmdPhenom9550;
extern const TRecordedProcessor AmdEpycGuest;
extern const TRecordedProcessor AmdEpycGuestFewerThreadsThanCores;
extern const TRecordedProcessor ViaC3Ezra;
extern const TRecordedProcessor HygonDhyana;
extern const TRecordedProcessor Intel486WithoutCpuid;
}  // namespace recorded
