#pragma once

#include <atomic>
#include <span>
#include <vector>

#include "registry/FunctionRegistry.h"
#include "validation/ValidationEngine.h"

// ValidateEntries run in child processes that the calling process supervises, so that a
// candidate that calls exit, aborts, kills its process, blocks signals, replaces the fault
// handlers, corrupts its memory or never returns fails alone and the run goes on. A front end
// chooses the mode by calling one of these or ValidateEntries: same arguments, same listener
// calls, from the calling thread.
//
// Each child is forked from the calling process (it has the same registry, data sets and random
// generator state) and validates its entries one after another, each through ValidateEntries
// with the same settings; it announces each entry before it begins it and hands every listener
// call to the parent, which makes it in order: failure reports (the child waits until the
// listener returns), progress (with the entry's index and the run's fraction), the verdict; with
// each verdict the parent takes over the child's random generator state. A verdict counts once
// the child has gone on to its next entry or ended normally. For an entry that ends normally,
// verdicts, reports, details and RandomState are those of ValidateEntries.
//
// An entry whose process dies gets "Failed", FailingTest 0 (which test was running is not known)
// and a Detail saying how: "the validation process exited with code 0", "... was killed by
// SIGSEGV", "... aborted"; it draws nothing from the random generator. With a call timeout set,
// a process that shows no advance (a report, a verdict, progress that moved) for the timeout plus
// kSilenceMarginSeconds is killed: "the validation process did not answer within 12 s". The run
// then goes on with the next entry, in a new child.
//
// When `stop` becomes true the running process is killed and its entry gets no verdict; a
// priority that cannot be set raises the error of RaiseThreadPriorityFailed before any process
// starts. An exception of the listener kills the running process and leaves this function.

// One child for each entry.
std::vector<TValidationVerdict> ValidateEntriesIsolated(std::span<const TFunctionEntry> entries,
                                                        const TValidationSettings& settings,
                                                        TValidationListener& listener,
                                                        const std::atomic<bool>* stop = nullptr);

// One child for the whole run, and a new one for the rest of the run after each that died.
std::vector<TValidationVerdict> ValidateEntriesSupervised(std::span<const TFunctionEntry> entries,
                                                          const TValidationSettings& settings,
                                                          TValidationListener& listener,
                                                          const std::atomic<bool>* stop = nullptr);
