// Identification and descriptions on the machine the tests run on. Every check holds on any x86-64
// machine under any hypervisor: it compares only what the kernel derives from the same registers by
// the same rule, what the program's rules derive from registers read here, or facts that every
// x86-64 machine guarantees.
#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "candidates/SysUtils.h"
#include "sysinfo/SystemInfoUnit.h"

namespace {

std::string CommandOutput(const char* command) {
  std::string output;
  if (FILE* pipe = popen(command, "r")) {
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
    pclose(pipe);
  }
  while (!output.empty() && output.back() == '\n') output.pop_back();
  return output;
}

std::string FileText(const char* fileName) {
  std::ifstream file(fileName);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// The fields of each processor block of /proc/cpuinfo.
std::vector<std::map<std::string, std::string>> CpuinfoBlocks() {
  std::vector<std::map<std::string, std::string>> blocks(1);
  std::istringstream file(FileText("/proc/cpuinfo"));
  for (std::string line; std::getline(file, line);) {
    if (line.empty()) {
      if (!blocks.back().empty()) blocks.emplace_back();
      continue;
    }
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string key = line.substr(0, colon);
    while (!key.empty() && (key.back() == ' ' || key.back() == '\t')) key.pop_back();
    blocks.back()[key] = colon + 2 <= line.size() ? line.substr(colon + 2) : "";
  }
  if (blocks.back().empty()) blocks.pop_back();
  return blocks;
}

std::string WithoutLeadingBlanks(const std::string& text) {
  std::size_t first = 0;
  while (first < text.size() && static_cast<unsigned char>(text[first]) <= 32) ++first;
  return text.substr(first);
}

uint32_t OnlineCount() {
  return static_cast<uint32_t>(sysconf(_SC_NPROCESSORS_ONLN));
}

// The processors of the calling thread's affinity mask, ascending.
std::vector<int> MaskProcessors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  EXPECT_EQ(sched_getaffinity(0, sizeof set, &set), 0);
  std::vector<int> cpus;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &set)) cpus.push_back(cpu);
  }
  return cpus;
}

// Restricts the calling thread to `cpus` for its lifetime, as taskset does for a process.
class TAffinityScope {
 public:
  explicit TAffinityScope(const std::vector<int>& cpus) {
    CPU_ZERO(&saved_);
    EXPECT_EQ(sched_getaffinity(0, sizeof saved_, &saved_), 0);
    cpu_set_t set;
    CPU_ZERO(&set);
    for (const int cpu : cpus) CPU_SET(cpu, &set);
    EXPECT_EQ(sched_setaffinity(0, sizeof set, &set), 0) << std::strerror(errno);
  }
  ~TAffinityScope() { sched_setaffinity(0, sizeof saved_, &saved_); }
  TAffinityScope(const TAffinityScope&) = delete;
  TAffinityScope& operator=(const TAffinityScope&) = delete;

 private:
  cpu_set_t saved_;
};

class HostProcessor : public testing::Test {
 protected:
  void SetUp() override {
    const auto blocks = CpuinfoBlocks();
    if (blocks.empty() || !blocks[0].count("vendor_id")) GTEST_SKIP() << "no x86 /proc/cpuinfo";
    cpuinfo_ = blocks[0];
    InitQuilvarCPUID();
  }
  std::map<std::string, std::string> cpuinfo_;
};

