#pragma once

#include <cstddef>
#include <exception>
#include <functional>
#include <string>
#include <string_view>

#include "candidates/AnsiString.h"
#include "validation/CandidateCall.h"

// The modal message box of a failure report: caption, then message (8-bit text, NULs allowed).
using TMessageBox = std::function<void(const std::string& caption, const std::string& message)>;

// What a failure report needs: the candidate it calls once more and the form's two pieces.
struct TFailureReporter {
  TStrToInt32Function Candidate = nullptr;
  TCallSettings Calls;
  bool ShowErrorDialog = false;
  TMessageBox MessageBox;
};

// How the second call of a failure report ended. Completed: it returned a value, and the dialog,
// when on, showed it. Raised: the exception travels on from the report, without a dialog (a
// rejection as the EConvertError it stands for). Broken, Faulted, TimedOut: the call failed as
// Reason says, and the dialog, when on, said so.
struct TReportOutcome {
  TBatchEnd End = TBatchEnd::Completed;
  std::exception_ptr Exception;
  std::string Reason;
};

// What the failing call itself gave: a value, the rejection of the whole text, or, when Exception
// is set, another exception (a rejection that quotes another text among them).
struct TFailingResult {
  TCallResult Result;
  std::exception_ptr Exception;
};

// The failure report of validation test `testNumber` on `text`: calls the candidate once more on
// the text, then, when ShowErrorDialog is on, shows "Function failed in Validate<n> String:
// <text>Result: <value>" in the box captioned "Error". With `failing`, the result shown is the
// failing call's own; when the second call gives something else, the message says both
// ("Result: 1275678990 (called again: 1234567890)"), and shows even when the second call raised.
// How the report ends (TReportOutcome) is decided by the second call, as without `failing`. A
// `reason` goes at the end of the message in brackets ("... (keeps state between calls)").
TReportOutcome ReportFailure(const TFailureReporter& reporter, int testNumber, TTextRef text,
                             const TFailingResult* failing = nullptr,
                             const std::string& reason = {});

// The report of a call that broke, faulted or hung on `text`: no second call; when ShowErrorDialog
// is on, "Function failed in Validate<n> String: <text> (<reason>)".
void ReportFault(const TFailureReporter& reporter, int testNumber, TTextRef text,
                 const std::string& reason);

// The failure report as the front ends' globals see it: the current candidate, StrToInt32Function,
// and EngineForm's check box and message box. An exception of the second call leaves the report;
// a call that broke or faulted raises EExternal with its reason.
void ReportValidateFailure(int testNumber, const char* chars, std::size_t length);
void ReportValidateFailure(int testNumber, const AnsiString& text);

// What the globals' view raises for a candidate call that broke, faulted or hung.
[[noreturn]] void RaiseCandidateFault(const std::string& reason);

// The 8-bit message as UTF-8 text for display: every NUL shown as U+2400, so that a display that
// stops at NUL still shows all of it, and bytes from 128 up as their Latin-1 characters.
std::string MessageWithVisibleNuls(std::string_view message);
