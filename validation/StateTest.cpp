#include "validation/StateTest.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "candidates/SysUtils.h"
#include "validation/EngineTest.h"

namespace {

// One call's result in a form that compares: the value, the rejection of the whole text, or what
// was raised (class and message).
struct TObserved {
  TFailingResult Call;
  std::string Raised;

  bool operator==(const TObserved& other) const {
    if (Raised != other.Raised) return false;
    if (!Raised.empty()) return true;
    return Call.Result.Rejected == other.Call.Result.Rejected &&
           (Call.Result.Rejected || Call.Result.Value == other.Call.Result.Value);
  }
};

TObserved ReferenceResult(const std::string& text) {
  TObserved reference;
  reference.Call.Result.Rejected =
      !TryReferenceStrToInt32(text.data(), text.size(), reference.Call.Result.Value);
  return reference;
}

// A call that broke, faulted or hung: it ends the validation with its reason.
struct TCallFault {
  std::string Text;
  std::string Reason;
};

// What a batch of calls ended with at `index`: the exception, or a fault thrown as TCallFault.
TObserved RaisedAt(const TBatchOutcome& outcome, TTextRef text) {
  if (outcome.End != TBatchEnd::Raised) {
    throw TCallFault{text.Chars == nullptr ? std::string() : std::string(text.Chars, text.Length),
                     outcome.Reason};
  }
  TObserved observed;
  observed.Call.Exception = outcome.Exception;
  observed.Raised = ExceptionDetail(outcome.Exception);
  return observed;
}

TObserved CallOnce(TStrToInt32Function candidate, const TCallSettings& settings, TTextRef text) {
  TObserved observed;
  const TBatchOutcome outcome =
      CallCandidate(candidate, {&text, 1}, &observed.Call.Result, settings);
  return outcome.End == TBatchEnd::Completed ? observed : RaisedAt(outcome, text);
}

// ---- One thread: the same texts in orders and storage that defeat a cache ----

// A text and another one of the same length or one character longer or shorter, with another
// result: it differs from the first at one position (or in where its NUL stands), so that a cache
// keyed by the text's address, its length or its first and last bytes gives one the other's
// result.
struct TTextPair {
  std::string First;
  std::string Second;
};

// Texts of every shape the grammar knows, short and long, valid and not.
constexpr std::string_view kPairBases[] = {
    "0",
    "7",
    "12",
    "3210",
    "-3210",
    "+76543210",
    "2147483647",
    "-2147483648",
    " 1234567890",
    "$7FFFFFFF",
    "-$80000000",
    "-0x1E",
    "x00ff",
    "0XfF439EB2",
    "   -$EefaBCc",
    "0000000000000001",
    "123 ",
    "2147483648",
    "$100000000",
    "                    123456789",
    "0000000000000000000000000000000000001234",
    "-000000000000000000000000000000000000000000000000000000000000000000002147483648",
};

// The characters tried in place of each character of a base, in this order; the first that
// changes the reference's result makes the pair.
constexpr char kReplacements[] = "5019-+ x$F";

// Where a base's characters are replaced: every position of a short one, the first 8 and the
// last 16 of a long one (a cache keyed by the first bytes and the length misses the rest).
bool ReplacedAt(std::size_t position, std::size_t length) {
  return length <= 24 || position < 8 || position + 16 >= length;
}

void AddPairsOf(std::string_view base, std::vector<TTextPair>& pairs) {
  const std::string first(base);
  const TObserved reference = ReferenceResult(first);
  const auto addIfDifferent = [&](const std::string& second) {
    if (!(ReferenceResult(second) == reference)) pairs.push_back({first, second});
  };
  for (std::size_t position = 0; position < first.size(); ++position) {
    if (!ReplacedAt(position, first.size())) continue;
    for (const char replacement : std::string_view(kReplacements)) {
      std::string second = first;
      second[position] = replacement;
      if (!(ReferenceResult(second) == reference)) {
        pairs.push_back({first, second});
        break;
      }
    }
  }
  // The NUL one place further on and one place back: same storage, same first bytes.
  addIfDifferent(first + "5");
  if (first.size() > 1) addIfDifferent(first.substr(0, first.size() - 1));
  std::string cutAtNul = first;
  cutAtNul.back() = '\0';
  addIfDifferent(cutAtNul);
}

const std::vector<TTextPair>& TextPairs() {
  static const std::vector<TTextPair> pairs = [] {
    std::vector<TTextPair> all;
    for (const std::string_view base : kPairBases) AddPairsOf(base, all);
    return all;
  }();
  return pairs;
}

// Between pairs, a text unlike both (another length, another first character), so that a cache
// of the last text starts each pair cold.
constexpr std::string_view kSpacers[] = {"9", "-66", " $777", "+0x4444"};

// Writable text storage at a few different addresses, all at the start of a 64-byte line: a
// result that depends on the alignment of the text is not what this test looks for (the extended
// tests place texts at every alignment).
class TSlots {
 public:
  static constexpr std::size_t kSlots = 4;