// The kernel decodes the same registers of leaves 0, 1 and 0x80000001. Its family rule is the
// program's; its model rule adds the extended model from family 6 on, the program's for families 6
// and 15 only. Its flags may lack features that it masks (clearcpuid=, a paravirtual guest), never
// hold more.
TEST_F(HostProcessor, IdentificationAgreesWithTheKernel) {
  const std::string vendor = cpuinfo_["vendor_id"];
  if (ProcessorInfo.VendorIndex == vdUnknown) {
    for (const char* known : VendorIdentifications) EXPECT_NE(vendor, known);
  } else {
    EXPECT_EQ(VendorIdentifications[ProcessorInfo.VendorIndex], vendor);
  }
  const int family = std::stoi(cpuinfo_["cpu family"]);
  const int model = std::stoi(cpuinfo_["model"]);
  EXPECT_EQ(ProcessorInfo.DisplayFamily, family);
  const uint32_t baseFamily = (ProcessorInfo.ProcessorSignature >> 8) & 0xF;
  const bool extendedModel = baseFamily == 6 || baseFamily == 15;
  EXPECT_EQ(ProcessorInfo.DisplayModel, extendedModel ? model : model & 0xF);
  EXPECT_EQ(ProcessorInfo.BaseModel, model & 0xF);
  EXPECT_EQ(ProcessorInfo.ProcessorSignature & 0xF,
            static_cast<uint32_t>(std::stoi(cpuinfo_["stepping"])));

  std::set<std::string> flags;
  std::istringstream flagText(cpuinfo_["flags"]);
  for (std::string flag; flagText >> flag;) flags.insert(flag);
  const char* const flagNames[] = {"fpu",  "tsc",    "cx8",      "sep",  "cmov",    "mmx",
                                   "fxsr", "sse",    "sse2",     "pni",  "monitor", "cx16",
                                   "lm",   "mmxext", "3dnowext", "3dnow"};
  for (int feature = pfFPU; feature <= pf3DNow; ++feature) {
    if (feature == pfMONITOR && vendor != "GenuineIntel") continue;
    if (flags.count(flagNames[feature])) {
      EXPECT_TRUE(ProcessorInfo.FeatureSet.Contains(static_cast<TProcessorFeature>(feature)))
          << flagNames[feature];
    }
  }
#ifdef __x86_64__
  // What every x86-64 processor has and a 64-bit kernel requires to start.
  for (const TProcessorFeature feature :
       {pfFPU, pfCX8, pfCMOV, pfFXSR, pfSSE, pfSSE2, pfLongMode}) {
    EXPECT_TRUE(ProcessorInfo.FeatureSet.Contains(feature)) << flagNames[feature];
  }
#endif
}

// The level-2 size is leaf 0x80000006's, whatever the kernel reads elsewhere (leaf 4, 0x8000001D)
// and whatever a hypervisor answers in either.
TEST_F(HostProcessor, LevelTwoSizeIsTheExtendedLeafs) {
  const TCpuidSource& host = HostCpuidSource();
  if (ExecuteCpuid(host, 0x80000000).EAX < 0x80000006) GTEST_SKIP() << "no leaf 0x80000006";
  if (ProcessorInfo.VendorIndex != vdIntel && ProcessorInfo.VendorIndex != vdAMD) {
    GTEST_SKIP() << "a vendor with a level-2 rule of its own";
  }
  if (ProcessorInfo.VendorIndex == vdAMD && (ProcessorInfo.ProcessorSignature & 0xFFF) == 0x630) {
    GTEST_SKIP() << "the first Duron stepping";
  }
  EXPECT_EQ(ProcessorInfo.L2KB, ExecuteCpuid(host, 0x80000006).ECX >> 16);
}

TEST_F(HostProcessor, InstructionTestsSucceed) {
  EXPECT_TRUE(HostCpuidSource().CpuidSupported());
  EXPECT_TRUE(HostCpuidSource().FpuPresent());
  EXPECT_TRUE(HostCpuidSource().SseWorks());
}

// Counts the host clock's reads, to show whether a measurement happened.
class TCountingClock : public TClockSource {
 public:
  int64_t CounterFrequency() const override { return HostClock().CounterFrequency(); }
  int64_t Counter() const override {
    ++reads;
    return HostClock().Counter();
  }
  uint64_t TimeStampCounter() const override {
    ++reads;
    return HostClock().TimeStampCounter();
  }
  mutable long reads = 0;
};

