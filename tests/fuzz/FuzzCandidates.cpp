// Differential fuzz target: arbitrary bytes, as a text, to every entry under test through the
// checked call, twice: flush against an inaccessible page after the text's NUL, and flush against
// one before its first character. Each entry must give the reference's value, or EConvertError
// with exactly the reference's message, and keep the calling convention. Anything else is a
// finding: the target names the entry, the text and what happened, and aborts.
//
// The entries under test are the registered ones and, in the assembler build, the C++ versions
// of the IA32 candidates beside them; every C++ one is compiled with the fuzzer's coverage
// instrumentation, so that their branches guide the search.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "tests/candidates/CandidateHarness.h"
#include "tests/fuzz/FencedText.h"
#include "validation/CandidateCall.h"

#ifdef S32_FUZZ_CPP_TWINS
#include "perf/CppTwins.h"
#endif
#ifdef S32_FUZZ_HOSTILE
#include "tests/fuzz/HostileCandidates.h"
#endif

namespace {

struct TEntryUnderTest {
  std::string Name;
  TStrToInt32Function Func;
};

std::vector<TEntryUnderTest> CollectEntriesUnderTest() {
  std::vector<TEntryUnderTest> entries;
#ifdef S32_FUZZ_HOSTILE
  const THostileCandidate& hostile = SelectedHostileCandidate();
  entries.push_back({std::string("hostile candidate that ") + hostile.Misbehaviour, hostile.Func});
#endif
  for (const TFunctionEntry& entry : RegisteredEntries()) entries.push_back({entry.Name, entry.Func});
#ifdef S32_FUZZ_CPP_TWINS
  for (const TCppTwin& twin : CppTwins) {
    entries.push_back({std::string(twin.Name) + " (C++ version)", twin.Cpp});
  }
#endif
  return entries;
}

const std::vector<TEntryUnderTest>& EntriesUnderTest() {
  static const std::vector<TEntryUnderTest> entries = CollectEntriesUnderTest();
  return entries;
}

// Every rejection is thrown, so that unwinding through each candidate's frames is exercised too.
// A legitimate call takes microseconds, so the limit only has to outlast a loaded machine.
constexpr TCallSettings kCallSettings{.FastRejection = false, .TimeoutSeconds = 5.0};

// The one text of an input, as the candidates get it: in both fenced placements, or without
// storage.
struct TPlacedText {
  const AnsiString& Text;
  std::vector<TTextRef> Refs;
  std::vector<std::string> Where;
};

TPlacedText PlaceText(const AnsiString& text) {
  static TFencedText fencedAfter(TFence::AfterText);
  static TFencedText fencedBefore(TFence::BeforeText);
  if (!text.hasStorage()) return TPlacedText{text, {TTextRef{}}, {"without storage"}};
  return TPlacedText{text,
                     {fencedAfter.Place(text), fencedBefore.Place(text)},
                     {FenceName(TFence::AfterText), FenceName(TFence::BeforeText)}};
}

[[noreturn]] void ReportFinding(const TEntryUnderTest& entry, const TPlacedText& placed,
                                std::size_t index, const std::string& what) {
  std::fprintf(stderr, "\nFINDING: %s on %s (%s): %s\n", entry.Name.c_str(),
               DescribeText(placed.Text.view()).c_str(), placed.Where[index].c_str(), what.c_str());
  std::abort();
}

TOutcome RaisedOutcome(const std::exception_ptr& exception) {
  return OutcomeOf([&]() -> int32_t { std::rethrow_exception(exception); });
}

// Compared without building the rejection message: the checked call has already made sure that
// a rejection quotes the whole text.
bool Agrees(const TCallResult& result, const TOutcome& expected) {
  return expected.Kind == TOutcome::TKind::ConvertError
             ? result.Rejected
             : !result.Rejected && result.Value == expected.Value;
}

TOutcome ResultOutcome(const TCallResult& result, const AnsiString& text) {
  return result.Rejected ? RejectedOutcome(text) : ValueOutcome(result.Value);
}

void CheckEntry(const TEntryUnderTest& entry, const TPlacedText& placed, const TOutcome& expected) {
  std::vector<TCallResult> results(placed.Refs.size());
  const TBatchOutcome outcome =
      CallCandidate(entry.Func, placed.Refs, results.data(), kCallSettings);
  for (std::size_t i = 0; i < outcome.Calls; ++i) {
    if (!Agrees(results[i], expected)) {
      ReportFinding(entry, placed, i,
                    "got " + DescribeOutcome(ResultOutcome(results[i], placed.Text)) +
                        ", expected " + DescribeOutcome(expected));
    }
  }
  switch (outcome.End) {
    case TBatchEnd::Completed:
      return;
    case TBatchEnd::Raised:
      ReportFinding(entry, placed, outcome.Calls,
                    "got " + DescribeOutcome(RaisedOutcome(outcome.Exception)) + ", expected " +
                        DescribeOutcome(expected));
    case TBatchEnd::Broken:
    case TBatchEnd::Faulted:
    case TBatchEnd::TimedOut:
      ReportFinding(entry, placed, outcome.Calls, outcome.Reason);
  }
}

void CheckEveryEntry(const AnsiString& text) {
  const TPlacedText placed = PlaceText(text);
  const TOutcome expected = ReferenceOutcome(text);
  for (const TEntryUnderTest& entry : EntriesUnderTest()) CheckEntry(entry, placed, expected);
}

}  // namespace

#ifdef S32_FUZZ_HOSTILE
// Chooses the hostile candidate before the fuzzing starts, so that a missing choice ends the
// process with the list of keys instead of looking like a finding.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::fprintf(stderr, "INFO: with the %s\n", EntriesUnderTest().front().Name.c_str());
  return 0;
}
#endif

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size == 0) {
    CheckEveryEntry(AnsiString());
    CheckEveryEntry(AnsiString::EmptyWithStorage());
  } else {
    CheckEveryEntry(AnsiString(reinterpret_cast<const char*>(data), size));
  }
  return 0;
}
