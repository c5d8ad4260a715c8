// strtoint32-figureprobe: what moves a learned figure. Small controlled experiments on the timing
// loop of the engine (TimePasses) over one benchmark set, pinned to one processor.
//
//   strtoint32-figureprobe [options] NAME...          visits: each a standard sub-benchmark
//   strtoint32-figureprobe --series P [options] NAME...   the pass time over P passes
//   strtoint32-figureprobe --steps P [options] NAME...    sudden losses of the learned state
//   strtoint32-figureprobe --relocate SIZE:n|f:OFFSET [options] NAME...   a moved copy of the code
//
// Visits: every entry in turn, --visits times, one standard sub-benchmark each (the best of 7
// runs) after --warm passes, printed with the code's and the stack frame's address.
// --series: the fastest slice of every block of 250 passes; '*' marks a block in which the
// thread was switched out. --steps: slices of 4 passes, each followed by a fixed arithmetic loop
// whose time shows the core's own speed; counts the steps where the entry's slice time rises by
// more than 20 % at once, and says how the arithmetic loop and the slices' gaps looked there.
// --relocate: the first SIZE bytes of each entry's code copied into fresh pages, near the program
// (n, 64 MB past its code) or far from it (f), OFFSET bytes into a page, then visits of the entry
// and its copy alternating (--copy-first: the copy first; --copy-only: the copy alone;
// --original-after-copy P: the entry alone, after P passes of the copy). The copy runs only code
// that reaches nothing outside itself on the path taken (GAV Pas 24 in the normal build: its one
// call is on the rejection path); relative calls or data references elsewhere, as the sanitizer
// builds add to every function, break it.
//
// --set K (3), --layout heap|guarded|packed:OFFSET|packed-huge:OFFSET|packed-populate:OFFSET (the
// engine's guarded copies; or one contiguous copy of the texts, 16-byte aligned, OFFSET bytes into
// fresh pages, in a 2 MB transparent huge page, or mapped with MAP_POPULATE), --stack S (the
// timing loop's frame S bytes lower), --scrub NAME:PASSES (that entry over the set before every
// visit), --predictor-scrub (ScrubBranchPredictor before every visit, as the engine does).
// Candidate libraries named in STRTOINT32_CANDIDATES are loaded, as on the command line.
#include <alloca.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "benchmark/BenchmarkCheck.h"
#include "benchmark/PredictorScrub.h"
#include "benchmark/SubBench.h"
#include "registry/FunctionRegistry.h"
#include "startup/CandidateLibraries.h"
#include "startup/ProgramStartup.h"
#include "validation/ValidationSets.h"

namespace {

constexpr std::size_t kPage = 4096;
constexpr std::size_t kHugePage = 2 * 1024 * 1024;

struct TProbeOptions {
  int Set = 3;
  int Visits = 5;
  int Warm = 0;
  std::string Layout = "guarded";
  std::size_t Stack = 0;
  std::string ScrubName;
  int ScrubPasses = 0;
  bool PredictorScrub = false;
  int Series = 0;
  int Steps = 0;
  std::string Relocate;
  bool CopyFirst = false;
  bool CopyOnly = false;
  int OriginalAfterCopy = 0;
  std::vector<std::string> Names;
};

// A fixed amount of work with one predictable branch: its time shows the core's speed alone.
[[gnu::noinline]] int64_t TimeArithmetic(uint64_t& state) {
  const int64_t t0 = ReadPerformanceCounter();
  uint64_t x = state;
  for (int i = 0; i < 20000; ++i) {
    x = x * 6364136223846793005ULL + 1442695040888963407ULL;
    asm volatile("" : "+r"(x));
  }
  const int64_t t1 = ReadPerformanceCounter();
  state = x;
  return t1 - t0;
}

std::size_t Padded(const TTextRef& text) {
  return (text.Length + 16) / 16 * 16;
}

// One contiguous copy of the texts, each 16-byte aligned, `offset` bytes into fresh pages.
class TPackedTexts {
 public:
  TPackedTexts(std::span<const TTextRef> texts, std::size_t offset, bool huge, bool populate) {
    std::size_t size = offset;
    for (const TTextRef& text : texts) size += Padded(text);
    size_ = (size + kHugePage - 1) / kHugePage * kHugePage + kHugePage;
    const int flags = MAP_PRIVATE | MAP_ANONYMOUS | (populate ? MAP_POPULATE : 0);
    void* map = mmap(nullptr, size_, PROT_READ | PROT_WRITE, flags, -1, 0);
    if (map == MAP_FAILED) throw std::runtime_error("mmap failed");
    map_ = static_cast<char*>(map);
    char* base = map_;
    if (huge) {
      base = reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(map_) + kHugePage - 1) /
                                     kHugePage * kHugePage);
      madvise(base, size_ - static_cast<std::size_t>(base - map_), MADV_HUGEPAGE);
    }
    char* out = base + offset;
    for (const TTextRef& text : texts) {
      std::memcpy(out, text.Chars, text.Length + 1);
      refs_.push_back({out, text.Length});
      out += Padded(text);
    }
  }
  ~TPackedTexts() { munmap(map_, size_); }
  TPackedTexts(const TPackedTexts&) = delete;
  TPackedTexts& operator=(const TPackedTexts&) = delete;
  std::span<const TTextRef> Texts() const { return refs_; }

 private:
  char* map_ = nullptr;
  std::size_t size_ = 0;
  std::vector<TTextRef> refs_;
};

