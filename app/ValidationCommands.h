#pragma once

#include <string>

class TMainFormController;

// Validates the current candidate at the lowest thread priority and adds its line. Every failure,
// that of the priority change included, becomes a "Failed" line.
void ValidateButtonClick(TMainFormController& form);

// Validates every entry in turn at the idle thread priority (with Faster Validation only the
// entries whose names end in "a"), then appends the report to the validation run log. A refused
// priority change ends it at once with the error, still showing "Running".
void ValidateAllButtonClick(TMainFormController& form);