  // A line before the first slot, so that bytes just before every text belong to the storage.
  TSlots() : storage_(kLine + kSlots * kSlotBytes + kLine) {}

  // Writes `text` and its NUL into slot `slot`, over what it held.
  TTextRef Write(std::size_t slot, const std::string& text) {
    const auto address = reinterpret_cast<std::uintptr_t>(storage_.data());
    char* chars = storage_.data() + (kLine - address % kLine) % kLine + kLine + slot * kSlotBytes;
    std::memcpy(chars, text.data(), text.size());
    chars[text.size()] = '\0';
    return {chars, text.size()};
  }

 private:
  static constexpr std::size_t kLine = 64;
  static constexpr std::size_t kSlotBytes = 256;
  std::vector<char> storage_;
};

struct TRecordedCall {
  const std::string* Text;
  TObserved Observed;
};

// Every pair in two rounds: the first text then the second in one slot (the second written over
// the first), then both again in another slot; after all pairs, the same in the other order in
// two more slots, so that whichever of the two a cache holds, the other misses it once and hits
// it once. Each text is called at four different addresses.
std::vector<TRecordedCall> CallPairs(TStrToInt32Function candidate, const TCallSettings& settings) {
  const std::vector<TTextPair>& pairs = TextPairs();
  static const std::vector<std::string> spacers(std::begin(kSpacers), std::end(kSpacers));
  TSlots slots;
  std::vector<TRecordedCall> calls;
  calls.reserve(pairs.size() * 10);
  const auto call = [&](std::size_t slot, const std::string& text) {
    calls.push_back({&text, CallOnce(candidate, settings, slots.Write(slot, text))});
  };
  for (std::size_t p = 0; p < pairs.size(); ++p) {
    call(0, spacers[p % spacers.size()]);
    for (const std::size_t slot : {0, 1}) {
      call(slot, pairs[p].First);
      call(slot, pairs[p].Second);
    }
  }
  for (std::size_t p = pairs.size(); p-- > 0;) {
    call(2, spacers[p % spacers.size()]);
    for (const std::size_t slot : {2, 3}) {
      call(slot, pairs[p].Second);
      call(slot, pairs[p].First);
    }
  }
  return calls;
}

// The first call that disagrees with the reference on a text that gave another result in another
// call: the result depended on what came before. A text that is wrong the same way every time is
// left to the tests proper.
const TRecordedCall* FirstCallThatDependedOnHistory(const std::vector<TRecordedCall>& calls) {
  for (const TRecordedCall& candidate : calls) {
    if (candidate.Observed == ReferenceResult(*candidate.Text)) continue;
    for (const TRecordedCall& other : calls) {
      if (other.Text->size() == candidate.Text->size() && *other.Text == *candidate.Text &&
          !(other.Observed == candidate.Observed)) {
        return &candidate;
      }
    }
  }
  return nullptr;
}

// ---- Several threads at once, each on texts of its own ----

constexpr int kThreads = 4;
constexpr std::size_t kTextsPerThread = 24;
constexpr int kRounds = 400;
constexpr auto kTogether = std::chrono::milliseconds(5);
constexpr auto kLongest = std::chrono::milliseconds(800);

std::string HexText(uint32_t value, int width) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%0*X", width, static_cast<unsigned>(value));
  return digits;
}