struct TProbe {
  const TProbeOptions& Options;
  int SubBench;
  std::span<const TTextRef> Texts;
  const TFunctionEntry* Scrub;

  const TSubBenchmark& Sub() const { return SubBenchmarks[static_cast<std::size_t>(SubBench)]; }

  void Prepare() const {
    int32_t last = 0;
    if (Scrub != nullptr) TimePasses(Scrub->Func, Texts, Options.ScrubPasses, last);
  }

  // One standard sub-benchmark after the warm-up passes, the stack moved by Options.Stack.
  [[gnu::noinline]] double Visit(TStrToInt32Function func, uintptr_t& frame) const {
    if (Options.PredictorScrub) ScrubBranchPredictor();
    volatile char* pad = static_cast<char*>(alloca(Options.Stack + 1));
    pad[0] = 0;
    int32_t last = 0;
    if (Options.Warm > 0) TimePasses(func, Texts, Options.Warm, last);
    std::array<int64_t, RunCount> ticks{};
    RunSubBenchmark(SubBench, func, Texts, ticks);
    frame = reinterpret_cast<uintptr_t>(&last);
    return ScaledSeconds(*std::min_element(ticks.begin(), ticks.end()), Sub().Scale);
  }

  double Unit(int64_t ticks, int passes) const {
    return ScaledSeconds(ticks, Sub().Scale * Sub().Repetitions / passes);
  }
};

void PrintVisits(const TProbe& probe, const std::vector<const TFunctionEntry*>& entries) {
  for (int visit = 0; visit < probe.Options.Visits; ++visit) {
    for (const TFunctionEntry* entry : entries) {
      probe.Prepare();
      uintptr_t frame = 0;
      const double figure = probe.Visit(entry->Func, frame);
      std::printf("visit %d %-26s %7.2f  code %#lx frame %#lx\n", visit, entry->Name.c_str(),
                  figure, reinterpret_cast<unsigned long>(entry->Func),
                  static_cast<unsigned long>(frame));
      std::fflush(stdout);
    }
  }
}

long ThreadSwitches() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return usage.ru_nivcsw + usage.ru_nvcsw;
}

void PrintSeries(const TProbe& probe, const std::vector<const TFunctionEntry*>& entries) {
  constexpr int kBlock = 250;
  constexpr int kSlice = 25;
  for (const TFunctionEntry* entry : entries) {
    probe.Prepare();
    int32_t last = 0;
    long switches = ThreadSwitches();
    std::printf("series %s", entry->Name.c_str());
    for (int done = 0; done < probe.Options.Series; done += kBlock) {
      int64_t best = INT64_MAX;
      for (int slice = 0; slice < kBlock; slice += kSlice) {
        best = std::min(best, TimePasses(entry->Func, probe.Texts, kSlice, last));
      }
      const long now = ThreadSwitches();
      std::printf(" %.1f%s", probe.Unit(best, kSlice), now != switches ? "*" : "");
      switches = now;
    }
    std::printf("\n");
    std::fflush(stdout);
  }
}

int64_t Median(const std::vector<int64_t>& values, std::size_t from, std::size_t to) {
  std::vector<int64_t> part(values.begin() + static_cast<long>(from),
                            values.begin() + static_cast<long>(to));
  std::nth_element(part.begin(), part.begin() + static_cast<long>(part.size() / 2), part.end());
  return part[part.size() / 2];
}

