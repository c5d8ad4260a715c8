#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "sysinfo/QuilvarCPUID.h"

// The texts that tell which machine, operating system, build and program version results came
// from. Failed operating-system calls raise EOSError.

struct TCpuCounts {
  uint32_t LogicalProcessors;  // the processors the operating system has online
  uint32_t ThreadsPerCore;
  uint32_t CoresPerPackage;
};

struct TFileVersion {
  uint32_t Major;
  uint32_t Minor;
  uint32_t Release;
  uint32_t Build;
};

// Work run on one processor; its result goes into that processor's slot.
using TProcessorProbe = std::function<uint32_t()>;

// The machine's logical processors: those the operating system has online, whatever the affinity
// mask of the calling process, so that a pinned run describes the same machine as any other.
class TProcessorSet {
 public:
  virtual ~TProcessorSet() = default;
  virtual uint32_t Count() const = 0;
  // Runs `probe` on threads 0 .. count-1, thread i bound to the i-th processor, waits for all and
  // returns their results by thread; no result for a processor on which the operating system lets
  // no thread of this process run (outside its cpuset).
  virtual std::vector<std::optional<uint32_t>> RunOnEach(uint32_t count,
                                                         const TProcessorProbe& probe) const = 0;
  // The initial APIC identifier that the operating system read on the i-th processor; none when it
  // keeps no record of it.
  virtual std::optional<uint32_t> RecordedInitialApicId(uint32_t index) const = 0;
};

const TProcessorSet& HostProcessors();

// The numbers of the processors the operating system has online, ascending.
std::vector<int> OnlineProcessors();

// The processor numbers of a list in the kernel's format, "0-3,8,10-11"; empty when malformed.
std::vector<int> ProcessorListNumbers(const std::string& list);

// The "initial apicid" of each "processor" block of a /proc/cpuinfo text, by processor number.
std::map<int, uint32_t> InitialApicIdsOfCpuinfo(const std::string& cpuinfo);

// Runs `probe` once on each of the processors `cpus`, one thread each, bound before it starts;
// waits up to 1000 ms for all. A processor on which the system refuses the thread (EINVAL) gives no
// result; every other failure raises. Every thread started is joined before this returns or
// raises, so none outlives its slot.
std::vector<std::optional<uint32_t>> RunPinned(const std::vector<int>& cpus,
                                               const TProcessorProbe& probe);

// The clocks that the clock rate is measured with: a monotonic counter with its frequency, and the
// processor's time-stamp counter.
class TClockSource {
 public:
  virtual ~TClockSource() = default;
  virtual int64_t CounterFrequency() const = 0;
  virtual int64_t Counter() const = 0;
  virtual uint64_t TimeStampCounter() const = 0;
};

// The monotonic clock in nanoseconds, and ReadTimeStampCounter.
const TClockSource& HostClock();

// A clock rate measured on first use (three quarters of a second of busy waiting) and kept.
class TClockSpeed {
 public:
  explicit TClockSpeed(const TClockSource& clock) : clock_(clock) {}
  double Hz();

 private:
  const TClockSource& clock_;
  double hz_ = 0.0;
  bool measured_ = false;
};

// The program's clock rate, over the host clock.
TClockSpeed& ProgramClockSpeed();
double ClockSpeedHz();

// RDTSC; elsewhere than on x86 the raw monotonic clock in nanoseconds, the nearest counter that
// every processor has.
uint64_t ReadTimeStampCounter();

// True when any of the counted processors has an odd initial APIC identifier: read by a probe bound
// to the processor, or, where no thread of this process may run, from the system's record.
bool ConfirmHyperThreading(const TCpuCounts& counts, const TCpuidSource& cpuid = HostCpuidSource(),
                           const TProcessorSet& processors = HostProcessors());

// The counts for "AuthenticAMD" processors, and for all others.
TCpuCounts CountAmdProcessors(const TCpuidSource& cpuid, const TProcessorSet& processors);
TCpuCounts CountOtherProcessors(const TCpuidSource& cpuid, const TProcessorSet& processors);

// The name for a processor without a brand string; empty when the table has none.
std::string ProcessorName(const std::string& identification, uint32_t family, uint32_t model);

std::string ProcessorDescription(const TCpuidSource& cpuid = HostCpuidSource(),
                                 const TProcessorSet& processors = HostProcessors(),
                                 TClockSpeed& clock = ProgramClockSpeed());

// The distribution's name, the kernel's name and release, and its version string.
std::string OperatingSystemDescription();

// The PRETTY_NAME of an os-release file's text; empty when it has none.
std::string OsReleasePrettyName(const std::string& osRelease);

// The vendor's display name and the MMX and SSE extensions of ProcessorInfo.
std::string ProcessorFeatureText();

// Major, minor and release of the program's own file version.
std::string ProgramVersionText();

std::string CompilerSettingsText();

// The compiler and its version that built the program.
std::string CompilerNameText();

// The file or product version of an executable, from its version note; the text is
// "major.minor.release.build", "No version info" when the file has no note, or empty when the
// note is malformed (the numbers are then 0).
TFileVersion ReadFileVersion(const std::string& fileName, bool productVersion, std::string& text);
