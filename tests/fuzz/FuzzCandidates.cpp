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
#include <span>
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

// Rejections return straight to the checked call, as in validation: under the sanitizers a thrown
// one costs several times a whole fast call. A legitimate call takes microseconds, so the limit
// only has to outlast a loaded machine.
constexpr TCallSettings kCallSettings{.FastRejection = true, .TimeoutSeconds = 5.0};

// The one text of an input, as the candidates get it: in both fenced placements, or without
// storage.
struct TPlacedText {
  const AnsiString& Text;
  std::vector<TTextRef> Refs;
  std::vector<const char*> Where;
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
               DescribeText(placed.Text.view()).c_str(), placed.Where[index], what.c_str());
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

// One checked call per placement: within a batch the registers and flags are compared at the
// end of a run of calls, where two changes that undo each other (the same text twice) would pass.
void CheckCall(const TEntryUnderTest& entry, const TPlacedText& placed, std::size_t index,
               const TOutcome& expected) {
  TCallResult result;
  const TBatchOutcome outcome = CallCandidate(
      entry.Func, std::span<const TTextRef>(&placed.Refs[index], 1), &result, kCallSettings);
  switch (outcome.End) {
    case TBatchEnd::Completed:
      if (Agrees(result, expected)) return;
      ReportFinding(entry, placed, index,
                    "got " + DescribeOutcome(ResultOutcome(result, placed.Text)) + ", expected " +
                        DescribeOutcome(expected));
    case TBatchEnd::Raised:
      ReportFinding(entry, placed, index,
                    "got " + DescribeOutcome(RaisedOutcome(outcome.Exception)) + ", expected " +
                        DescribeOutcome(expected));
    case TBatchEnd::Broken:
    case TBatchEnd::Faulted:
    case TBatchEnd::TimedOut:
      ReportFinding(entry, placed, index, outcome.Reason);
  }
}

void CheckEveryEntry(const AnsiString& text) {
  const TPlacedText placed = PlaceText(text);
  const TOutcome expected = ReferenceOutcome(text);
  for (const TEntryUnderTest& entry : EntriesUnderTest()) {
    for (std::size_t i = 0; i < placed.Refs.size(); ++i) CheckCall(entry, placed, i, expected);
  }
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
