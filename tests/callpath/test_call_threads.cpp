// Checked calls on many threads at once: one thread's candidate faults, another's stalls, another's
// breaks the calling convention, and every other thread gets its results as if alone.

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "candidates/StrToInt32GAVUnit.h"
#include "candidates/StrToInt32NEBUnit.h"
#include "candidates/StrToInt32RTLUnit.h"
#include "tests/callpath/BatchTexts.h"
#include "tests/callpath/HostileCandidates.h"

namespace {

constexpr double kShortTimeout = 0.2;

// Makes 8002 texts: numbers from -15838000 to 15838000, alternating with texts such as "$5g",
// whose last letter is no hexadecimal digit.
TBatchTexts MixedTexts() {
  TBatchTexts texts;
  for (int i = -2000; i <= 2000; ++i) {
    texts.Add(std::to_string(i * 7919));
    texts.Add("$" + std::to_string(i) + "g");
  }
  return texts;
}

// What a thread saw wrong, for the test to report after joining.
struct TThreadReport {
  // Each thread writes only to its own report, and the test reads them after joining, so no lock
  // is needed.
  std::vector<std::string> Problems;
  void Expect(bool ok, const std::string& problem) {
    if (!ok) Problems.push_back(problem);
  }
};

void ExpectCorrect(TBatchTexts& texts, TStrToInt32Function candidate, TThreadReport& report) {
  const TBatchOutcome outcome = texts.Call(candidate, {true, 10});
  report.Expect(outcome.End == TBatchEnd::Completed, "not completed: " + outcome.Reason);
  for (std::size_t i = 0; i < texts.Size(); ++i) {
    if (!(texts.Results()[i] == ReferenceResult(texts.Text(i)))) {
      report.Expect(false, "wrong result for " + texts.Text(i).str());
      // Stops at the first wrong result, so that one broken batch does not add thousands of
      // problems.
      return;
    }
  }
}

// A thread whose candidate ends every batch abnormally, each followed by a correct batch.
void HostileThread(TStrToInt32Function hostile, TBatchEnd end, int rounds, TThreadReport& report) {
  for (int round = 0; round < rounds; ++round) {
    TBatchTexts texts = {"1", "2", "x"};
    const TBatchOutcome outcome =
        texts.Call(hostile, {true, end == TBatchEnd::TimedOut ? kShortTimeout : 10});
    report.Expect(outcome.End == end, "ended " + EndName(outcome.End) + " " + outcome.Reason);
    // Runs on the same thread as the hostile batch, so anything that batch left disturbed would
    // show here.
    TBatchTexts after = MixedTexts();
    ExpectCorrect(after, StrToInt32_GAV_IA32_37_a, report);
  }
}

TEST(CallThreads, EachThreadGetsItsOwnOutcome) {
  constexpr int kCorrectThreads = 4;
  // Reports 0 to 2 belong to the hostile threads, 3 to 6 to the correct ones. The size is fixed
  // before any thread starts, because the threads hold references to the elements.
  std::vector<TThreadReport> reports(kCorrectThreads + 3);
  std::atomic<bool> hostileDone{false};
  // Counts one arrival per report, so the number of threads must equal the number of reports; with
  // fewer threads, all would wait for ever.
  std::latch start(static_cast<std::ptrdiff_t>(reports.size()));
  std::vector<std::thread> threads;
  threads.emplace_back([&] {
    start.arrive_and_wait();
    HostileThread(ReadsForbiddenMemory, TBatchEnd::Faulted, 20, reports[0]);
    HostileThread(OverflowsTheStackInCpp, TBatchEnd::Faulted, 3, reports[0]);
  });
  threads.emplace_back([&] {
    start.arrive_and_wait();
    HostileThread(NeverReturnsInCpp, TBatchEnd::TimedOut, 3, reports[1]);
    // Set after three stalls of 0.2 seconds, so the correct threads keep calling while this one
    // times out.
    hostileDone = true;
  });
  threads.emplace_back([&] {
    start.arrive_and_wait();
#if defined(S32_CHECKED_CALLS)
    HostileThread(ChangesR14, TBatchEnd::Broken, 20, reports[2]);
    HostileThread(LeavesDirectionFlagSet, TBatchEnd::Broken, 20, reports[2]);
#endif
    // A rejection is an ordinary result even from 40 calls deep, so this batch must complete.
    HostileThread(RaisesFromADeepFrame, TBatchEnd::Completed, 20, reports[2]);
  });
  const TStrToInt32Function correct[kCorrectThreads] = {
      ReferenceStrToInt32, StrToInt32_NEB_IA32_4_a, StrToInt32_GAV_Pas_25_b,
      StrToInt32_NEB_PAS_7_c};
  for (int t = 0; t < kCorrectThreads; ++t) {
    // Takes t by value, because the loop changes it while the thread runs.
    threads.emplace_back([&, t] {
      start.arrive_and_wait();
      TBatchTexts texts = MixedTexts();
      // Tests the flag after the batch, so each correct thread checks at least one.
      do {
        ExpectCorrect(texts, correct[t], reports[3 + t]);
      } while (!hostileDone);
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (std::size_t t = 0; t < reports.size(); ++t) {
    for (const std::string& problem : reports[t].Problems) {
      ADD_FAILURE() << "thread " << t << ": " << problem;
    }
  }
}

}  // namespace