// Texts of many lengths (long blank runs among them, so that calls overlap), signs, prefixes and
// rejections, different in every thread.
std::vector<std::string> ThreadTexts(int thread) {
  std::vector<std::string> texts;
  for (std::size_t k = 0; k < kTextsPerThread; ++k) {
    const uint32_t value =
        (100000007u * static_cast<uint32_t>(thread + 1) + 7919u * static_cast<uint32_t>(k)) &
        0x7FFFFFFFu;
    std::string text((k * 37 + static_cast<std::size_t>(thread) * 11) % 300, ' ');
    switch (k % 4) {
      case 0:
        text += "-" + std::to_string(value);
        break;
      case 1:
        text += "$" + HexText(value, 1);
        break;
      case 2:
        text += "+0x" + HexText(value, 8);
        break;
      default:
        text += std::to_string(value);
    }
    if (k % 6 == 5) text += ' ';
    texts.push_back(std::move(text));
  }
  return texts;
}

const std::array<std::vector<std::string>, kThreads>& AllThreadTexts() {
  static const std::array<std::vector<std::string>, kThreads> texts = [] {
    std::array<std::vector<std::string>, kThreads> all;
    for (int t = 0; t < kThreads; ++t) all[static_cast<std::size_t>(t)] = ThreadTexts(t);
    return all;
  }();
  return texts;
}

struct TThreadFailure {
  std::string Text;
  TObserved Observed;
  std::string FaultReason;  // a call broke, faulted or hung
};

// The processors this process may run on.
std::vector<int> AllowedProcessors() {
  std::vector<int> processors;
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return processors;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &set)) processors.push_back(cpu);
  }
  return processors;
}

// Puts the calling thread on processor `thread` of `processors` (modulo their number), so that the
// threads of the test run side by side where there are processors for it; with one processor,
// or when it cannot be set, the thread stays where it may run.
void RunOnOneOf(const std::vector<int>& processors, int thread) {
  if (processors.size() < 2) return;
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(processors[static_cast<std::size_t>(thread) % processors.size()], &set);
  pthread_setaffinity_np(pthread_self(), sizeof set, &set);
}

class TConcurrentCalls {
 public:
  TConcurrentCalls(TStrToInt32Function candidate, const TCallSettings& settings)
      : candidate_(candidate), settings_(settings) {}