void PrintSteps(const TProbe& probe, const std::vector<const TFunctionEntry*>& entries) {
  constexpr int kSlice = 4;
  constexpr std::size_t kWindow = 10;
  constexpr int64_t kGap = 20000;  // ns beyond both neighbouring levels: an interruption
  for (const TFunctionEntry* entry : entries) {
    probe.Prepare();
    const std::size_t count = static_cast<std::size_t>(probe.Options.Steps / kSlice);
    std::vector<int64_t> slices(count);
    std::vector<int64_t> control(count);
    uint64_t state = 1;
    int32_t last = 0;
    for (std::size_t i = 0; i < count; ++i) {
      slices[i] = TimePasses(entry->Func, probe.Texts, kSlice, last);
      control[i] = TimeArithmetic(state);
    }
    const int64_t controlMedian = Median(control, 0, count);
    int steps = 0;
    int withGap = 0;
    int withSlowCore = 0;
    for (std::size_t i = kWindow; i + kWindow + 1 < count;) {
      const int64_t before = Median(slices, i - kWindow, i);
      const int64_t after = Median(slices, i + 1, i + 1 + kWindow);
      if (after * 10 <= before * 12 || slices[i] * 10 <= before * 11) {
        ++i;
        continue;
      }
      ++steps;
      bool gap = false;
      bool slowCore = false;
      for (std::size_t j = i - 2; j <= i + 2; ++j) {
        gap |= slices[j] - std::max(before, after) > kGap;
        slowCore |= control[j] * 100 > controlMedian * 105;
      }
      withGap += gap;
      withSlowCore += slowCore;
      i += kWindow;
    }
    std::printf(
        "%s: %zu slices of %d passes, median %.1f (figure's unit); %d steps up by more than 20 %%, "
        "%d with an interruption of 20 us or more within 2 slices, %d with the arithmetic loop "
        "5 %% slower within 2 slices (its median %.1f us)\n",
        entry->Name.c_str(), count, kSlice, probe.Unit(Median(slices, 0, count), kSlice), steps,
        withGap, withSlowCore, static_cast<double>(controlMedian) / 1000);
    std::fflush(stdout);
  }
}

void PrintRelocated(const TProbe& probe, const std::vector<const TFunctionEntry*>& entries) {
  const TProbeOptions& o = probe.Options;
  const std::size_t size = std::strtoul(o.Relocate.c_str(), nullptr, 10);
  const char where = o.Relocate[o.Relocate.find(':') + 1];
  const std::size_t offset =
      std::strtoul(o.Relocate.c_str() + o.Relocate.rfind(':') + 1, nullptr, 10) % kPage;
  for (const TFunctionEntry* entry : entries) {
    const uintptr_t code = reinterpret_cast<uintptr_t>(entry->Func);
    void* hint = where == 'n'
                     ? reinterpret_cast<void*>((code & ~uintptr_t{0xFFFFF}) + (uintptr_t{64} << 20))
                     : nullptr;
    const std::size_t length = 2 * kPage + size;
    void* map = mmap(hint, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (map == MAP_FAILED) throw std::runtime_error("mmap failed");
    char* page = static_cast<char*>(map);
    std::memcpy(page + offset, reinterpret_cast<const void*>(code), size);
    mprotect(page, length, PROT_READ | PROT_EXEC);
    const auto moved = reinterpret_cast<TStrToInt32Function>(page + offset);
    for (int visit = 0; visit < o.Visits; ++visit) {
      probe.Prepare();
      uintptr_t frame = 0;
      if (o.OriginalAfterCopy > 0) {
        int32_t last = 0;
        TimePasses(moved, probe.Texts, o.OriginalAfterCopy, last);
        std::printf("%s at %#lx after %d passes of the copy: %.2f\n", entry->Name.c_str(),
                    static_cast<unsigned long>(code), o.OriginalAfterCopy,
                    probe.Visit(entry->Func, frame));
        continue;
      }
      double copy = o.CopyFirst || o.CopyOnly ? probe.Visit(moved, frame) : 0;
      const double original = o.CopyOnly ? 0 : probe.Visit(entry->Func, frame);
      if (!o.CopyFirst && !o.CopyOnly) copy = probe.Visit(moved, frame);
      std::printf("%s at %#lx: %.2f   copy at %#lx: %.2f\n", entry->Name.c_str(),
                  static_cast<unsigned long>(code), original,
                  reinterpret_cast<unsigned long>(moved), copy);
      std::fflush(stdout);
    }
    munmap(map, length);
  }
}

bool Parse(int argc, char** argv, TProbeOptions& o) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const auto value = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
    const auto number = [&] { return std::atoi(value().c_str()); };
    if (arg == "--set") {
      o.Set = number();
    } else if (arg == "--visits") {
      o.Visits = number();
    } else if (arg == "--warm") {
      o.Warm = number();
    } else if (arg == "--layout") {
      o.Layout = value();
    } else if (arg == "--stack") {
      o.Stack = static_cast<std::size_t>(number());
    } else if (arg == "--scrub") {
      const std::string v = value();
      const auto colon = v.find(':');
      if (colon == std::string::npos) return false;
      o.ScrubName = v.substr(0, colon);
      o.ScrubPasses = std::atoi(v.c_str() + colon + 1);
    } else if (arg == "--predictor-scrub") {
      o.PredictorScrub = true;
    } else if (arg == "--series") {
      o.Series = number();
    } else if (arg == "--steps") {
      o.Steps = number();
    } else if (arg == "--relocate") {
      o.Relocate = value();
      if (o.Relocate.find(':') == std::string::npos) return false;
    } else if (arg == "--copy-first") {
      o.CopyFirst = true;
    } else if (arg == "--copy-only") {
      o.CopyOnly = true;
    } else if (arg == "--original-after-copy") {
      o.OriginalAfterCopy = number();
    } else if (arg.starts_with("--")) {
      return false;
    } else {
      o.Names.push_back(arg);
    }
  }
  return !o.Names.empty() && o.Set >= 1 && o.Set <= SubBenchmarkCount;
}

}  // namespace

