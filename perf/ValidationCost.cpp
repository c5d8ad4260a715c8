// strtoint32-validationcost: what validation costs against the bare conversions of its texts.
//
//   strtoint32-validationcost [--full] [--jobs N] [--test N]... [--repeats N] [--checked-only]
//                             NAME...
//
// Validates each entry through the front ends' entry point (Faster Validation, or with --full the
// full validation; the extended tests included), or with --test only the numbered tests given,
// through the engine: once as always, once with every batch of texts called in the bare loop
// (CallCandidateBare: the same texts in the same order, nothing checked), whose calls alone are
// timed; --repeats times each, alternately, the fastest of each way kept. A batch with a rejection
// throws there, so only the batches of valid texts are timed. Prints per entry the process CPU
// seconds of the validation, the seconds of the bare conversions of the valid batches, the share
// of the texts they hold, and the ratio of the validation's seconds to the bare seconds scaled up
// to all texts at the same cost per text (an upper bound where rejections are cheaper than
// conversions). --checked-only leaves the bare runs out (their throws take long where many texts
// are rejected) and prints only the validation's seconds. Run it pinned (taskset -c N) with
// --jobs 1 to compare on one core.
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "registry/FunctionRegistry.h"
#include "startup/ProgramStartup.h"
#include "validation/CandidateCall.h"
#include "validation/ValidationEngine.h"
#include "validation/ValidationRun.h"
#include "validation/ValidationSets.h"
#include "validation/ValidationTests.h"

namespace {

class TSilentListener : public TValidationListener {
 public:
  void ShowFailureReport(const std::string&, const std::string&) override {}
};

double ProcessCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

const TFunctionEntry* FindEntry(const std::string& name) {
  for (const TFunctionEntry& entry : RegisteredFunctions) {
    if (entry.Name == name) return &entry;
  }
  return nullptr;
}

struct TCostSettings {
  TValidationSettings Validation;
  std::vector<int> Tests;  // empty: the whole validation
  int Repeats = 1;
  bool CheckedOnly = false;
};

// Whether the entry passed: the whole validation, or the tests given.
bool Passes(const TFunctionEntry& entry, const TCostSettings& settings) {
  if (settings.Tests.empty()) {
    TSilentListener listener;
    const std::vector<TValidationVerdict> verdicts =
        ValidateEntries({&entry, 1}, settings.Validation, listener);
    return verdicts.size() == 1 && verdicts[0].Passed;
  }
  TRunRequest request;
  request.Entries = {&entry, 1};
  for (const int number : settings.Tests) request.Tests.push_back(&NumberedTest(number));
  request.Threads = ValidationThreads(settings.Validation);
  request.Calls = settings.Validation.Calls;
  const std::vector<TEntryResult> results = RunValidation(request);
  return results.size() == 1 && results[0].Verdict.Passed;
}

// The CPU seconds of one validation, and whether it passed.
std::pair<double, bool> Validated(const TFunctionEntry& entry, const TCostSettings& settings) {
  const double start = ProcessCpuSeconds();
  const bool passed = Passes(entry, settings);
  return {ProcessCpuSeconds() - start, passed};
}

int Usage() {
  std::fprintf(stderr,
               "usage: strtoint32-validationcost [--full] [--jobs N] [--test N]... [--repeats N] "
               "[--checked-only] NAME...\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  TCostSettings settings;
  settings.Validation.FasterValidation = true;
  std::vector<std::string> names;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--full") {
      settings.Validation.FasterValidation = false;
    } else if (arg == "--jobs" && i + 1 < argc) {
      settings.Validation.Jobs = std::atoi(argv[++i]);
    } else if (arg == "--test" && i + 1 < argc) {
      const int number = std::atoi(argv[++i]);
      if (number < 1 || number > 43) return Usage();
      settings.Tests.push_back(number);
    } else if (arg == "--checked-only") {
      settings.CheckedOnly = true;
    } else if (arg == "--repeats" && i + 1 < argc) {
      settings.Repeats = std::max(1, std::atoi(argv[++i]));
    } else if (arg.starts_with("-")) {
      return Usage();
    } else {
      names.push_back(arg);
    }
  }
  if (names.empty()) return Usage();
  InitialiseModules();
  BuildDataSets();
  std::printf("%-28s %14s %14s %12s %8s\n", "entry", "validation_s", "bare_calls_s", "bare_share",
              "ratio");
  for (const std::string& name : names) {
    const TFunctionEntry* entry = FindEntry(name);
    if (entry == nullptr) {
      std::fprintf(stderr, "strtoint32-validationcost: %s is not registered\n", name.c_str());
      return 2;
    }
    double checked = std::numeric_limits<double>::max();
    double bare = std::numeric_limits<double>::max();
    double share = 0;
    bool passed = true;
    for (int repeat = 0; repeat < settings.Repeats; ++repeat) {
      const auto [seconds, passedNow] = Validated(*entry, settings);
      checked = std::min(checked, seconds);
      passed = passed && passedNow;
      if (settings.CheckedOnly) continue;
      MeasureBareCalls(true);
      TakeBareCallCount();
      Validated(*entry, settings);
      const TBareCallCount count = TakeBareCallCount();
      MeasureBareCalls(false);
      bare = std::min(bare, static_cast<double>(count.Nanoseconds) / 1e9);
      share =
          static_cast<double>(count.Texts) / static_cast<double>(count.Texts + count.OtherTexts);
    }
    const char* const verdict = passed ? "" : "  (failed its validation)";
    if (settings.CheckedOnly) {
      std::printf("%-28s %14.3f %14s %12s %8s%s\n", name.c_str(), checked, "-", "-", "-", verdict);
    } else {
      std::printf("%-28s %14.3f %14.3f %12.4f %8.3f%s\n", name.c_str(), checked, bare, share,
                  checked * share / bare, verdict);
    }
    std::fflush(stdout);
  }
  return 0;
}
