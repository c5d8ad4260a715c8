#pragma once

#include <atomic>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "registry/FunctionRegistry.h"
#include "validation/CandidateCall.h"
#include "validation/ThreadPriority.h"

// What the front ends (the window's commands, the command line) ask of validation: entries in,
// one verdict per entry out, with the failure reports, the progress and a way to stop. The engine
// decides how the work is spread over threads; the verdicts, the reports and the state of the
// program's random generator afterwards are those of validating the entries one after another.

struct TValidationSettings {
  // Leaves out the six 2^32 enumerations (tests 31 to 36).
  bool FasterValidation = false;
  // Failure reports show their message (the "Error" box); without it they still call the
  // candidate once more, silently.
  bool ShowErrorDialog = false;
  // Runs the extended tests, numbered from 44, after the 43.
  bool ExtendedValidation = true;
  // Worker threads; 0 for one per processor the process may use; 1 is the sequential run.
  int Jobs = 0;
  // Where every worker thread is put before it validates anything; none leaves them as they are.
  std::optional<TThreadPriority> WorkerPriority;
  TCallSettings Calls;
};

// One entry's verdict.
struct TValidationVerdict {
  bool Passed = false;
  // The test whose failure ended the validation; 0 when it passed.
  int FailingTest = 0;
  // Why, when more is known than the test: the class and message of an exception that left the
  // driver ("EIntOverflow: ..."), or what a broken call did ("r14 not preserved", "did not return
  // within 10 s"). Empty for an ordinary failed check.
  std::string Detail;
};

// Where the run stands; handed to the listener a few times a second.
struct TValidationProgress {
  std::size_t Entry = 0;       // index of the entry now reported on, into the run's entries
  std::size_t EntryCount = 0;  // entries in the run
  int Test = 0;                // its test now running (0 before the first)
  double TestFraction = 0;     // 0 to 1: how much of that test is done
  double RunFraction = 0;      // 0 to 1: how much of the whole run is done, by its cost
  double SecondsLeft = -1;     // an estimate; negative while unknown
};

// The front end's side of a run. The engine calls it only on the thread that called
// ValidateEntries, one call at a time.
class TValidationListener {
 public:
  virtual ~TValidationListener() = default;
  // A failure report's message box ("Error", "Function failed in Validate<n> String: ..."). Modal:
  // the run waits until it returns. The message is 8-bit text that may hold NULs.
  virtual void ShowFailureReport(const std::string& caption, const std::string& message) = 0;
  // The verdict of entries[index], in the order of the entries.
  virtual void EntryValidated(std::size_t, const TValidationVerdict&) {}
  virtual void Progress(const TValidationProgress&) {}
};

// The processors this process may run on (its affinity mask); at least 1.
int AvailableProcessors();
// The threads a run with these settings validates on: Jobs, or AvailableProcessors() for 0.
int ValidationThreads(const TValidationSettings& settings);

// Validates `entries`, returning one verdict per entry in their order. When `stop` becomes true
// the run ends at the next safe point: the verdicts returned (and told to the listener) are those
// of the entries finished before it; the unfinished entry gets none. Thread priority that cannot
// be set raises the error of RaiseThreadPriorityFailed before anything is validated.
std::vector<TValidationVerdict> ValidateEntries(std::span<const TFunctionEntry> entries,
                                                const TValidationSettings& settings,
                                                TValidationListener& listener,
                                                const std::atomic<bool>* stop = nullptr);
