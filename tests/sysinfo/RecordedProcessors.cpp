/*
 * Builds tables of CPUID answers and replays them through fake hardware, so that identification
 * code can be tested without the real processor. Small builders turn vendor and brand texts into
 * register values and join them with literal leaves into constant processor records. A replayed
 * machine looks up its own copy of a record, and shares the number of the current processor
 * between its per-processor loop and its leaf 1 answers. The fake clock derives both of its
 * counters from one value that moves when the slower counter is read. Order of definition matters
 * here, because the constants are built from one another during static initialisation.
 */
#include "tests/sysinfo/RecordedProcessors.h"

#include <algorithm>
#include <cstring>

#include "candidates/SysUtils.h"

// The text is spread over EBX, EDX, ECX in that order, while the initialiser runs EAX, EBX, ECX,
// EDX; hence words 0, 2, 1. "GenuineIntel" gives EBX "Genu", EDX "ineI" and ECX "ntel" on a
// little-endian host. Text beyond 12 bytes is cut, and a shorter text leaves zero bytes.
TRecordedLeaf VendorLeaf(uint32_t highestLeaf, const std::string& identification) {
  uint32_t words[3] = {};
  std::memcpy(words, identification.data(),
              std::min<std::size_t>(identification.size(), sizeof words));
  return {0, 0, {highestLeaf, words[0], words[2], words[1]}};
}

// The result is three leaves of 16 bytes each, whatever the length of the text: i = 1 yields leaf
// 0x80000003 with bytes 16 to 31. A text of 48 bytes or more fills all the registers and leaves no
// terminating zero.
std::vector<TRecordedLeaf> BrandLeaves(const std::string& brand) {
  uint32_t words[12] = {};
  std::memcpy(words, brand.data(), std::min<std::size_t>(brand.size(), sizeof words));
  std::vector<TRecordedLeaf> leaves;
  for (uint32_t i = 0; i < 3; ++i) {
    leaves.push_back(
        {0x80000002 + i, 0, {words[4 * i], words[4 * i + 1], words[4 * i + 2], words[4 * i + 3]}});
  }
  return leaves;
}

TCpuidResult TReplayedMachine::Cpuid(uint32_t leaf, uint32_t subleaf) const {
  // Checked before any bookkeeping, so a failing query does not use up a recorded answer. While no
  // failing leaf is set, the empty optional compares unequal to every leaf.
  if (failingLeaf_ == leaf) throw Exception("recorded query failed");
  const uint32_t recordedSubleaf = leaf == 4 ? subleaf : 0;
  std::vector<TCpuidResult> answers;
  for (const TRecordedLeaf& record : processor_.Leaves) {
    if (record.Leaf == leaf && record.Subleaf == recordedSubleaf) {
      answers.push_back(record.Registers);
    }
  }
  // Returning here keeps the modulo below from dividing by zero.
  if (answers.empty()) return {};
  // The cast must come before the shift, since shifting a 32-bit value by 32 is undefined. Leaf 4,
  // sub-leaf 1 becomes 0x0000000400000001, so each cache sub-leaf has its own position in its
  // answers.
  const uint64_t key = (static_cast<uint64_t>(leaf) << 32) | recordedSubleaf;
  auto counter = std::find_if(answered_.begin(), answered_.end(),
                              [key](const auto& entry) { return entry.first == key; });
  if (counter == answered_.end()) counter = answered_.insert(answered_.end(), {key, 0});
  // The counter grows without limit and the modulo wraps it: two records answer as first, second,
  // first. The position belongs to the machine and survives between calls, even on a const object,
  // so a test that depends on the sequence needs a fresh machine.
  TCpuidResult result = answers[counter->second++ % answers.size()];
  // Identifier 6 turns a recorded EBX of 0x0002080B into 0x0602080B. The field has 8 bits, so
  // higher bits of an identifier are shifted out. ApicIds must hold at least one entry, because
  // processor 0 is current outside a run.
  if (leaf == 1) {
    result.EBX = (result.EBX & 0x00FFFFFF) | (processor_.ApicIds[currentProcessor_] << 24);
  }
  return result;
}

