#pragma once

// What tests of candidates share: the outcome of one call, its comparison with the reference, the
// registered entries, and a table of texts with their expected outcomes.

#include <cstddef>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "candidates/AnsiString.h"
#include "candidates/StrToInt32RTLUnit.h"
#include "candidates/SysUtils.h"
#include "registry/FunctionRegistry.h"

// Whether this build runs under AddressSanitizer (and so under its companions): slower, and with
// instrumentation data of its own in every copy of a candidate.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kSanitizedBuild = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kSanitizedBuild = true;
#else
inline constexpr bool kSanitizedBuild = false;
#endif
#else
inline constexpr bool kSanitizedBuild = false;
#endif

// What one call of a candidate ended with.
struct TOutcome {
  enum class TKind {
    Value,           // returned Value
    ConvertError,    // raised EConvertError (or a class derived from it) with Message
    OtherException,  // raised anything else; Message names it
    MemoryFault,     // touched memory it must not read
  };
  TKind Kind = TKind::Value;
  int32_t Value = 0;
  std::string Message;

  friend bool operator==(const TOutcome&, const TOutcome&) = default;
};

TOutcome ValueOutcome(int32_t value);
// EConvertError with InvalidIntegerMessage for the whole text.
TOutcome RejectedOutcome(const char* chars, std::size_t length);
TOutcome RejectedOutcome(const AnsiString& text);
TOutcome MemoryFaultOutcome();

// Runs `call`, which returns a candidate's value; every exception becomes part of the outcome.
template <typename TCall>
TOutcome OutcomeOf(TCall&& call) {
  try {
    return ValueOutcome(call());
  } catch (const EConvertError& error) {
    return TOutcome{TOutcome::TKind::ConvertError, 0, error.Message()};
  } catch (const Exception& error) {
    return TOutcome{TOutcome::TKind::OtherException, 0,
                    std::string(error.ClassName()) + ": " + error.Message()};
  } catch (const std::exception& error) {
    return TOutcome{TOutcome::TKind::OtherException, 0, error.what()};
  } catch (...) {
    return TOutcome{TOutcome::TKind::OtherException, 0, "an exception of unknown type"};
  }
}

// Calls `func`; every exception becomes part of the outcome.
TOutcome CallForOutcome(TStrToInt32Function func, const char* chars, std::size_t length);
TOutcome CallForOutcome(TStrToInt32Function func, const AnsiString& text);
// What the reference decides for `text`, computed without raising; its rejection message is the
// one RejectedOutcome gives.
TOutcome ReferenceOutcome(const AnsiString& text);

// A readable form of a text for failure messages: bytes outside printable ASCII as \xNN, and
// only the start of a long text together with its length.
std::string DescribeText(std::string_view text);
std::string DescribeOutcome(const TOutcome& outcome);
// "<entry> on <text>: got <outcome>, expected <outcome>", for a failure message.
std::string DescribeDisagreement(std::string_view entryName, const AnsiString& text,
                                 const TOutcome& got, const TOutcome& expected);

// Every entry registered by the program's module start-up, which runs once per process.
const std::vector<TFunctionEntry>& RegisteredEntries();

// One text of the shared case table and the outcome every candidate must give for it.
struct TCandidateCase {
  std::string Text;              // may hold NULs and any byte
  std::optional<int32_t> Value;  // empty: the text is rejected
};

// Valid and invalid texts that exercise the contract and the structure of the candidates:
// blanks, signs, prefixes, NULs, every byte after a prefix, and the limits of both radices.
const std::vector<TCandidateCase>& CandidateCases();

// The text of a case as a candidate receives it; the empty text has no storage.
AnsiString CaseText(const TCandidateCase& testCase);
TOutcome ExpectedOutcome(const TCandidateCase& testCase);
