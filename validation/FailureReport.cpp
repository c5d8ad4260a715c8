/*
 * Calls the candidate a second time on a failing text and turns the results into one message and
 * one outcome. ReportFailure does this with a reporter it is given; the ReportValidateFailure
 * overloads build that reporter from EngineForm and turn the outcome back into an exception. The
 * second call alone decides how the report ends, while the first call's result only affects what
 * the message says and whether it appears.
 */
#include "validation/FailureReport.h"

#include "registry/EngineForm.h"
#include "registry/FunctionRegistry.h"
#include "validation/FaultGuard.h"

namespace {

constexpr const char* kCaption = "Error";

std::string MessageHead(int testNumber, TTextRef text) {
  std::string message = "Function failed in Validate" + std::to_string(testNumber) + " String: ";
  // Appended by length, so NULs inside the text stay in the message; null Chars add nothing.
  if (text.Chars != nullptr) message.append(text.Chars, text.Length);
  return message;
}

std::string FailureMessage(int testNumber, TTextRef text, const std::string& result) {
  return MessageHead(testNumber, text) + "Result: " + result;
}

// A call's result as the report shows it: the value in decimal, or what it raised.
std::string ResultText(const TFailingResult& call) {
  // A set Exception takes precedence over Result. Rethrowing it is how its type is found.
  if (call.Exception) {
    try {
      std::rethrow_exception(call.Exception);
    } catch (const Exception& e) {
      return std::string("raised ") + e.ClassName();
    } catch (...) {
      return "raised an exception";
    }
  }
  return call.Result.Rejected ? "raised EConvertError" : std::to_string(call.Result.Value);
}

// The result shown, and the second one beside it when it differs.
std::string ResultsText(const TFailingResult* failing, const TFailingResult& again) {
  const std::string secondText = ResultText(again);
  if (failing == nullptr) return secondText;
  const std::string firstText = ResultText(*failing);
  // The wording is compared, not the results themselves, so two exceptions of the same class count
  // as equal even when their messages differ.
  if (firstText == secondText) return firstText;
  return firstText + " (called again: " + secondText + ")";
}

std::string FaultMessage(int testNumber, TTextRef text, const std::string& reason) {
  return MessageHead(testNumber, text) + " (" + reason + ")";
}

bool IsFault(TBatchEnd end) {
  return end == TBatchEnd::Broken || end == TBatchEnd::Faulted || end == TBatchEnd::TimedOut;
}

}  // namespace

TReportOutcome ReportFailure(const TFailureReporter& reporter, int testNumber, TTextRef text,
                             const TFailingResult* failing, const std::string& reason) {
  TFailingResult again;
  const TBatchOutcome call =
      CallCandidate(reporter.Candidate, {&text, 1}, &again.Result, reporter.Calls);
  TReportOutcome outcome;
  outcome.End = call.End;
  if (IsFault(call.End)) {
    outcome.Reason = call.Reason;
    // The message carries the second call's own reason; `failing` and the `reason` argument are
    // not used on this path.
    ReportFault(reporter, testNumber, text, call.Reason);
    return outcome;
  }
  if (call.End == TBatchEnd::Raised) {
    outcome.Exception = call.Exception;
    // Without this, ResultText would describe the untouched Result instead of the exception.
    again.Exception = call.Exception;
  } else if (again.Result.Rejected) {
    // A rejection arrives as a flag on a completed call, so it is turned into an exception here.
    // again.Exception stays unset, and ResultText words the rejection from the flag.
    outcome.End = TBatchEnd::Raised;
    outcome.Exception = std::make_exception_ptr(
        EConvertError(FormatInvalidIntegerMessage(text.Chars, text.Length)));
  }
  // An exception of the second call shows no dialog, unless the failing call did otherwise.
  const bool secondRaised = outcome.End == TBatchEnd::Raised;
  // If the failing call gave 12 and the second call rejects, the texts differ and the dialog
  // appears. If both reject, or `failing` is null and the second call raises, it does not.
  const bool shown =
      !secondRaised || (failing != nullptr && ResultText(*failing) != ResultText(again));
  if (reporter.ShowErrorDialog && shown) {
    std::string message = FailureMessage(testNumber, text, ResultsText(failing, again));
    if (!reason.empty()) message += " (" + reason + ")";
    reporter.MessageBox(kCaption, message);
  }
  return outcome;
}

void ReportFault(const TFailureReporter& reporter, int testNumber, TTextRef text,
                 const std::string& reason) {
  if (reporter.ShowErrorDialog)
    reporter.MessageBox(kCaption, FaultMessage(testNumber, text, reason));
}

void ReportValidateFailure(int testNumber, const char* chars, std::size_t length) {
  TFailureReporter reporter;
  reporter.Candidate = StrToInt32Function;
  reporter.ShowErrorDialog = EngineForm->ShowErrorDialogChecked();
  reporter.MessageBox = [](const std::string& caption, const std::string& message) {
    EngineForm->ShowMessageBox(caption, message);
  };
  const TReportOutcome outcome = ReportFailure(reporter, testNumber, {chars, length});
  // Must come before the End check: a raised outcome is not Completed either, and would otherwise
  // leave as EExternal with an empty reason.
  if (outcome.Exception) std::rethrow_exception(outcome.Exception);
  if (outcome.End != TBatchEnd::Completed) RaiseCandidateFault(outcome.Reason);
}

void ReportValidateFailure(int testNumber, const AnsiString& text) {
  ReportValidateFailure(testNumber, text.data(), text.length());
}

void RaiseCandidateFault(const std::string& reason) {
  throw EExternal(reason);
}

std::string MessageWithVisibleNuls(std::string_view message) {
  static constexpr std::string_view kSymbolForNull = "\xE2\x90\x80";
  std::string visible;
  visible.reserve(message.size());
  for (const char ch : message) {
    // Where char is signed, bytes from 0x80 up are negative and would pass the test below as
    // ASCII.
    const auto c = static_cast<unsigned char>(ch);
    if (c == 0) {
      visible += kSymbolForNull;
    } else if (c < 0x80) {
      visible += ch;
    } else {
      // The 8-bit characters taken as Latin-1, each a two-byte UTF-8 sequence.
      visible += static_cast<char>(0xC0 | (c >> 6));
      // Byte 0xE9, for example, becomes 0xC3 (0xC0 | 3) followed by 0xA9 (0x80 | 0x29).
      visible += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return visible;
}