// Probes run one after another on the calling thread. The loop variable is the member that Cpuid
// reads, which is how a probe asking for leaf 1 sees the identifier of the processor it is
// supposed to run on.
std::vector<std::optional<uint32_t>> TReplayedMachine::RunOnEach(
    uint32_t count, const TProcessorProbe& probe) const {
  std::vector<std::optional<uint32_t>> slots;
  for (currentProcessor_ = 0;
       currentProcessor_ < std::min<std::size_t>(count, processor_.ApicIds.size());
       ++currentProcessor_) {
    // A refused processor still takes up a slot, an empty one, so that slot numbers stay equal to
    // processor numbers.
    if (refused_.count(static_cast<uint32_t>(currentProcessor_)) != 0) {
      slots.emplace_back();
    } else {
      slots.push_back(probe());
    }
  }
  // Queries made outside a run are answered as processor 0.
  currentProcessor_ = 0;
  return slots;
}

// A refusal entry takes precedence over the recorded identifiers, even when it holds no value.
// With ApicIds {0, 1} and processor 1 refused with record 2, index 1 gives 2, whereas a probe
// would have seen 1.
std::optional<uint32_t> TReplayedMachine::RecordedInitialApicId(uint32_t index) const {
  if (const auto refused = refused_.find(index); refused != refused_.end()) return refused->second;
  if (index >= processor_.ApicIds.size()) return std::nullopt;
  return processor_.ApicIds[index];
}

// The limit is tested before the read is counted, so a limit of 10 allows ten reads and fails the
// eleventh. A failed read changes neither the count nor the time. The first successful read
// returns 123456 + 997 = 124453.
int64_t TFakeClock::Counter() const {
  if (failAfterReads_ && counterReads_ >= *failAfterReads_) throw EOSError("counter failed");
  ++counterReads_;
  counter_ += 997;
  return counter_;
}

// Reading the time stamp does not advance time. The constant offset cancels in a difference: one
// counter step of 997 at 2400 MHz is 2392800 ticks, so a rate worked out from two readings comes
// out exact.
uint64_t TFakeClock::TimeStampCounter() const {
  timeStampReadAt_.push_back(counter_);
  return static_cast<uint64_t>(counter_) * mhz_ + 987654321;
}

