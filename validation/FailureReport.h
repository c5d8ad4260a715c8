#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "candidates/AnsiString.h"

// The failure report of validation test `testNumber` on a text: calls the current candidate once
// more on the text, then, when ShowErrorDialog is checked, shows "Function failed in Validate<n>
// String: <text>Result: <value>" in a modal box captioned "Error". An exception of that second
// call leaves the report at once, without a dialog.
void ReportValidateFailure(int testNumber, const char* chars, std::size_t length);
void ReportValidateFailure(int testNumber, const AnsiString& text);

// The 8-bit message as UTF-8 text for display: every NUL shown as U+2400, so that a display that
// stops at NUL still shows all of it, and bytes from 128 up as their Latin-1 characters.
std::string MessageWithVisibleNuls(std::string_view message);
