#pragma once

#include "app/MainFormController.h"

// The bodies of the two validation commands, for TMainFormController::StartCommand. Both hand
// their entries to the validation engine, whose worker threads run at the command's priority,
// and add one line per validated entry as its verdict arrives. The window's options choose the
// extended tests, the worker count and the call timeout; Isolated Validation puts each entry of
// Validate All in a child process of its own.

// Validates the current candidate at the lowest thread priority and adds its line. Every failure,
// that of the priority change included, becomes a "Failed" line.
TCommandBody ValidateCommand(TMainFormController& form);

// Validates every entry (with Faster Validation only those whose names end in "a") at the idle
// thread priority, then selects the last entry and appends the report to the validation run log.
// A refused priority change ends it at once with the error, still showing "Running". A stopped
// run keeps the lines of the entries finished before it, the selection as it was, and no log.
TCommandBody ValidateAllCommand(TMainFormController& form);
