// Identification and descriptions on the machine the tests run on.
#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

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

// The fields of each processor block of /proc/cpuinfo.
std::vector<std::map<std::string, std::string>> CpuinfoBlocks() {
  std::vector<std::map<std::string, std::string>> blocks(1);
  std::ifstream file("/proc/cpuinfo");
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

// Cache sizes in KB of processor 0 from sysfs, by "level type", e.g. "1 Data", "2 Unified".
std::map<std::string, int> SysfsCaches() {
  std::map<std::string, int> caches;
  for (int index = 0;; ++index) {
    const std::string dir =
        "/sys/devices/system/cpu/cpu0/cache/index" + std::to_string(index) + "/";
    std::ifstream level(dir + "level"), type(dir + "type"), size(dir + "size");
    if (!level || !type || !size) break;
    std::string levelText, typeText;
    int kb = 0;
    level >> levelText;
    type >> typeText;
    size >> kb;
    caches[levelText + " " + typeText] = kb;
  }
  return caches;
}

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
  // The kernel adds the extended model for family 6 as well; the display model only for family 15.
  const bool baseFamily15 = ((ProcessorInfo.ProcessorSignature >> 8) & 0xF) == 15;
  EXPECT_EQ(ProcessorInfo.DisplayModel, baseFamily15 ? model : model & 0xF);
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
    const bool expected =
        flags.count(flagNames[feature]) && (feature != pfMONITOR || vendor == "GenuineIntel");
    EXPECT_EQ(ProcessorInfo.FeatureSet.Contains(static_cast<TProcessorFeature>(feature)), expected)
        << flagNames[feature];
  }

  const auto caches = SysfsCaches();
  if (caches.count("2 Unified")) {
    EXPECT_EQ(ProcessorInfo.L2KB, caches.at("2 Unified"));
  }
  if (ProcessorInfo.L1DataKB != 0 && caches.count("1 Data")) {
    EXPECT_EQ(ProcessorInfo.L1DataKB, caches.at("1 Data"));
  }
  if (ProcessorInfo.L1CodeKB != 0 && caches.count("1 Instruction")) {
    EXPECT_EQ(ProcessorInfo.L1CodeKB, caches.at("1 Instruction"));
  }
  EXPECT_NE(ProcessorInfo.L2KB, 0);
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

  const std::string model = cpuinfo_["model name"];
  EXPECT_EQ(first.find(model), 0u) << first;
  EXPECT_NE(first.find("(" + cpuinfo_["vendor_id"] + ", type "), std::string::npos) << first;
  const double mhz = std::stod(first.substr(first.find("), ") + 3));
  EXPECT_GT(mhz, 100.0) << first;
  EXPECT_LT(mhz, 10000.0) << first;
  const bool severalProcessors = HostProcessors().Count() > 1;
  EXPECT_EQ(first.find(" physical CPUs") != std::string::npos, severalProcessors) << first;
}

TEST(HostProcessors, CountIsTheAffinityMask) {
  const std::string nproc = CommandOutput("nproc");
  if (nproc.empty()) GTEST_SKIP() << "no nproc";
  EXPECT_EQ(HostProcessors().Count(), static_cast<uint32_t>(std::stoul(nproc)));
}

TEST(HostProcessors, EachProbeRunsOnItsProcessor) {
  const std::vector<int> cpus = AllowedProcessors();
  const std::vector<uint32_t> ranOn =
      RunPinned(cpus, [] { return static_cast<uint32_t>(sched_getcpu()); });
  ASSERT_EQ(ranOn.size(), cpus.size());
  for (std::size_t i = 0; i < cpus.size(); ++i) EXPECT_EQ(ranOn[i], static_cast<uint32_t>(cpus[i]));
}

TEST(HostProcessors, HyperThreadingProbeReadsTheInitialApicIds) {
  const auto blocks = CpuinfoBlocks();
  std::map<int, int> apicIdOf;
  for (const auto& block : blocks) {
    if (block.count("processor") && block.count("initial apicid")) {
      apicIdOf[std::stoi(block.at("processor"))] = std::stoi(block.at("initial apicid"));
    }
  }
  if (apicIdOf.empty()) GTEST_SKIP() << "no initial APIC identifiers in /proc/cpuinfo";
  bool anyOdd = false;
  for (const int cpu : AllowedProcessors()) anyOdd = anyOdd || (apicIdOf.at(cpu) & 1) != 0;
  EXPECT_EQ(ConfirmHyperThreading({HostProcessors().Count(), 2, 1}), anyOdd);
}

TEST(HostProcessors, AFailedStartJoinsTheStartedThreadsAndNamesTheCall) {
  const std::vector<int> allowed = AllowedProcessors();
  if (allowed.back() == CPU_SETSIZE - 1) GTEST_SKIP() << "every processor number is in use";
  std::atomic<int> finished{0};
  try {
    RunPinned({allowed[0], CPU_SETSIZE - 1}, [&finished] {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      return static_cast<uint32_t>(++finished);
    });
    FAIL() << "no EOSError";
  } catch (const EOSError& e) {
    EXPECT_NE(e.Message().find("pthread_create"), std::string::npos) << e.Message();
    EXPECT_NE(e.Message().find("Invalid argument"), std::string::npos) << e.Message();
  }
  EXPECT_EQ(finished, 1);
}

TEST(HostProcessors, ATimeOutRaisesAfterJoiningTheThreads) {
  std::atomic<bool> finished{false};
  try {
    RunPinned({AllowedProcessors()[0]}, [&finished] {
      std::this_thread::sleep_for(std::chrono::milliseconds(1200));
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
  std::ifstream osRelease("/etc/os-release");
  std::ostringstream text;
  text << osRelease.rdbuf();
  const std::string expected = OsReleasePrettyName(text.str()) + " (" + CommandOutput("uname -s") +
                               "." + CommandOutput("uname -r") + ") " + CommandOutput("uname -v");
  EXPECT_EQ(OperatingSystemDescription(), expected);
}

}  // namespace