  // Each thread's texts, first called one at a time on this thread: the results that the calls
  // from several threads must give again. Unless the candidate gets them all right that way,
  // they test nothing here (what it gets wrong is left to the tests proper).
  std::optional<TThreadFailure> Run() {
    for (int t = 0; t < kThreads; ++t) {
      for (const std::string& text : AllThreadTexts()[static_cast<std::size_t>(t)]) {
        TObserved observed = CallOnce(candidate_, settings_, {text.c_str(), text.size()});
        if (!(observed == ReferenceResult(text))) return std::nullopt;
        expected_[static_cast<std::size_t>(t)].push_back(std::move(observed));
      }
    }
    const std::vector<int> processors = AllowedProcessors();
    std::vector<std::thread> threads;
    try {
      for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([this, t, &processors] {
          RunOnOneOf(processors, t);
          CallRounds(t);
        });
      }
    } catch (const std::system_error&) {
      // The system gives no more threads: those started still call at the same time.
    }
    threadCount_ = static_cast<int>(threads.size());
    started_.store(threadCount_ + kStartSignal);
    for (std::thread& thread : threads) thread.join();
    return failure_;
  }

 private:
  static constexpr int kStartSignal = 1 << 20;

  // Calls the thread's texts round after round until every thread has done kRounds rounds, and
  // spent kTogether, while all of them were calling; or a result differs; or kLongest has passed
  // (when the threads cannot run together). Overlapping calls are what show shared state, and a
  // loaded machine may not run the threads at the same moment for some time.
  void CallRounds(int thread) {
    const std::vector<std::string>& texts = AllThreadTexts()[static_cast<std::size_t>(thread)];
    std::array<TTextRef, kTextsPerThread> refs;
    for (std::size_t k = 0; k < kTextsPerThread; ++k) refs[k] = {texts[k].c_str(), texts[k].size()};
    while (started_.load() < kStartSignal) std::this_thread::yield();
    using TClock = std::chrono::steady_clock;
    const TClock::time_point deadline = TClock::now() + kLongest;
    ++calling_;
    int together = 0;
    TClock::duration togetherTime{};
    bool done = false;
    while (!found_.load(std::memory_order_relaxed)) {
      const bool allCalling = calling_.load(std::memory_order_relaxed) == threadCount_;
      const TClock::time_point roundStart = TClock::now();
      if (!CallRound(thread, refs)) return;
      const TClock::time_point roundEnd = TClock::now();
      if (allCalling) {
        ++together;
        togetherTime += roundEnd - roundStart;
      }
      if (!done && together >= kRounds && togetherTime >= kTogether) {
        done = true;
        ++done_;
      }
      if (done_.load() == threadCount_ || roundEnd > deadline) return;
    }
  }

  // One call of each of the thread's texts; false when one gave another result or faulted.
  bool CallRound(int thread, std::span<const TTextRef> refs) {
    const std::vector<std::string>& texts = AllThreadTexts()[static_cast<std::size_t>(thread)];
    const std::vector<TObserved>& expected = expected_[static_cast<std::size_t>(thread)];
    std::array<TCallResult, kTextsPerThread> results;
    for (std::size_t from = 0; from < kTextsPerThread;) {
      const TBatchOutcome outcome =
          CallCandidate(candidate_, refs.subspan(from), results.data() + from, settings_);
      for (std::size_t k = from; k < from + outcome.Calls; ++k) {
        TObserved observed;
        observed.Call.Result = results[k];
        if (!(observed == expected[k])) return Record(texts[k], observed);
      }
      from += outcome.Calls;
      if (outcome.End == TBatchEnd::Completed) break;
      if (outcome.End != TBatchEnd::Raised) return RecordFault(texts[from], outcome.Reason);
      TObserved observed;
      observed.Call.Exception = outcome.Exception;
      observed.Raised = ExceptionDetail(outcome.Exception);
      if (!(observed == expected[from])) return Record(texts[from], observed);
      ++from;
    }
    return true;
  }

  bool Record(const std::string& text, const TObserved& observed) {
    const std::lock_guard lock(mutex_);
    if (!failure_) failure_ = TThreadFailure{text, observed, std::string()};
    found_ = true;
    return false;
  }

  bool RecordFault(const std::string& text, const std::string& reason) {
    const std::lock_guard lock(mutex_);
    if (!failure_) failure_ = TThreadFailure{text, TObserved(), reason};
    found_ = true;
    return false;
  }

  const TStrToInt32Function candidate_;
  const TCallSettings settings_;
  std::array<std::vector<TObserved>, kThreads> expected_;
  int threadCount_ = 0;
  std::atomic<int> started_{0};
  std::atomic<int> calling_{0};
  std::atomic<int> done_{0};
  std::atomic<bool> found_{false};
  std::mutex mutex_;
  std::optional<TThreadFailure> failure_;
};

class TStateTest final : public TInlineTest {
 public:
  TStateTest() : TInlineTest(kStateTestNumber) {}

  bool RunsAlone() const override { return true; }

  bool Run(TInlineChecks& checks) const override {
    try {
      const std::vector<TRecordedCall> calls = CallPairs(checks.Candidate(), checks.Calls());
      if (const TRecordedCall* call = FirstCallThatDependedOnHistory(calls)) {
        return Fail(checks, *call->Text, call->Observed, kKeepsStateReason);
      }
      TConcurrentCalls concurrent(checks.Candidate(), checks.Calls());
      if (const std::optional<TThreadFailure> failure = concurrent.Run()) {
        if (!failure->FaultReason.empty()) throw TCallFault{failure->Text, failure->FaultReason};
        return Fail(checks, failure->Text, failure->Observed, kThreadsReason);
      }
      return true;
    } catch (const TCallFault& fault) {
      checks.Fault(Number(), {fault.Text.c_str(), fault.Text.size()}, fault.Reason);
      return false;
    }
  }

 private:
  bool Fail(TInlineChecks& checks, const std::string& text, const TObserved& observed,
            std::string_view reason) const {
    checks.ReportWithReason(Number(), {text.c_str(), text.size()}, observed.Call,
                            std::string(reason));
    return false;
  }
};

}  // namespace

const TEngineTest& StateTest() {
  static const TStateTest test;
  return test;
}
