/*
 * Builds the texts that describe the machine and the program: processor name, speed and counts,
 * operating system, compiler and version. Processor facts come through CPUID, processor-set and
 * clock interfaces, so the counting and naming code works the same on the host or on recorded
 * values. Counts start from the online processors, are refined from CPUID leaves, and more than
 * one thread per core is believed only after probes pinned to the processors confirm it. The clock
 * speed is measured once and shared; the feature text instead reads the global ProcessorInfo,
 * which must be filled before.
 */
#include "sysinfo/SystemInfoUnit.h"

#include <pthread.h>
#include <sched.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>

#include "candidates/SysUtils.h"
#include "sysinfo/ElfNotes.h"
#include "sysinfo/TextFormat.h"

#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#define S32_HOST_X86 1
#endif

namespace {

// ---- Processors and pinned threads ----

void CheckThreadCall(int error, const char* call) {
  // The pthread functions return their error code instead of setting errno, so it is handed on
  // explicitly.
  if (error != 0) RaiseLastOSError(call, error);
}

class TPinnedThreadAttributes {
 public:
  explicit TPinnedThreadAttributes(int cpu) {
    // CPU_SET has no room for a number outside this range, so such a processor is refused before
    // the set is touched.
    if (cpu < 0 || cpu >= CPU_SETSIZE) RaiseLastOSError("pthread_attr_setaffinity_np", EINVAL);
    CheckThreadCall(pthread_attr_init(&attributes_), "pthread_attr_init");
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    const int error = pthread_attr_setaffinity_np(&attributes_, sizeof set, &set);
    if (error != 0) {
      // The destructor does not run when the constructor throws, so the initialised attributes are
      // released here.
      pthread_attr_destroy(&attributes_);
      RaiseLastOSError("pthread_attr_setaffinity_np", error);
    }
  }
  ~TPinnedThreadAttributes() { pthread_attr_destroy(&attributes_); }
  TPinnedThreadAttributes(const TPinnedThreadAttributes&) = delete;
  TPinnedThreadAttributes& operator=(const TPinnedThreadAttributes&) = delete;
  const pthread_attr_t* Get() const { return &attributes_; }

 private:
  pthread_attr_t attributes_;
};

// What one probe thread gets: the shared probe and the slot for its own result. Both pointers, and
// this structure itself, must stay valid until the thread is joined.
struct TProbeWork {
  const TProcessorProbe* Probe;
  uint32_t* Slot;
};

void* RunProbe(void* argument) {
  const TProbeWork& work = *static_cast<TProbeWork*>(argument);
  *work.Slot = (*work.Probe)();
  return nullptr;
}

// The probe threads started so far; whatever is not joined by WaitAll is joined on destruction.
class TProbeThreads {
 public:
  TProbeThreads() = default;
  TProbeThreads(const TProbeThreads&) = delete;
  TProbeThreads& operator=(const TProbeThreads&) = delete;
  ~TProbeThreads() {
    // Joins without a time limit: a thread that outlived WaitAll's deadline may still write to its
    // slot, so the owner's memory must not go before the thread has ended.
    for (const pthread_t thread : threads_) pthread_join(thread, nullptr);
  }

  // The thread is bound to `cpu` from its creation on, so the probe never runs elsewhere. False
  // when the system refuses a thread there: EINVAL, a processor outside the cpuset or offline.
  bool Start(int cpu, TProbeWork& work) {
    const TPinnedThreadAttributes attributes(cpu);
    pthread_t thread;
    const int error = pthread_create(&thread, attributes.Get(), RunProbe, &work);
    if (error == EINVAL) return false;
    CheckThreadCall(error, "pthread_create");
    threads_.push_back(thread);
    return true;
  }