TEST_F(HostProcessor, SecondDescriptionDoesNotMeasureAgain) {
  TCountingClock clock;
  TClockSpeed speed(clock);
  const std::string first = ProcessorDescription(HostCpuidSource(), HostProcessors(), speed);
  const long readsOfMeasurement = clock.reads;
  EXPECT_GT(readsOfMeasurement, 2);
  const std::string second = ProcessorDescription(HostCpuidSource(), HostProcessors(), speed);
  EXPECT_EQ(clock.reads, readsOfMeasurement);
  EXPECT_EQ(second, first);

  // The kernel takes its model name from the same brand-string leaves, trimming blanks at both
  // ends; the description trims leading blanks and control characters only.
  if (ExecuteCpuid(HostCpuidSource(), 0x80000000).EAX >= 0x80000004 &&
      cpuinfo_["model name"] != "unknown") {
    EXPECT_EQ(first.find(WithoutLeadingBlanks(cpuinfo_["model name"])), 0u) << first;
  }
  EXPECT_NE(first.find("(" + cpuinfo_["vendor_id"] + ", type "), std::string::npos) << first;
  // The shown family is the kernel's "cpu family" (three hexadecimal digits from family 15 on).
  const int family = std::stoi(cpuinfo_["cpu family"]);
  char familyText[32];
  std::snprintf(familyText, sizeof familyText, family >= 15 ? ", family %.3X," : ", family %.1X,",
                family);
  EXPECT_NE(first.find(familyText), std::string::npos) << first;
  // In MHz: neither Hz nor kHz, whatever the time-stamp counter's rate.
  const double mhz = std::stod(first.substr(first.find("), ") + 3));
  EXPECT_GT(mhz, 10.0) << first;
  EXPECT_LT(mhz, 100000.0) << first;
  EXPECT_EQ(first.find(" physical CPUs") != std::string::npos, OnlineCount() > 1) << first;
}

// A run pinned with taskset describes the same machine as one that is not.
TEST_F(HostProcessor, DescriptionDoesNotDependOnTheAffinityMask) {
  TClockSpeed speed(HostClock());
  const std::string unrestricted = ProcessorDescription(HostCpuidSource(), HostProcessors(), speed);
  const std::vector<int> allowed = MaskProcessors();
  std::vector<std::vector<int>> masks = {{allowed.front()}};
  if (allowed.size() >= 3) masks.push_back({allowed[0], allowed[2]});
  if (allowed.size() == 2) masks.push_back({allowed[1]});
  for (const std::vector<int>& mask : masks) {
    const TAffinityScope pinned(mask);
    EXPECT_EQ(ProcessorDescription(HostCpuidSource(), HostProcessors(), speed), unrestricted)
        << mask.size() << " processors, the first " << mask.front();
    EXPECT_EQ(HostProcessors().Count(), OnlineCount());
  }
}

TEST(HostProcessors, CountIsTheOnlineProcessors) {
  EXPECT_EQ(HostProcessors().Count(), OnlineCount());
  EXPECT_EQ(OnlineProcessors().size(), OnlineCount());
}

TEST(HostProcessors, EachProbeRunsOnItsProcessor) {
  const std::vector<int> cpus = OnlineProcessors();
  const std::vector<std::optional<uint32_t>> ranOn =
      RunPinned(cpus, [] { return static_cast<uint32_t>(sched_getcpu()); });
  ASSERT_EQ(ranOn.size(), cpus.size());
  const std::vector<int> allowed = MaskProcessors();
  for (std::size_t i = 0; i < cpus.size(); ++i) {
    // A cpuset may keep threads off some processors; never off those of the process's own mask.
    if (std::find(allowed.begin(), allowed.end(), cpus[i]) != allowed.end()) {
      EXPECT_TRUE(ranOn[i].has_value()) << cpus[i];
    }
    if (ranOn[i]) {
      EXPECT_EQ(*ranOn[i], static_cast<uint32_t>(cpus[i]));
    }
  }
}

