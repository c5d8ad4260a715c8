/*
 * Translates a front end's settings and listener into one TRunRequest, runs it on the calling
 * thread, and keeps just the verdict of each entry's result.
 */
#include "validation/ValidationEngine.h"

#include <sched.h>

#include <algorithm>
#include <thread>

#include "validation/ValidationRun.h"
#include "validation/ValidationTests.h"

int AvailableProcessors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  // Reached when the affinity mask can't be read; hardware_concurrency() may return 0 for unknown,
  // hence the floor of 1.
  return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

int ValidationThreads(const TValidationSettings& settings) {
  // A negative Jobs counts as 0 here.
  return settings.Jobs > 0 ? settings.Jobs : AvailableProcessors();
}

std::vector<TValidationVerdict> ValidateEntries(std::span<const TFunctionEntry> entries,
                                                const TValidationSettings& settings,
                                                TValidationListener& listener,
                                                const std::atomic<bool>* stop) {
  TRunRequest request;
  request.Entries = entries;
  request.Tests = ValidationRunTests(settings.FasterValidation, settings.ExtendedValidation);
  // The calling thread is included: 4 here means three extra workers, and 1 starts none.
  request.Threads = ValidationThreads(settings);
  request.WorkerPriority = settings.WorkerPriority;
  request.Calls = settings.Calls;
  request.ShowErrorDialog = settings.ShowErrorDialog;
  // Capturing the listener by reference is enough, since the request does not outlive this call.
  request.MessageBox = [&listener](const std::string& caption, const std::string& message) {
    listener.ShowFailureReport(caption, message);
  };
  request.OnEntryValidated = [&listener](std::size_t entry, const TValidationVerdict& verdict) {
    listener.EntryValidated(entry, verdict);
  };
  request.OnProgress = [&listener](const TValidationProgress& progress) {
    listener.Progress(progress);
  };
  request.Stop = stop;
  std::vector<TValidationVerdict> verdicts;
  // After a stop there are fewer results than entries; a result's exception object is dropped,
  // leaving its text in Detail.
  for (TEntryResult& result : RunValidation(request)) verdicts.push_back(std::move(result.Verdict));
  return verdicts;
}
