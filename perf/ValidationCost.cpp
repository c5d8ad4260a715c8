// strtoint32-validationcost: what validation costs against the bare conversions of its texts.
//
//   strtoint32-validationcost [--full] [--jobs N] NAME...
//
// Validates each entry twice through the front ends' entry point (Faster Validation, or with
// --full the full validation; the extended tests included): once as always, once with every batch
// of texts called in a plain loop, whose calls alone are timed. A batch with a rejection costs
// its throws there, so only the batches of valid texts are timed. Prints per entry the process
// CPU seconds of the validation, the seconds of the bare conversions of the valid batches, the
// share of the texts they hold, and the ratio of the validation's seconds to the bare seconds
// scaled up to all texts at the same cost per text (an upper bound where rejections are cheaper
// than conversions). Run it pinned (taskset -c N) with --jobs 1 to compare on one core.
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "startup/ProgramStartup.h"
#include "registry/FunctionRegistry.h"
#include "validation/CandidateCall.h"
#include "validation/ValidationEngine.h"
#include "validation/ValidationSets.h"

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

// The CPU seconds of one validation, and whether it passed.
std::pair<double, bool> Validated(const TFunctionEntry& entry,
                                  const TValidationSettings& settings) {
  TSilentListener listener;
  const double start = ProcessCpuSeconds();
  const std::vector<TValidationVerdict> verdicts = ValidateEntries({&entry, 1}, settings, listener);
  return {ProcessCpuSeconds() - start, verdicts.size() == 1 && verdicts[0].Passed};
}

int Usage() {
  std::fprintf(stderr, "usage: strtoint32-validationcost [--full] [--jobs N] NAME...\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  TValidationSettings settings;
  settings.FasterValidation = true;
  std::vector<std::string> names;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--full") {
      settings.FasterValidation = false;
    } else if (arg == "--jobs" && i + 1 < argc) {
      settings.Jobs = std::atoi(argv[++i]);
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
    const auto [checked, passed] = Validated(*entry, settings);
    MeasureBareCalls(true);
    TakeBareCallCount();
    Validated(*entry, settings);
    const TBareCallCount count = TakeBareCallCount();
    MeasureBareCalls(false);
    const double bare = static_cast<double>(count.Nanoseconds) / 1e9;
    const double share =
        static_cast<double>(count.Texts) / static_cast<double>(count.Texts + count.OtherTexts);
    std::printf("%-28s %14.3f %14.3f %12.4f %8.3f%s\n", name.c_str(), checked, bare, share,
                checked * share / bare, passed ? "" : "  (failed its validation)");
  }
  return 0;
}