namespace recorded {

namespace {

// The first list is taken by value, so a braced list can be passed and extended in place. The
// added leaves go at the end, which keeps the leading positions fixed for tests that patch a
// record by index.
std::vector<TRecordedLeaf> Join(std::vector<TRecordedLeaf> leaves,
                                const std::vector<TRecordedLeaf>& more) {
  leaves.insert(leaves.end(), more.begin(), more.end());
  return leaves;
}

// The count itself is excluded: 8 gives 0 to 7.
std::vector<uint32_t> ApicIdsUpTo(uint32_t count) {
  std::vector<uint32_t> ids(count);
  for (uint32_t i = 0; i < count; ++i) ids[i] = i;
  return ids;
}

// Before leaf 0x80000000 existed, Intel processors answered it with the highest standard leaf.
constexpr TCpuidResult PentiumProLeaf2 = {0x03020101, 0x00000000, 0x00000000, 0x0A040642};
// Also recorded under leaf 0x80000000, where EAX is 0x03020101. That is below 0x80000004, so it
// announces no brand leaves.
constexpr TCpuidResult CoppermineLeaf2 = {0x03020101, 0x00000000, 0x00000000, 0x0C040882};

// Has to stay above the two records that copy it, as objects in one source file are initialised in
// order of definition. Bits 23..16 of leaf 1 EBX give 2 logical processors, and bits 31..26 of
// leaf 4 EAX hold cores minus one, here 1.
const std::vector<TRecordedLeaf> Core2DuoE6600Leaves = Join(
    {
        VendorLeaf(0xA, "GenuineIntel"),
        {1, 0, {0x000006F6, 0x00020800, 0x0000E3BD, 0xBFEBFBFF}},
        {2, 0, {0x05B0B101, 0x005657F0, 0x00000000, 0x2CB43049}},
        {4, 0, {0x04000121, 0x01C0003F, 0x0000003F, 0x00000001}},
        {4, 1, {0x04000122, 0x01C0003F, 0x0000003F, 0x00000001}},
        {4, 2, {0x04004143, 0x03C0003F, 0x00000FFF, 0x00000001}},
        {0x80000000, 0, {0x80000008, 0, 0, 0}},
        {0x80000001, 0, {0x00000000, 0x00000000, 0x00000001, 0x20100000}},
        {0x80000006, 0, {0x00000000, 0x00000000, 0x10008040, 0x00000000}},
        {0x80000008, 0, {0x00003024, 0x00000000, 0x00000000, 0x00000000}},
    },
    BrandLeaves("Intel(R) Core(TM)2 CPU          6600  @ 2.40GHz"));

// The parameter is leaf 1 ECX, whose bit 0 reports SSE3. The low byte of leaf 0x80000008 ECX is
// cores minus one, so 1 means two cores.
std::vector<TRecordedLeaf> Athlon64X2Leaves(uint32_t leaf1Ecx) {
  return Join(
      {
          VendorLeaf(0x1, "AuthenticAMD"),
          {1, 0, {0x00020FB1, 0x00020800, leaf1Ecx, 0x178BFBFF}},
          {0x80000000, 0, {0x80000018, 0x68747541, 0x444D4163, 0x69746E65}},
          {0x80000001, 0, {0x00020FB1, 0x000008C2, 0x00000003, 0xE3D3FBFF}},
          {0x80000005, 0, {0xFF08FF08, 0xFF20FF20, 0x40020140, 0x40020140}},
          {0x80000006, 0, {0x00000000, 0x42004200, 0x02008140, 0x00000000}},
          {0x80000008, 0, {0x00003028, 0x00000000, 0x00000001, 0x00000000}},
      },
      BrandLeaves("AMD Athlon(tm) 64 X2 Dual Core Processor 4200+"));
}

// Recorded on a KVM guest with 15 virtual processors.
std::vector<TRecordedLeaf> EpycGuestLeaves(uint32_t leaf1Ebx, uint32_t leaf80000008Ecx) {
  // The parameters vary the two numbers that thread counting compares: logical processors per
  // package in bits 23..16 of leaf 1 EBX, and cores minus one in the low byte of leaf 0x80000008
  // ECX.
  return Join(
      {
          VendorLeaf(0x10, "AuthenticAMD"),
          {1, 0, {0x00A00F11, leaf1Ebx, 0xFFFA3203, 0x178BFBFD}},
          {0x80000000, 0, {0x80000022, 0x68747541, 0x444D4163, 0x69746E65}},
          {0x80000001, 0, {0x00A00F11, 0x40000000, 0x004003F3, 0x2FD3FBFD}},
          {0x80000005, 0, {0xFF40FF40, 0xFF40FF40, 0x20080140, 0x20080140}},
          {0x80000006, 0, {0x48002200, 0x68004200, 0x02006140, 0x08009140}},
          {0x80000008, 0, {0x00303030, 0x131AD205, leaf80000008Ecx, 0x00000000}},
      },
      BrandLeaves("AMD EPYC"));
}

// Leaf 2 of Skylake and its successors: TLB descriptors, 0xF0 (prefetching) and 0xFF (the caches
// are described by leaf 4 only), none of them a cache size.
constexpr TCpuidResult SkylakeLeaf2 = {0x76036301, 0x00F0B5FF, 0x00000000, 0x00C30000};

// A desktop processor of the Skylake generation with 4 to 8 cores and two threads each: leaf 1
// reports 16 addressable logical processors, leaf 4 32 KB level-1 caches of 8 ways, a 256 KB level
// 2 of 4 ways and a level 3 of 16 ways over `l3Sets` sets shared by up to 16 threads.
std::vector<TRecordedLeaf> SkylakeClientLeaves(uint32_t signature, uint32_t l3Sets,
                                               const std::string& brand) {
  // Leaf 4 ECX holds the number of sets minus one, so `l3Sets` must not be zero. 8192 sets of 16
  // ways and 64-byte lines make 8 MB, and 12288 sets make 12 MB.
  return Join(
      {
          VendorLeaf(0x16, "GenuineIntel"),
          {1, 0, {signature, 0x00100800, 0x7FFAFBBF, 0xBFEBFBFF}},
          {2, 0, SkylakeLeaf2},
          {4, 0, {0x1C004121, 0x01C0003F, 0x0000003F, 0x00000000}},
          {4, 1, {0x1C004122, 0x01C0003F, 0x0000003F, 0x00000000}},
          {4, 2, {0x1C004143, 0x00C0003F, 0x000003FF, 0x00000000}},
          {4, 3, {0x1C03C163, 0x03C0003F, l3Sets - 1, 0x00000006}},
          {0x80000000, 0, {0x80000008, 0, 0, 0}},
          {0x80000001, 0, {0x00000000, 0x00000000, 0x00000121, 0x2C100800}},
          {0x80000005, 0, {0, 0, 0, 0}},
          {0x80000006, 0, {0x00000000, 0x00000000, 0x01006040, 0x00000000}},
          {0x80000008, 0, {0x00003027, 0x00000000, 0x00000000, 0x00000000}},
      },
      BrandLeaves(brand));
}

std::vector<TRecordedLeaf> NorthwoodLeaves(uint32_t signature, uint32_t leaf1Ebx,
                                           const std::string& brand) {
  // There is no leaf 4 here, so core counts cannot be read from it. Bits 31..24 of `leaf1Ebx` are
  // overwritten during replay; the 2 in bits 23..16 is what claims two logical processors.
  return Join(
      {
          VendorLeaf(0x2, "GenuineIntel"),
          {1, 0, {signature, leaf1Ebx, 0x00004400, 0xBFEBFBFF}},
          {2, 0, {0x665B5001, 0x00000000, 0x00000000, 0x007B7040}},
          {0x80000000, 0, {0x80000004, 0, 0, 0}},
          {0x80000001, 0, {0, 0, 0, 0}},
      },
      BrandLeaves(brand));
}

}  // namespace

// Without brand leaves the name has to come from the table by family and model. Signature 0x617
// reads as family 6, model 1, stepping 7.
const TRecordedProcessor IntelPentiumPro = {
    "IntelPentiumPro",
    {
        VendorLeaf(0x2, "GenuineIntel"),
        {1, 0, {0x00000617, 0x00000000, 0x00000000, 0x0000FBFF}},
        {2, 0, PentiumProLeaf2},
        {0x80000000, 0, PentiumProLeaf2},
    },
};

const TRecordedProcessor IntelPentiumIIICoppermine = {
    "IntelPentiumIIICoppermine",
    {
        VendorLeaf(0x2, "GenuineIntel"),
        {1, 0, {0x00000683, 0x00000002, 0x00000000, 0x0383FBFF}},
        {2, 0, CoppermineLeaf2},
        {0x80000000, 0, CoppermineLeaf2},
    },
};

// The blanks in front of the brand are part of the recording and the expected description drops
// them. Exactly five records precede the brand leaves, and a brand test cuts the list at that
// point.
const TRecordedProcessor IntelPentiumMDothan = {
    "IntelPentiumMDothan",
    Join(
        {
            VendorLeaf(0x2, "GenuineIntel"),
            {1, 0, {0x000006D8, 0x00000816, 0x00000180, 0xAFE9FBBF}},
            {2, 0, {0x02B3B001, 0x000000F0, 0x00000000, 0x2C04307D}},
            {0x80000000, 0, {0x80000004, 0, 0, 0}},
            {0x80000001, 0, {0, 0, 0, 0}},
        },
        BrandLeaves("        Intel(R) Pentium(R) M processor 1.73GHz")),
};

const TRecordedProcessor IntelCore2DuoE6600 = {"IntelCore2DuoE6600", Core2DuoE6600Leaves, {0, 1}};

// The same processor under an operating system that does not enable SSE.
const TRecordedProcessor IntelCore2DuoE6600SseFaults = {
    "IntelCore2DuoE6600SseFaults", Core2DuoE6600Leaves, {0, 1}, true, true, false};

// The odd identifier 1 is what confirms that the two logical processors are threads of one core.
const TRecordedProcessor IntelPentium4Northwood = {
    "IntelPentium4Northwood",
    NorthwoodLeaves(0x00000F29, 0x00020809, "              Intel(R) Pentium(R) 4 CPU 3.06GHz"),
    {0, 1},
};

// Two single-core packages with hyper-threading switched off: the initial APIC identifiers are
// even.
const TRecordedProcessor IntelXeonTwoPackagesNoHyperThreading = {
    "IntelXeonTwoPackagesNoHyperThreading",
    NorthwoodLeaves(0x00000F27, 0x0002080B, "                  Intel(R) Xeon(TM) CPU 2.80GHz"),
    {0, 6},
};

// Leaf 4 reports 2 cores in its two recorded sub-leaves, but any other sub-leaf gives zeros. The
// description expected of this record therefore has logical and physical counts and no cores part.
const TRecordedProcessor IntelPentiumDPresler = {
    "IntelPentiumDPresler",
    Join(
        {
            VendorLeaf(0x6, "GenuineIntel"),
            {1, 0, {0x00000F64, 0x00020800, 0x0000643D, 0xBFEBFBFF}},
            {2, 0, {0x605B5101, 0x00000000, 0x00000000, 0x007D7040}},
            {4, 0, {0x04000121, 0x01C0003F, 0x0000003F, 0x00000001}},
            {4, 1, {0x04000143, 0x01C0003F, 0x000007FF, 0x00000001}},
            {0x80000000, 0, {0x80000008, 0, 0, 0}},
            {0x80000001, 0, {0x00000000, 0x00000000, 0x00000000, 0x20100000}},
            {0x80000006, 0, {0x00000000, 0x00000000, 0x08006040, 0x00000000}},
            {0x80000008, 0, {0x00003024, 0x00000000, 0x00000000, 0x00000000}},
        },
        BrandLeaves("              Intel(R) Pentium(R) D CPU 3.20GHz")),
    {0, 1},
};

// The first Duron stepping, which reports a level-2 cache of 1 KB.
// Family 6, extended model 5, model E: 0x5E.
const TRecordedProcessor IntelCoreI7Skylake = {
    "IntelCoreI7Skylake",
    SkylakeClientLeaves(0x000506E3, 8192, "Intel(R) Core(TM) i7-6700K CPU @ 4.00GHz"),
    ApicIdsUpTo(8),
};

// Family 6, extended model 9, model E: 0x9E.
const TRecordedProcessor IntelCoreI7CoffeeLake = {
    "IntelCoreI7CoffeeLake",
    SkylakeClientLeaves(0x000906EA, 12288, "Intel(R) Core(TM) i7-8700K CPU @ 3.70GHz"),
    ApicIdsUpTo(12),
};

// Family 6, extended model 6, model A: 0x6A, as a KVM guest with 2 cores of 2 threads sees it. The
// hypervisor passes leaf 4 through (a 1280 KB level 2 of 20 ways) but answers leaf 0x80000006 with
// 256 KB; leaf 2 defers to leaf 4, so identification takes the 256 KB.
const TRecordedProcessor IntelXeonIceLakeGuest = {
    "IntelXeonIceLakeGuest",
    Join(
        {
            VendorLeaf(0x1B, "GenuineIntel"),
            {1, 0, {0x000606A6, 0x00040800, 0xFFFA3203, 0x1F8BFBFF}},
            {2, 0, {0x00FEFF01, 0x000000F0, 0x00000000, 0x00000000}},
            {4, 0, {0x04004121, 0x02C0003F, 0x0000003F, 0x00000000}},
            {4, 1, {0x04004122, 0x01C0003F, 0x0000003F, 0x00000000}},
            {4, 2, {0x04004143, 0x04C0003F, 0x000003FF, 0x00000000}},
            {4, 3, {0x0400C163, 0x02C0003F, 0x00011FFF, 0x00000004}},
            {0x80000000, 0, {0x80000008, 0, 0, 0}},
            {0x80000001, 0, {0x00000000, 0x00000000, 0x00000121, 0x2C100800}},
            {0x80000005, 0, {0, 0, 0, 0}},
            {0x80000006, 0, {0x00000000, 0x00000000, 0x01006040, 0x00000000}},
            {0x80000008, 0, {0x0000302E, 0x00000000, 0x00000000, 0x00000000}},
        },
        BrandLeaves("Intel(R) Xeon(R) Platinum 8375C CPU @ 2.90GHz")),
    {0, 1, 2, 3},
};

// The upper half of leaf 0x80000006 ECX is the level-2 size in KB, here 1. The signatures of
// leaves 1 and 0x80000001 differ, 0x630 and 0x730; the expected family 6 is that of leaf 1.
const TRecordedProcessor AmdDuronSpitfire = {
    "AmdDuronSpitfire",
    Join(
        {
            VendorLeaf(0x1, "AuthenticAMD"),
            {1, 0, {0x00000630, 0x00000000, 0x00000000, 0x0183F9FF}},
            {0x80000000, 0, {0x80000006, 0x68747541, 0x444D4163, 0x69746E65}},
            {0x80000001, 0, {0x00000730, 0x00000000, 0x00000000, 0xC1C3F9FF}},
            {0x80000005, 0, {0x0408FF08, 0xFF18FF10, 0x40020140, 0x40020140}},
            {0x80000006, 0, {0x00000000, 0x41004100, 0x00018140, 0x00000000}},
        },
        BrandLeaves("AMD Duron(tm) Processor")),
};

const TRecordedProcessor AmdAthlon64X2 = {"AmdAthlon64X2", Athlon64X2Leaves(0x00000001), {0, 1}};

// As a hypervisor that hides SSE3 presents the same processor.
const TRecordedProcessor AmdAthlon64X2WithoutSse3 = {
    "AmdAthlon64X2WithoutSse3", Athlon64X2Leaves(0), {0, 1}};

// Signature 0x00100F23 has base family F and extended family 1, which the description writes side
// by side as 01F. The low byte of 0x2003 gives 4 cores, matching the 4 logical processors of leaf
// 1, so each core has one thread.
const TRecordedProcessor AmdPhenom9550 = {
    "AmdPhenom9550",
    Join(
        {
            VendorLeaf(0x5, "AuthenticAMD"),
            {1, 0, {0x00100F23, 0x00040800, 0x00802009, 0x178BFBFF}},
            {0x80000000, 0, {0x8000001B, 0x68747541, 0x444D4163, 0x69746E65}},
            {0x80000001, 0, {0x00100F23, 0x10001A3E, 0x000007FF, 0xEFD3FBFF}},
            {0x80000005, 0, {0xFF30FF10, 0xFF30FF20, 0x40020140, 0x40020140}},
            {0x80000006, 0, {0x20800000, 0x42004200, 0x02006140, 0x0010A140}},
            {0x80000008, 0, {0x00003030, 0x00000000, 0x00002003, 0x00000000}},
        },
        BrandLeaves("AMD Phenom(tm) 9550 Quad-Core Processor")),
    {0, 1, 2, 3},
};

// Leaf 1 says 16 logical processors per package and the low byte 0x0E says 15 cores. The
// whole-number quotient 16 / 15 is 1, so no second thread per core is claimed.
const TRecordedProcessor AmdEpycGuest = {"AmdEpycGuest", EpycGuestLeaves(0x00100800, 0x0000700E),
                                         ApicIdsUpTo(15)};

// A guest told of 2 logical processors per package but 4 cores.
const TRecordedProcessor AmdEpycGuestFewerThreadsThanCores = {
    "AmdEpycGuestFewerThreadsThanCores", EpycGuestLeaves(0x00020800, 0x00007003), {0, 1}};

// Family 6, model 8 is also the Coppermine's pair, so the vendor has to be considered before a
// table name is chosen.
const TRecordedProcessor ViaC3Ezra = {
    "ViaC3Ezra",
    Join(
        {
            VendorLeaf(0x1, "CentaurHauls"),
            {1, 0, {0x00000686, 0x00000000, 0x00000000, 0x00803135}},
            {0x80000000, 0, {0x80000006, 0, 0, 0}},
            {0x80000001, 0, {0x00000686, 0x00000000, 0x00000000, 0x80000000}},
            {0x80000005, 0, {0x00000000, 0x08800880, 0x40040120, 0x40040120}},
            {0x80000006, 0, {0x00000000, 0x00000000, 0x40040120, 0x00000000}},
        },
        BrandLeaves("VIA Ezra")),
};

// A vendor the tables do not know.
const TRecordedProcessor HygonDhyana = {
    "HygonDhyana",
    Join(
        {
            VendorLeaf(0xD, "HygonGenuine"),
            {1, 0, {0x00900F01, 0x00100800, 0x7ED8320B, 0x178BFBFF}},
            {0x80000000, 0, {0x8000001F, 0x6F677948, 0x656E6975, 0x6E65476E}},
            {0x80000001, 0, {0x00900F01, 0x20000000, 0x35C233FF, 0x2FD3FBFF}},
            {0x80000005, 0, {0xFF40FF40, 0xFF40FF40, 0x20080140, 0x40040140}},
            {0x80000006, 0, {0x26006400, 0x66006400, 0x02006140, 0x00808140}},
            {0x80000008, 0, {0x00003030, 0x00001007, 0x0000400F, 0x00000000}},
        },
        BrandLeaves("Hygon C86 3185  8-core Processor" + std::string(15, ' '))),
    ApicIdsUpTo(16),
};

// The three flags are CPUID, FPU and SSE, in that order. With no leaves recorded, a query would be
// answered with zeros.
const TRecordedProcessor Intel486WithoutCpuid = {
    "Intel486WithoutCpuid", {}, {0}, false, true, true};

}  // namespace recorded
