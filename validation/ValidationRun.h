#pragma once

#include <atomic>
#include <cstddef>
#include <exception>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "registry/FunctionRegistry.h"
#include "validation/FailureReport.h"
#include "validation/ThreadPriority.h"
#include "validation/ValidationEngine.h"

class TEngineTest;

// One run of the engine: the same tests for every entry, with everything that the run talks to
// passed in. Tests and chunks of all entries go into one queue over the threads; their outcomes
// are committed in the sequential order, on the calling thread, which also makes every call of
// the callbacks below.
struct TRunRequest {
  std::span<const TFunctionEntry> Entries;
  // Each entry's tests in the driver's order; each runs only while all before it passed.
  std::vector<const TEngineTest*> Tests;
  // Threads that validate, the calling thread included; at least 1 (1 is the sequential run).
  int Threads = 1;
  std::optional<TThreadPriority> WorkerPriority;
  TCallSettings Calls;
  bool ShowErrorDialog = false;
  TMessageBox MessageBox;
  std::function<void(std::size_t entry, int test)> OnTestStart;
  std::function<void(std::size_t entry, const TValidationVerdict&)> OnEntryValidated;
  std::function<void(const TValidationProgress&)> OnProgress;
  const std::atomic<bool>* Stop = nullptr;
};

// One entry's outcome.
struct TEntryResult {
  TValidationVerdict Verdict;
  // The exception that left a test and the driver, if any.
  std::exception_ptr Exception;
  // True when a call broke, faulted or hung; Verdict.Detail holds the reason.
  bool Faulted = false;
};

// Validates the entries and returns the results of those finished before a stop. Draws from and
// advances RandomState as the sequential run would. Raises the priority error before anything is
// validated when a thread's priority cannot be set.
std::vector<TEntryResult> RunValidation(const TRunRequest& request);