  void WaitAll(int milliseconds) {
    // One absolute deadline is shared by all joins, so the limit holds for the threads together
    // and not for each in turn.
    timespec deadline;
    if (clock_gettime(CLOCK_MONOTONIC, &deadline) != 0) RaiseLastOSError("clock_gettime", errno);
    deadline.tv_sec += milliseconds / 1000;
    deadline.tv_nsec += (milliseconds % 1000) * 1000000L;
    // The nanoseconds must stay below one second or the join rejects the deadline. With 1500 ms
    // added to a clock at 10 s and 700000000 ns, the sum is 11 s and 1200000000 ns, carried to 12
    // s and 200000000 ns.
    if (deadline.tv_nsec >= 1000000000L) {
      deadline.tv_sec += 1;
      deadline.tv_nsec -= 1000000000L;
    }
    while (!threads_.empty()) {
      CheckThreadCall(pthread_clockjoin_np(threads_.back(), nullptr, CLOCK_MONOTONIC, &deadline),
                      "pthread_clockjoin_np");
      // Removed only after a successful join: a thread must not be joined twice, and one whose
      // join failed is left to the destructor.
      threads_.pop_back();
    }
  }

 private:
  std::vector<pthread_t> threads_;
};

// The whole content of a file, read as a stream because files under /proc report no usable size;
// empty when the file cannot be opened.
std::string FileText(const char* fileName) {
  std::ifstream file(fileName);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

class THostProcessors : public TProcessorSet {
 public:
  uint32_t Count() const override { return static_cast<uint32_t>(OnlineProcessors().size()); }

  std::vector<std::optional<uint32_t>> RunOnEach(uint32_t count,
                                                 const TProcessorProbe& probe) const override {
    std::vector<int> cpus = OnlineProcessors();
    // Never grows the list: asking for more processors than are online gives results for those
    // online only.
    cpus.resize(std::min<std::size_t>(count, cpus.size()));
    return RunPinned(cpus, probe);
  }

  std::optional<uint32_t> RecordedInitialApicId(uint32_t index) const override {
    const std::vector<int> cpus = OnlineProcessors();
    if (index >= cpus.size()) return std::nullopt;
    const std::map<int, uint32_t> ids = InitialApicIdsOfCpuinfo(FileText("/proc/cpuinfo"));
    // `index` is a position in the online list, not a processor number. With processors 0, 2 and 3
    // online, index 1 looks up processor 2.
    const auto id = ids.find(cpus[index]);
    if (id == ids.end()) return std::nullopt;
    return id->second;
  }
};

// ---- Clock ----

class THostClock : public TClockSource {
 public:
  // The counter is in nanoseconds, so its frequency is one thousand million per second.
  int64_t CounterFrequency() const override { return 1000000000; }

  int64_t Counter() const override {
    timespec now;
    if (clock_gettime(CLOCK_MONOTONIC, &now) != 0) RaiseLastOSError("clock_gettime", errno);
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
  }

  uint64_t TimeStampCounter() const override { return ReadTimeStampCounter(); }
};

// Reads the counter until it reaches `target`; returns the last value read.
int64_t WaitForCounter(const TClockSource& clock, int64_t target) {
  int64_t counter = clock.Counter();
  while (counter < target) counter = clock.Counter();
  return counter;
}

// Time-stamp ticks over a quarter second, after half a second of busy waiting that lets the
// processor reach its working clock.
double MeasureClockSpeedHz(const TClockSource& clock) {
  const int64_t frequency = clock.CounterFrequency();
  WaitForCounter(clock, clock.Counter() + frequency / 2);
  const int64_t start = clock.Counter();
  const uint64_t startTicks = clock.TimeStampCounter();
  const int64_t end = WaitForCounter(clock, start + frequency / 4);
  const uint64_t endTicks = clock.TimeStampCounter();
  // Divided by the time that really passed, since the wait may overshoot its quarter second. For
  // 750000000 ticks in 250000000 ns the result is 3000000000 Hz. The unsigned product has ample
  // room for the ticks of so short a span.
  const uint64_t scaledTicks = (endTicks - startTicks) * static_cast<uint64_t>(frequency);
  return static_cast<double>(scaledTicks) / static_cast<double>(end - start);
}

// ---- Processor description ----

const std::string AmdIdentification = VendorIdentifications[vdAMD];

// Bit 28 of EDX in leaf 1: the count of logical processors in EBX is meaningful. It does not prove
// by itself that a core runs several threads.
constexpr uint32_t HyperThreadingBit = 1u << 28;

uint32_t LogicalPerPackage(const TCpuidResult& leaf1) {
  // Bits 23..16 of EBX: 0x00100800 gives 0x10, which is 16 logical processors per package.
  return (leaf1.EBX >> 16) & 0xFF;
}

// The starting point of both counts: one thread per core and one core per package until CPUID
// shows more. Neither may become 0, because CountsSuffix divides by them.
TCpuCounts InitialCounts(const TProcessorSet& processors) {
  return {processors.Count(), 1, 1};
}

// A name for a range of models, both ends included, within one vendor and family.
struct TProcessorNameRow {
  TVendor Vendor;
  uint32_t Family;
  uint32_t FirstModel;
  uint32_t LastModel;
  const char* Name;
};

// The ranges of a vendor and family do not overlap, so the order of rows does not affect the
// result. Gaps are allowed: Intel family 4 model 6 has no row and so no name.
constexpr TProcessorNameRow ProcessorNames[] = {
    {vdIntel, 4, 0, 1, "Intel 486 DX"},
    {vdIntel, 4, 2, 2, "Intel 486 SX"},
    {vdIntel, 4, 3, 3, "Intel 486 DX/2"},
    {vdIntel, 4, 4, 4, "Intel 486 SL"},
    {vdIntel, 4, 5, 5, "Intel 486 SX/2"},
    {vdIntel, 4, 7, 7, "Intel 486 DX/2-WB"},
    {vdIntel, 4, 8, 8, "Intel 486 DX/4"},
    {vdIntel, 4, 9, 9, "Intel 486 DX/4-WB"},
    {vdIntel, 5, 0, 2, "Intel Pentium"},
    {vdIntel, 5, 4, 4, "Intel Pentium MMX"},
    {vdIntel, 5, 7, 7, "Intel Mobile Pentium"},
    {vdIntel, 5, 8, 8, "Intel Mobile Pentium MMX"},
    {vdIntel, 6, 1, 1, "Intel Pentium Pro"},
    {vdIntel, 6, 3, 3, "Intel Pentium II [Klamath]"},
    {vdIntel, 6, 5, 5, "Intel Pentium II [Deschutes]"},
    {vdIntel, 6, 6, 6, "Intel Celeron [Mendocino]"},
    {vdIntel, 6, 7, 7, "Intel Pentium III [Katmai]"},
    {vdIntel, 6, 8, 8, "Intel Pentium III [Coppermine]"},
    {vdIntel, 6, 9, 9, "Intel Pentium M [Banias]"},
    {vdIntel, 6, 10, 10, "Intel Pentium III Xeon"},
    {vdIntel, 6, 11, 11, "Intel Pentium III"},
    {vdIntel, 6, 13, 13, "Intel Pentium M [Dothan]"},
    {vdIntel, 15, 0, 1, "Pentium 4 [Willamette]"},
    {vdIntel, 15, 2, 2, "Pentium 4 [Northwood]"},
    {vdIntel, 15, 3, 4, "Pentium 4 [Prescott]"},
    {vdAMD, 4, 3, 3, "AMD 486 DX/2"},
    {vdAMD, 4, 7, 7, "AMD 486 DX/2-WB"},
    {vdAMD, 4, 8, 8, "AMD 486 DX/4"},
    {vdAMD, 4, 9, 9, "AMD 486 DX/4-WB"},
    {vdAMD, 4, 14, 14, "AMD Am5x86-WT"},
    {vdAMD, 4, 15, 15, "AMD Am5x86-WB"},
    {vdAMD, 5, 0, 0, "AMD K5/SSA5"},
    {vdAMD, 5, 1, 3, "AMD K5"},
    {vdAMD, 5, 6, 7, "AMD K6"},
    {vdAMD, 5, 8, 8, "AMD K6-2"},
    {vdAMD, 5, 9, 9, "AMD K6-3"},
    {vdAMD, 5, 13, 13, "AMD K6-2+ / K6-III+"},
    {vdAMD, 6, 0, 2, "AMD Athlon"},
    {vdAMD, 6, 3, 3, "AMD Duron"},
    {vdAMD, 6, 4, 4, "AMD Athlon [Thunderbird]"},
    {vdAMD, 6, 6, 6, "AMD Athlon [Palamino]"},
    {vdAMD, 6, 7, 7, "AMD Duron [Morgan]"},
    {vdAMD, 6, 8, 8, "AMD Athlon [Thoroughbred]"},
    {vdAMD, 6, 10, 10, "AMD Athlon [Barton]"},
    {vdAMD, 15, 4, 4, "AMD Athlon 64"},
    {vdAMD, 15, 5, 5, "AMD Athlon 64 FX / Opteron"},
};

// The 48 bytes of leaves 0x80000002 to 0x80000004, up to the first zero byte, without the
// leading blanks and control characters that Intel pads it with.
std::string BrandString(const TCpuidSource& cpuid) {
  // The caller must have checked that leaf 0x80000004 exists.
  std::string brand;
  for (uint32_t leaf = 0x80000002; leaf <= 0x80000004; ++leaf) {
    const TCpuidResult result = ExecuteCpuid(cpuid, leaf);
    // The text runs through the registers in this order, unlike the vendor identification, which
    // takes EDX before ECX.
    const uint32_t registers[] = {result.EAX, result.EBX, result.ECX, result.EDX};
    brand.append(reinterpret_cast<const char*>(registers), sizeof registers);
  }
  // Ends at the string's own terminator when all 48 bytes are used.
  brand.resize(std::strlen(brand.c_str()));
  // The cast keeps bytes above 127 from counting as negative and being skipped like blanks.
  const auto first = std::find_if(brand.begin(), brand.end(),
                                  [](char c) { return static_cast<unsigned char>(c) > 32; });
  return std::string(first, brand.end());
}

// Identification with type, family, model and stepping; with the name of the brand string or the
// name table in front when there is one.
std::string ProcessorText(const TCpuidSource& cpuid, const std::string& identification) {
  // Needs leaf 1, which the caller checks. Signature 0x000306A9 has type 0, family 6, model 3A
  // (extended model 3 in front of A) and stepping 9.
  const uint32_t signature = ExecuteCpuid(cpuid, 1).EAX;
  const uint32_t type = (signature >> 12) & 0x3;
  uint32_t family = (signature >> 8) & 0xF;
  const uint32_t model = DisplayModelOf(signature);
  const uint32_t stepping = signature & 0xF;
  std::string text;
  if (family == 15) {
    // The extended family (bits 27..20) adds to the base family, so a family-15 processor of the
    // Pentium 4 and Athlon 64 era still shows "family 00F" and a Zen 5 shows "family 01A".
    family += (signature >> 20) & 0xFF;
    text = identification + FormatText(", type %.1X, family %.3X, model %.2X, stepping %.1X", type,
                                       family, model, stepping);
  } else {
    text = identification + FormatText(", type %.1X, family %.1X, model %.1X, stepping %.1X", type,
                                       family, model, stepping);
  }
  // EAX of leaf 0x80000000 is the highest extended leaf. A processor that has the brand string is
  // named by it, and the table is not consulted.
  if (ExecuteCpuid(cpuid, 0x80000000).EAX >= 0x80000004) {
    return BrandString(cpuid) + " (" + text + ")";
  }
  // The table is searched with the summed family, so its family 15 rows match only processors
  // whose extended family is 0.
  const std::string name = ProcessorName(identification, family, model);
  return name.empty() ? text : name + " (" + text + ")";
}

// For 32 logical processors with 2 threads per core and 8 cores per package: ", 32 logical CPUs,
// 16 CPU cores, 2 physical CPUs". The cores shown are those of the whole machine, not of one
// package. A single logical processor adds nothing.
std::string CountsSuffix(const TCpuCounts& counts) {
  if (counts.LogicalProcessors <= 1) return "";
  std::string suffix;
  if (counts.ThreadsPerCore > 1) {
    suffix += FormatText(", %u logical CPUs", counts.LogicalProcessors);
  }
  if (counts.CoresPerPackage > 1) {
    suffix += FormatText(", %u CPU cores", counts.LogicalProcessors / counts.ThreadsPerCore);
  }
  // Counts that exceed the processors this process may use (a restricted affinity mask, a virtual
  // machine's topology) still mean one package.
  const uint32_t packages =
      counts.LogicalProcessors / (counts.ThreadsPerCore * counts.CoresPerPackage);
  suffix += FormatText(", %u physical CPUs", std::max(packages, 1u));
  return suffix;
}

// ---- Operating system ----

// The value of a shell-style assignment: quotes removed, backslash escapes resolved.
std::string UnquotedValue(const std::string& value) {
  // A value that does not start with a quote is taken as it stands, backslashes included.
  if (value.empty() || (value.front() != '"' && value.front() != '\'')) return value;
  const char quote = value.front();
  std::string text;
  for (std::size_t i = 1; i < value.size() && value[i] != quote; ++i) {
    // Backslashes escape only within double quotes; within single quotes they are ordinary
    // characters. Skipping the backslash also keeps an escaped quote from ending the loop, and a
    // backslash at the very end stands for itself.
    if (value[i] == '\\' && quote == '"' && i + 1 < value.size()) ++i;
    text += value[i];
  }
  return text;
}

std::string DistributionName() {
  for (const char* fileName : {"/etc/os-release", "/usr/lib/os-release"}) {
    std::ifstream file(fileName);
    // The first file that opens decides, even if it has no name in it; the second is only for
    // systems without the first.
    if (!file) continue;
    std::ostringstream text;
    text << file.rdbuf();
    return OsReleasePrettyName(text.str());
  }
  return "";
}

// ---- Program version ----

constexpr char VersionNoteName[] = "StrToInt32";
constexpr uint32_t VersionNoteType = 1;
// Two words of file version, then two of product version.
constexpr std::size_t VersionNoteWords = 4;

}  // namespace

std::vector<int> OnlineProcessors() {
  // A list that cannot be parsed comes back empty, just like a missing file, and leads to the same
  // fallback.
  std::vector<int> cpus = ProcessorListNumbers(FileText("/sys/devices/system/cpu/online"));
  if (!cpus.empty()) return cpus;
  // Without sysfs the count is all there is; the processors are then taken to be numbered from 0.
  const long count = std::max(sysconf(_SC_NPROCESSORS_ONLN), 1L);
  for (int cpu = 0; cpu < count; ++cpu) cpus.push_back(cpu);
  return cpus;
}

// Turns a list such as "0-3,8" into 0, 1, 2, 3, 8. It is all or nothing: one malformed range makes
// the whole result empty, so a caller never works with part of a list.
std::vector<int> ProcessorListNumbers(const std::string& list) {
  std::vector<int> cpus;
  std::istringstream ranges(list);
  for (std::string range; std::getline(ranges, range, ',');) {
    // The kernel ends the list with a newline, which would otherwise stay on the last range.
    while (!range.empty() && std::isspace(static_cast<unsigned char>(range.back()))) {
      range.pop_back();
    }
    int first = 0;
    int last = 0;
    char dash = 0;
    char rest = 0;
    std::istringstream parts(range);
    if (!(parts >> first) || first < 0) return {};
    if (parts >> dash) {
      // Reading `rest` must fail; success means that something follows the range, as in "0-3x".
      if (dash != '-' || !(parts >> last) || parts >> rest || last < first) return {};
    } else {
      last = first;
    }
    // Numbers must rise strictly, which rules out duplicates and overlaps: "0-3,2" gives an empty
    // result.
    if (!cpus.empty() && first <= cpus.back()) return {};
    for (int cpu = first; cpu <= last; ++cpu) cpus.push_back(cpu);
  }
  return cpus;
}

// Each "processor" line sets the number to which a following "initial apicid" line belongs; an id
// before any such line is dropped.
std::map<int, uint32_t> InitialApicIdsOfCpuinfo(const std::string& cpuinfo) {
  std::map<int, uint32_t> ids;
  std::optional<int> processor;
  std::istringstream lines(cpuinfo);
  for (std::string line; std::getline(lines, line);) {
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string key = line.substr(0, colon);
    while (!key.empty() && std::isspace(static_cast<unsigned char>(key.back()))) key.pop_back();
    std::istringstream value(line.substr(colon + 1));
    long number = -1;
    // Skips lines whose value is not a number, such as the model name.
    if (!(value >> number) || number < 0) continue;
    if (key == "processor") processor = static_cast<int>(number);
    // The whole key is compared, so the separate "apicid" line is not mistaken for this one.
    if (key == "initial apicid" && processor) ids[*processor] = static_cast<uint32_t>(number);
  }
  return ids;
}

std::vector<std::optional<uint32_t>> RunPinned(const std::vector<int>& cpus,
                                               const TProcessorProbe& probe) {
  // Sized in full before the first thread starts and never resized, because the threads hold
  // pointers to the elements.
  std::vector<uint32_t> slots(cpus.size(), 0);
  std::vector<TProbeWork> work(cpus.size());
  std::vector<bool> started(cpus.size(), false);
  // Declared after the slots and the work, so that its destructor joins every thread first.
  TProbeThreads threads;
  for (std::size_t i = 0; i < cpus.size(); ++i) {
    work[i] = {&probe, &slots[i]};
    started[i] = threads.Start(cpus[i], work[i]);
  }
  // One second for all probes together; a timeout raises an error and gives no partial results.
  // After the joins the slots can be read without a lock.
  threads.WaitAll(1000);
  std::vector<std::optional<uint32_t>> results(cpus.size());
  for (std::size_t i = 0; i < cpus.size(); ++i) {
    // A refused processor keeps an empty result, so a probed 0 can be told from no answer and
    // positions still match `cpus`.
    if (started[i]) results[i] = slots[i];
  }
  return results;
}

const TProcessorSet& HostProcessors() {
  static const THostProcessors processors;
  return processors;
}

const TClockSource& HostClock() {
  static const THostClock clock;
  return clock;
}

double TClockSpeed::Hz() {
  // The first call takes about three quarters of a second; later calls return the stored value.
  // The flag is set after the measurement, so one that throws is repeated on the next call.
  if (!measured_) {
    hz_ = MeasureClockSpeedHz(clock_);
    measured_ = true;
  }
  return hz_;
}

TClockSpeed& ProgramClockSpeed() {
  static TClockSpeed speed(HostClock());
  return speed;
}

double ClockSpeedHz() {
  return ProgramClockSpeed().Hz();
}

uint64_t ReadTimeStampCounter() {
#ifdef S32_HOST_X86
  // The processor's own counter, read without a system call; on other hosts the ticks are
  // nanoseconds of the raw monotonic clock.
  return __rdtsc();
#else
  timespec now;
  if (clock_gettime(CLOCK_MONOTONIC_RAW, &now) != 0) RaiseLastOSError("clock_gettime", errno);
  return static_cast<uint64_t>(now.tv_sec) * 1000000000u + static_cast<uint64_t>(now.tv_nsec);
#endif
}

// Looks for a second thread on a core by the lowest bit of the initial APIC ids (bits 31..24 of
// EBX in leaf 1). Ids 0, 2, 4, 6 confirm nothing; 0, 1, 2, 3 do at the second. CPUID answers for
// the processor it runs on, hence the pinned probes.
bool ConfirmHyperThreading(const TCpuCounts& counts, const TCpuidSource& cpuid,
                           const TProcessorSet& processors) {
  const std::vector<std::optional<uint32_t>> probed = processors.RunOnEach(
      counts.LogicalProcessors, [&cpuid] { return ExecuteCpuid(cpuid, 1).EBX >> 24; });
  for (uint32_t i = 0; i < probed.size(); ++i) {
    // Where no probe could run, the id recorded by the system for the same position stands in;
    // with neither, the processor has no say.
    const std::optional<uint32_t> id = probed[i] ? probed[i] : processors.RecordedInitialApicId(i);
    if (id && (*id & 1) != 0) return true;
  }
  return false;
}

TCpuCounts CountAmdProcessors(const TCpuidSource& cpuid, const TProcessorSet& processors) {
  TCpuCounts counts = InitialCounts(processors);
  if (ExecuteCpuid(cpuid, 0).EAX < 1) return counts;
  const TCpuidResult leaf1 = ExecuteCpuid(cpuid, 1);
  const uint32_t logicalPerPackage = LogicalPerPackage(leaf1);
  if ((leaf1.EDX & HyperThreadingBit) == 0 || logicalPerPackage == 0) return counts;
  // The core count is in leaf 0x80000008; without that leaf the initial counts stand.
  if (ExecuteCpuid(cpuid, 0x80000000).EAX < 0x80000008) return counts;
  // The low byte holds the count less one. A byte of 7 gives 8 cores, and 16 logical processors
  // per package then give 2 threads per core, subject to confirmation.
  counts.CoresPerPackage = (ExecuteCpuid(cpuid, 0x80000008).ECX & 0xFF) + 1;
  // Fewer logical processors than cores, as virtual machines may report, is one thread per core.
  counts.ThreadsPerCore = std::max(logicalPerPackage / counts.CoresPerPackage, 1u);
  if (counts.ThreadsPerCore > 1 && !ConfirmHyperThreading(counts, cpuid, processors)) {
    counts.ThreadsPerCore = 1;
  }
  return counts;
}

TCpuCounts CountOtherProcessors(const TCpuidSource& cpuid, const TProcessorSet& processors) {
  TCpuCounts counts = InitialCounts(processors);
  const TCpuidResult leaf0 = ExecuteCpuid(cpuid, 0);
  // Leaf 4 is asked with the sub-leaf that leaf 0 left in ECX; processors answer that sub-leaf,
  // which is out of range, with zeros, so the count stays at one core there.
  if (leaf0.EAX >= 4) counts.CoresPerPackage = (cpuid.Cpuid(4, leaf0.ECX).EAX >> 26) + 1;
  // Leaf 1 may be asked only if leaf 0 reports it; a core count already taken from leaf 4 is kept
  // on every return below.
  if (leaf0.EAX < 1) return counts;
  const TCpuidResult leaf1 = ExecuteCpuid(cpuid, 1);
  if ((leaf1.EDX & HyperThreadingBit) == 0) return counts;
  counts.ThreadsPerCore = LogicalPerPackage(leaf1);
  // A reported 0 would later be a divisor in CountsSuffix.
  if (counts.ThreadsPerCore == 0) {
    counts.ThreadsPerCore = 1;
  } else if (counts.ThreadsPerCore > 1 && !ConfirmHyperThreading(counts, cpuid, processors)) {
    counts.ThreadsPerCore = 1;
  }
  return counts;
}

// Vendor, family and model must all match: Intel's identification with family 6 and model 8 gives
// "Intel Pentium III [Coppermine]". Empty when no row fits, which ProcessorText takes as having no
// name to put in front.
std::string ProcessorName(const std::string& identification, uint32_t family, uint32_t model) {
  for (const TProcessorNameRow& row : ProcessorNames) {
    if (identification == VendorIdentifications[row.Vendor] && family == row.Family &&
        model >= row.FirstModel && model <= row.LastModel) {
      return row.Name;
    }
  }
  return "";
}

std::string ProcessorDescription(const TCpuidSource& cpuid, const TProcessorSet& processors,
                                 TClockSpeed& clock) {
  const TCpuidResult leaf0 = ExecuteCpuid(cpuid, 0);
  const std::string identification = VendorIdentification(leaf0);
  // May start the measurement and so delay the first description; 2400000000 Hz is shown as
  // "2400.0 MHz".
  const double mhz = clock.Hz() / 1000000;
  const std::string text = leaf0.EAX >= 1 ? ProcessorText(cpuid, identification) : "";
  const TCpuCounts counts = identification == AmdIdentification
                                ? CountAmdProcessors(cpuid, processors)
                                : CountOtherProcessors(cpuid, processors);
  return text + FormatText(", %.1f MHz", mhz) + CountsSuffix(counts);
}

std::string OsReleasePrettyName(const std::string& osRelease) {
  static const std::string key = "PRETTY_NAME=";
  std::istringstream lines(osRelease);
  for (std::string line; std::getline(lines, line);) {
    // The key must stand at the very start of the line, so commented-out lines do not match, and
    // the first match wins.
    if (line.compare(0, key.size(), key) == 0) return UnquotedValue(line.substr(key.size()));
  }
  return "";
}

std::string OperatingSystemDescription() {
  utsname system;
  if (uname(&system) != 0) RaiseLastOSError("uname", errno);
  return DistributionName() + " (" + system.sysname + "." + system.release + ") " + system.version;
}

std::string ProcessorFeatureText() {
  struct TFeatureName {
    TProcessorFeature Feature;
    const char* Text;
  };
  static constexpr TFeatureName Extensions[] = {
      {pfMMX, " MMX"}, {pfSSE, " SSE"}, {pfSSE2, " SSE2"}, {pfSSE3, " SSE3"}};
  // Row 0 of the vendor tables serves an unidentified processor, so the index needs no check for
  // that case.
  std::string text = VendorNames[ProcessorInfo.VendorIndex];
  for (const TFeatureName& extension : Extensions) {
    if (ProcessorInfo.FeatureSet.Contains(extension.Feature)) text += extension.Text;
  }
  return text;
}

std::string ProgramVersionText() {
  std::string text;
  // The link /proc/self/exe leads to the running program wherever it was started from. Only the
  // numbers are used, without the build; a program without the note gives "0.0.0".
  const TFileVersion version = ReadFileVersion("/proc/self/exe", false, text);
  return FormatText("%u.%u.%u", version.Major, version.Minor, version.Release);
}

std::string CompilerSettingsText() {
  return std::string("R-") + " Q-" + " O+";
}

#define S32_TEXT(value) #value
// The extra step expands the argument before it is quoted; S32_TEXT alone would yield the macro's
// name instead of its number.
#define S32_NUMBER_TEXT(value) S32_TEXT(value)

std::string CompilerNameText() {
#if defined(__clang__)
  return "Clang " S32_NUMBER_TEXT(__clang_major__) "." S32_NUMBER_TEXT(
      __clang_minor__) "." S32_NUMBER_TEXT(__clang_patchlevel__);
#elif defined(__GNUC__)
  return "GCC " S32_NUMBER_TEXT(__GNUC__) "." S32_NUMBER_TEXT(__GNUC_MINOR__) "." S32_NUMBER_TEXT(
      __GNUC_PATCHLEVEL__);
#else
  return "Unknown compiler";
#endif
}

// A missing note gives zeros and "No version info"; a note of the wrong size gives zeros and an
// empty text, so the two can be told apart.
TFileVersion ReadFileVersion(const std::string& fileName, bool productVersion, std::string& text) {
  TFileVersion version = {};
  text.clear();
  const std::optional<std::string> desc = FindElfNote(fileName, VersionNoteName, VersionNoteType);
  if (!desc) {
    text = "No version info";
    return version;
  }
  if (desc->size() != VersionNoteWords * sizeof(uint32_t)) return version;
  uint32_t words[VersionNoteWords];
  // Copied because the string's bytes need not be aligned for 32-bit access.
  std::memcpy(words, desc->data(), sizeof words);
  const uint32_t mostSignificant = productVersion ? words[2] : words[0];
  const uint32_t leastSignificant = productVersion ? words[3] : words[1];
  version = {mostSignificant >> 16, mostSignificant & 0xFFFF, leastSignificant >> 16,
             leastSignificant & 0xFFFF};
  text = FormatText("%u.%u.%u.%u", version.Major, version.Minor, version.Release, version.Build);
  return version;
}