int main(int argc, char** argv) {
  TProbeOptions o;
  if (!Parse(argc, argv, o)) {
    std::fprintf(stderr, "usage: strtoint32-figureprobe [options] NAME... (see the source)\n");
    return 2;
  }
  InitialiseModules();
  LoadCandidateLibraries(CandidateLibrariesFromEnvironment());
  BuildDataSets();
  ReadTimerFrequency();
  std::vector<const TFunctionEntry*> entries;
  for (const std::string& name : o.Names) {
    const TFunctionEntry* entry = FindFunction(name);
    if (entry == nullptr) {
      std::fprintf(stderr, "strtoint32-figureprobe: no entry %s\n", name.c_str());
      return 2;
    }
    entries.push_back(entry);
  }
  const int k = o.Set - 1;
  const std::vector<TTextRef> heap = TextsOf(*SubBenchmarks[static_cast<std::size_t>(k)].Strings);
  const TBenchmarkCheck check;
  std::unique_ptr<TPackedTexts> packed;
  std::span<const TTextRef> texts = heap;
  if (o.Layout == "guarded") {
    texts = check.Texts(k);
  } else if (o.Layout.starts_with("packed")) {
    const auto colon = o.Layout.find(':');
    const std::size_t offset =
        colon == std::string::npos ? 0 : std::strtoul(o.Layout.c_str() + colon + 1, nullptr, 10);
    packed = std::make_unique<TPackedTexts>(heap, offset % kPage,
                                            o.Layout.find("huge") != std::string::npos,
                                            o.Layout.find("populate") != std::string::npos);
    texts = packed->Texts();
  } else if (o.Layout != "heap") {
    std::fprintf(stderr, "strtoint32-figureprobe: unknown layout %s\n", o.Layout.c_str());
    return 2;
  }
  const TFunctionEntry* scrub = o.ScrubName.empty() ? nullptr : FindFunction(o.ScrubName);
  std::printf("set %d, layout %s: first text at %#lx, references at %#lx\n", o.Set,
              o.Layout.c_str(), reinterpret_cast<unsigned long>(texts[0].Chars),
              reinterpret_cast<unsigned long>(texts.data()));
  const TProbe probe{o, k, texts, scrub};
  if (o.Series > 0) {
    PrintSeries(probe, entries);
  } else if (o.Steps > 0) {
    PrintSteps(probe, entries);
  } else if (!o.Relocate.empty()) {
    PrintRelocated(probe, entries);
  } else {
    PrintVisits(probe, entries);
  }
  return 0;
}
