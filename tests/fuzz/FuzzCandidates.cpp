// Differential fuzz target: arbitrary bytes, as a text, to every registered entry, each of which
// must give the reference's value or EConvertError with exactly the reference's message. The text
// lies right before an inaccessible page, so reading past its NUL fails as well.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "tests/candidates/CandidateHarness.h"
#include "tests/candidates/GuardedText.h"

namespace {

void CheckEveryEntry(const AnsiString& text) {
  static TGuardedText guard;
  const TOutcome expected = ReferenceOutcome(text);
  for (const TFunctionEntry& entry : RegisteredEntries()) {
    const TOutcome got = GuardedOutcome(entry.Func, guard, text);
    if (got != expected) {
      std::fprintf(stderr, "%s\n", DescribeDisagreement(entry.Name, text, got, expected).c_str());
      std::abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size == 0) {
    CheckEveryEntry(AnsiString());
    CheckEveryEntry(AnsiString::EmptyWithStorage());
  } else {
    CheckEveryEntry(AnsiString(reinterpret_cast<const char*>(data), size));
  }
  return 0;
}