TEST(HostProcessors, AProcessorThatRefusesTheThreadGivesNoResult) {
  const std::vector<int> online = OnlineProcessors();
  if (online.back() == CPU_SETSIZE - 1) GTEST_SKIP() << "every processor number is in use";
  const std::vector<std::optional<uint32_t>> results =
      RunPinned({MaskProcessors().front(), CPU_SETSIZE - 1}, [] { return 7u; });
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[0], 7u);
  EXPECT_EQ(results[1], std::nullopt);
}

// The kernel reads leaf 1 on each processor as it brings it up; the probe must find the same odd
// or even identifiers on the processors it runs on, and take the kernel's where it cannot run.
TEST(HostProcessors, HyperThreadingProbeReadsTheInitialApicIds) {
  const std::map<int, uint32_t> apicIdOf = InitialApicIdsOfCpuinfo(FileText("/proc/cpuinfo"));
  if (apicIdOf.empty()) GTEST_SKIP() << "no initial APIC identifiers in /proc/cpuinfo";
  bool anyOdd = false;
  for (const int cpu : OnlineProcessors()) anyOdd = anyOdd || (apicIdOf.at(cpu) & 1) != 0;
  EXPECT_EQ(ConfirmHyperThreading({HostProcessors().Count(), 2, 1}), anyOdd);
  const std::vector<std::optional<uint32_t>> probed = HostProcessors().RunOnEach(
      HostProcessors().Count(), [] { return ExecuteCpuid(HostCpuidSource(), 1).EBX >> 24; });
  for (uint32_t i = 0; i < probed.size(); ++i) {
    EXPECT_EQ(HostProcessors().RecordedInitialApicId(i), apicIdOf.at(OnlineProcessors()[i]));
    if (probed[i]) {
      EXPECT_EQ(*probed[i] & 1, apicIdOf.at(OnlineProcessors()[i]) & 1) << i;
    }
  }
}

TEST(HostProcessors, AFailedStartJoinsTheStartedThreadsAndNamesTheCall) {
  std::atomic<int> finished{0};
  try {
    RunPinned({MaskProcessors().front(), -1}, [&finished] {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      return static_cast<uint32_t>(++finished);
    });
    FAIL() << "no EOSError";
  } catch (const EOSError& e) {
    EXPECT_NE(e.Message().find("pthread_attr_setaffinity_np"), std::string::npos) << e.Message();
    EXPECT_NE(e.Message().find("Invalid argument"), std::string::npos) << e.Message();
  }
  EXPECT_EQ(finished, 1);
}

TEST(HostProcessors, ATimeOutRaisesAfterJoiningTheThreads) {
  std::atomic<bool> finished{false};
  // The probe outlasts the 1000 ms wait by far, however late this thread gets to start waiting.
  const auto release = std::chrono::steady_clock::now() + std::chrono::milliseconds(2500);
  try {
    RunPinned({MaskProcessors().front()}, [&finished, release] {
      std::this_thread::sleep_until(release);
      finished = true;
      return 1u;
    });
    FAIL() << "no EOSError";
  } catch (const EOSError& e) {
    EXPECT_NE(e.Message().find("pthread_clockjoin_np"), std::string::npos) << e.Message();
    EXPECT_NE(e.Message().find(std::strerror(ETIMEDOUT)), std::string::npos) << e.Message();
  }
  EXPECT_TRUE(finished);
}

TEST(HostOperatingSystem, DistributionKernelReleaseAndVersion) {
  std::string osRelease = FileText("/etc/os-release");
  if (osRelease.empty()) osRelease = FileText("/usr/lib/os-release");
  const std::string expected = OsReleasePrettyName(osRelease) + " (" + CommandOutput("uname -s") +
                               "." + CommandOutput("uname -r") + ") " + CommandOutput("uname -v");
  EXPECT_EQ(OperatingSystemDescription(), expected);
}

}  // namespace
