#include "validation/ValidationRun.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <limits>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "candidates/SysUtils.h"
#include "data/BenchmarkData.h"
#include "validation/EngineTest.h"
#include "validation/RandomStream.h"

namespace {

// About 10 to 40 ms of one thread's work for the fastest candidates: small enough that the last
// chunks leave no idle tail and a stop is seen soon, large enough that handing chunks out costs
// nothing.
constexpr double kChunkCost = 1 << 20;
// How many entries beyond the one being committed the threads may work on.
constexpr std::size_t kEntriesAhead = 2;
constexpr auto kProgressInterval = std::chrono::milliseconds(250);
constexpr uint64_t kNoFailure = std::numeric_limits<uint64_t>::max();

using TClock = std::chrono::steady_clock;

// Ends the validation of an entry from inside a check: an exception left the test and the
// driver, or a call broke, faulted or hung.
struct TEntryEnd {
  std::exception_ptr Exception;
  std::string FaultReason;
};

bool IsFault(TBatchEnd end) {
  return end == TBatchEnd::Broken || end == TBatchEnd::Faulted || end == TBatchEnd::TimedOut;
}

// The failure report of `text`, showing what the failing call gave; an exception or fault of its
// second call ends the entry.
void Report(const TFailureReporter& reporter, int test, TTextRef text,
            const TFailingResult& failing, const std::string& reason = {}) {
  TReportOutcome outcome = ReportFailure(reporter, test, text, &failing, reason);
  if (outcome.End == TBatchEnd::Raised) throw TEntryEnd{std::move(outcome.Exception), {}};
  if (outcome.End != TBatchEnd::Completed) throw TEntryEnd{nullptr, std::move(outcome.Reason)};
}

// Does what `action` asks for the text on which a check of test `test` failed.
void ActOnFailure(const TFailureReporter& reporter, int test, TTextRef text, TFailureAction action,
                  const TFailingResult& failing, const std::string& reason) {
  switch (action) {
    case TFailureAction::Report:
      Report(reporter, test, text, failing);
      return;
    case TFailureAction::FailSilently:
      return;
    case TFailureAction::LeaveTest:
      throw TEntryEnd{failing.Exception, {}};
    case TFailureAction::Fault:
      ReportFault(reporter, test, text, reason);
      throw TEntryEnd{nullptr, reason};
  }
}

// The inline tests' checks: one checked call per text, the report at once. A reason of a failure
// goes into `detail`.
class TCommitChecks final : public TInlineChecks {
 public:
  TCommitChecks(const TFailureReporter& reporter, std::string& detail)
      : reporter_(reporter), detail_(detail) {}

  TStrToInt32Function Candidate() const override { return reporter_.Candidate; }
  const TCallSettings& Calls() const override { return reporter_.Calls; }

  void ReportWithReason(int test, TTextRef text, const TFailingResult& failing,
                        const std::string& reason) override {
    detail_ = reason;
    Report(reporter_, test, text, failing, reason);
  }

  [[noreturn]] void Fault(int test, TTextRef text, const std::string& reason) override {
    ReportFault(reporter_, test, text, reason);
    throw TEntryEnd{nullptr, reason};
  }

  TValueResult CheckValue(int test, TTextRef text, int32_t expected) override {
    TFailingResult call;
    const TBatchOutcome outcome = Call(text, call);
    if (IsFault(outcome.End)) {
      ActOnFailure(reporter_, test, text, TFailureAction::Fault, call, outcome.Reason);
    }
    if (outcome.End == TBatchEnd::Raised || call.Result.Rejected) {
      Report(reporter_, test, text, call);
      return TValueResult::Raised;
    }
    if (call.Result.Value == expected) return TValueResult::Passed;
    Report(reporter_, test, text, call);
    return TValueResult::Mismatch;
  }

  bool RejectionCheck(int test, TTextRef text, TOtherExceptions others) override {
    TFailingResult call;
    const TBatchOutcome outcome = Call(text, call);
    if (outcome.End == TBatchEnd::Completed && call.Result.Rejected) return true;
    const TFailureAction action =
        FailureActionOf(TExpectation::Rejection(), outcome.End, outcome.Exception, others);
    ActOnFailure(reporter_, test, text, action, call, outcome.Reason);
    return false;
  }

 private:
  // One checked call; what it raised, if anything, goes into call.Exception.
  TBatchOutcome Call(TTextRef text, TFailingResult& call) const {
    const TBatchOutcome outcome =
        CallCandidate(reporter_.Candidate, {&text, 1}, &call.Result, reporter_.Calls);
    if (outcome.End == TBatchEnd::Raised) call.Exception = outcome.Exception;
    return outcome;
  }

  const TFailureReporter& reporter_;
  std::string& detail_;
};

// A test of the run's list, with what every entry shares about it.
struct TPlannedTest {
  const TEngineTest* Test = nullptr;
  const TSequenceTest* Sequence = nullptr;  // null for an inline test
  // Chunk c covers the texts [Bounds[c], Bounds[c + 1]).
  std::vector<uint64_t> Bounds;
  std::vector<double> ChunkCosts;
  double Cost = 0;
  // Generator draws of the tests before it, and its own, when all of them pass.
  uint64_t DrawsBefore = 0;
  uint64_t Draws = 0;

  std::size_t Chunks() const { return ChunkCosts.size(); }
};

// Cuts a sequence into chunks of about equal cost.
void CutIntoChunks(TPlannedTest& planned) {
  const TSequenceTest& test = *planned.Sequence;
  const uint64_t count = test.Count();
  planned.Cost = test.CostBefore(count);
  const auto chunks =
      std::max<uint64_t>(1, static_cast<uint64_t>(std::llround(planned.Cost / kChunkCost)));
  planned.Bounds.push_back(0);
  for (uint64_t c = 1; c < chunks; ++c) {
    const double target = planned.Cost * static_cast<double>(c) / static_cast<double>(chunks);
    uint64_t low = planned.Bounds.back();
    uint64_t high = count;
    while (low < high) {
      const uint64_t middle = low + (high - low) / 2;
      if (test.CostBefore(middle) < target) {
        low = middle + 1;
      } else {
        high = middle;
      }
    }
    if (low > planned.Bounds.back() && low < count) planned.Bounds.push_back(low);
  }
  planned.Bounds.push_back(count);
  for (std::size_t c = 0; c + 1 < planned.Bounds.size(); ++c) {
    planned.ChunkCosts.push_back(test.CostBefore(planned.Bounds[c + 1]) -
                                 test.CostBefore(planned.Bounds[c]));
  }
}

// One entry's run of one sequence: its chunks, handed out in order, and its lowest failure.
struct TSequenceRun {
  TSequenceRun(const TPlannedTest& planned, uint32_t randomStart)
      : Planned(planned), RandomStart(randomStart), Done(planned.Chunks(), false) {}

  bool Ready() const {
    return DonePrefix == Planned.Chunks() || (Failure && FailureChunk < DonePrefix);
  }

  const TPlannedTest& Planned;
  // The generator's state before its first text, as known or assumed when it was opened.
  const uint32_t RandomStart;
  std::size_t NextChunk = 0;
  std::vector<bool> Done;
  std::size_t DonePrefix = 0;  // chunks [0, DonePrefix) are done
  double DoneCost = 0;
  std::atomic<uint64_t> LowestFailure{kNoFailure};
  std::optional<TTextFailure> Failure;  // the failure at LowestFailure
  std::size_t FailureChunk = 0;
};

struct TEntryState {
  // The generator's state before the entry's first test: known once every entry before it is
  // committed, assumed (every earlier entry drew all it draws when passing) until then.
  uint32_t RandomStart = 0;
  // Set once its verdict is in or the run ends: its chunks stop and no more are handed out.
  std::atomic<bool> Cancelled{false};
  double DoneCost = 0;
  // Tests [0, Passed) have passed and are committed.
  std::size_t Passed = 0;
  std::vector<std::shared_ptr<TSequenceRun>> Runs;  // by position in the list of tests
};

struct TTask {
  std::shared_ptr<TSequenceRun> Run;
  TEntryState* Entry = nullptr;
  std::size_t EntryIndex = 0;
  std::size_t Chunk = 0;
};

class TValidationRun {
 public:
  explicit TValidationRun(const TRunRequest& request) : request_(request) {
    uint64_t draws = 0;
    for (const TEngineTest* test : request.Tests) {
      TPlannedTest planned;
      planned.Test = test;
      planned.Sequence = test->AsSequence();
      planned.DrawsBefore = draws;
      if (planned.Sequence != nullptr) {
        CutIntoChunks(planned);
        planned.Draws = planned.Sequence->DrawsThrough(planned.Sequence->Count());
      }
      draws += planned.Draws;
      entryCost_ += planned.Cost;
      planned_.push_back(std::move(planned));
    }
    entryDraws_ = draws;
    entries_.resize(request.Entries.size());
    totalCost_ = entryCost_ * static_cast<double>(request.Entries.size());
  }

  std::vector<TEntryResult> Run() {
    committedState_ = RandomState;
    start_ = TClock::now();
    lastProgress_ = start_;
    std::vector<TEntryResult> results;
    // However the run ends, the generator is left where the committed tests left it.
    const TLeaveRandomState leave(committedState_);
    const TWorkerThreads workers(*this);
    for (std::size_t e = 0; e < request_.Entries.size(); ++e) {
      std::optional<TEntryResult> result = CommitEntry(e);
      if (!result) break;
      results.push_back(std::move(*result));
      if (request_.OnEntryValidated) request_.OnEntryValidated(e, results.back().Verdict);
    }
    return results;
  }

 private:
  class TLeaveRandomState {
   public:
    explicit TLeaveRandomState(const uint32_t& state) : state_(state) {}
    ~TLeaveRandomState() { RandomState = state_; }
    TLeaveRandomState(const TLeaveRandomState&) = delete;
    TLeaveRandomState& operator=(const TLeaveRandomState&) = delete;

   private:
    const uint32_t& state_;
  };

  // The worker threads of a run, from its start to its end however it ends.
  class TWorkerThreads {
   public:
    explicit TWorkerThreads(TValidationRun& run) : run_(run) {
      const auto& priority = run.request_.WorkerPriority;
      if (priority && !SetCurrentThreadPriority(*priority)) RaiseThreadPriorityFailed(*priority);
      const int wanted = std::max(run.request_.Threads, 1) - 1;
      try {
        for (int t = 0; t < wanted; ++t) threads_.emplace_back([this] { run_.WorkerThread(); });
      } catch (const std::system_error&) {
        // The system gives no more threads: the run makes do with those it has.
      }
      const int extra = static_cast<int>(threads_.size());
      std::unique_lock lock(run.mutex_);
      run.workCv_.wait(lock, [&] { return run.workersStarted_ == extra; });
      if (run.priorityRefused_) {
        lock.unlock();
        Stop();
        RaiseThreadPriorityFailed(*priority);
      }
      run.workersGo_ = true;
      run.workCv_.notify_all();
    }
    ~TWorkerThreads() { Stop(); }
    TWorkerThreads(const TWorkerThreads&) = delete;
    TWorkerThreads& operator=(const TWorkerThreads&) = delete;

   private:
    void Stop() {
      {
        const std::lock_guard lock(run_.mutex_);
        run_.shutdown_ = true;
        for (const auto& entry : run_.entries_) {
          if (entry) entry->Cancelled = true;
        }
      }
      run_.workCv_.notify_all();
      for (std::thread& thread : threads_) {
        if (thread.joinable()) thread.join();
      }
      threads_.clear();
    }

    TValidationRun& run_;
    std::vector<std::thread> threads_;
  };

  bool StopRequested() const { return request_.Stop != nullptr && request_.Stop->load(); }

  // ---- Worker threads ----

  void WorkerThread() {
    const auto& priority = request_.WorkerPriority;
    const bool prioritySet = !priority || SetCurrentThreadPriority(*priority);
    std::unique_lock lock(mutex_);
    ++workersStarted_;
    if (!prioritySet) priorityRefused_ = true;
    workCv_.notify_all();
    workCv_.wait(lock, [this] { return workersGo_ || shutdown_; });
    while (!shutdown_) {
      if (std::optional<TTask> task = TakeTask()) {
        RunTask(lock, *task);
      } else {
        workCv_.wait(lock);
      }
    }
  }

  // The next chunk in the sequential order of entries, tests and chunks; none when every chunk
  // is handed out or the entries ahead are as many as allowed. Called with the mutex held.
  std::optional<TTask> TakeTask() {
    while (!shutdown_ && !StopRequested() && queueEntry_ < entries_.size() &&
           queueEntry_ <= committingEntry_ + kEntriesAhead) {
      TEntryState& entry = OpenEntry(queueEntry_);
      if (entry.Cancelled || queuePosition_ == planned_.size()) {
        ++queueEntry_;
        queuePosition_ = 0;
        continue;
      }
      const TPlannedTest& planned = planned_[queuePosition_];
      // Nothing of the entry after a test that runs alone, until it has passed.
      if (planned.Test->RunsAlone() && entry.Passed <= queuePosition_) return std::nullopt;
      if (planned.Sequence != nullptr) {
        const std::shared_ptr<TSequenceRun>& run = OpenRun(queueEntry_, queuePosition_);
        if (run->NextChunk < planned.Chunks() &&
            planned.Bounds[run->NextChunk] <= run->LowestFailure.load()) {
          return TTask{run, &entry, queueEntry_, run->NextChunk++};
        }
      }
      ++queuePosition_;
    }
    return std::nullopt;
  }

  // Runs the task without the mutex, then records it. Called with the mutex held.
  void RunTask(std::unique_lock<std::mutex>& lock, const TTask& task) {
    ++tasksRunning_;
    lock.unlock();
    std::optional<TTextFailure> failure = CheckChunk(task);
    lock.lock();
    --tasksRunning_;
    CompleteChunk(task, std::move(failure));
    commitCv_.notify_all();
  }

  std::optional<TTextFailure> CheckChunk(const TTask& task) const {
    const TPlannedTest& planned = task.Run->Planned;
    const uint64_t begin = planned.Bounds[task.Chunk];
    TChunkContext context;
    context.Candidate = request_.Entries[task.EntryIndex].Func;
    context.Calls = request_.Calls;
    context.RandomStart = task.Run->RandomStart;
    context.Stop = request_.Stop;
    context.Cancelled = &task.Entry->Cancelled;
    context.LowestFailure = &task.Run->LowestFailure;
    try {
      return planned.Sequence->Check(context, begin, planned.Bounds[task.Chunk + 1]);
    } catch (...) {
      // Whatever else goes wrong inside a test (out of memory) leaves it, as in the driver.
      TTextFailure failure;
      failure.Index = begin;
      failure.Action = TFailureAction::LeaveTest;
      failure.Exception = std::current_exception();
      return failure;
    }
  }

  void CompleteChunk(const TTask& task, std::optional<TTextFailure> failure) {
    TSequenceRun& run = *task.Run;
    run.Done[task.Chunk] = true;
    while (run.DonePrefix < run.Done.size() && run.Done[run.DonePrefix]) ++run.DonePrefix;
    if (failure && failure->Index < run.LowestFailure.load()) {
      run.LowestFailure = failure->Index;
      run.FailureChunk = task.Chunk;
      run.Failure = std::move(failure);
    }
    const double cost = run.Planned.ChunkCosts[task.Chunk];
    run.DoneCost += cost;
    // Work for an entry whose verdict is in no longer counts: its share left the total then.
    if (!task.Entry->Cancelled) {
      task.Entry->DoneCost += cost;
      doneCost_ += cost;
    }
  }

  TEntryState& OpenEntry(std::size_t e) {
    std::unique_ptr<TEntryState>& entry = entries_[e];
    if (!entry) {
      entry = std::make_unique<TEntryState>();
      entry->RandomStart = e == committingEntry_
                               ? committedState_
                               : AdvanceRandomState(entries_[e - 1]->RandomStart, entryDraws_);
      entry->Runs.resize(planned_.size());
    }
    return *entry;
  }

  const std::shared_ptr<TSequenceRun>& OpenRun(std::size_t e, std::size_t position) {
    TEntryState& entry = OpenEntry(e);
    std::shared_ptr<TSequenceRun>& run = entry.Runs[position];
    if (!run) {
      const TPlannedTest& planned = planned_[position];
      run = std::make_shared<TSequenceRun>(
          planned, AdvanceRandomState(entry.RandomStart, planned.DrawsBefore));
    }
    return run;
  }

  // ---- The calling thread: commits in the sequential order ----

  // The entry's result; none when the run was stopped before its verdict.
  std::optional<TEntryResult> CommitEntry(std::size_t e) {
    TEntryState* entry = nullptr;
    {
      const std::lock_guard lock(mutex_);
      committingEntry_ = e;
      entry = &OpenEntry(e);
      // Every entry before it is committed: its start is known now.
      entry->RandomStart = committedState_;
    }
    workCv_.notify_all();
    const uint32_t entryStart = committedState_;
    TFailureReporter reporter;
    reporter.Candidate = request_.Entries[e].Func;
    reporter.Calls = request_.Calls;
    reporter.ShowErrorDialog = request_.ShowErrorDialog;
    reporter.MessageBox = request_.MessageBox;

    TEntryResult result;
    result.Verdict.Passed = true;
    for (std::size_t position = 0; position < planned_.size(); ++position) {
      if (StopRequested()) break;
      const int number = planned_[position].Test->Number();
      {
        const std::lock_guard lock(mutex_);
        committingPosition_ = position;
      }
      if (request_.OnTestStart) request_.OnTestStart(e, number);
      bool passed = false;
      try {
        passed = CommitTest(e, position, reporter, result.Verdict.Detail);
      } catch (TEntryEnd& end) {
        result.Exception = std::move(end.Exception);
        result.Faulted = !result.Exception;
        // A reason that the test gave stays; the exception of its report's second call is
        // secondary.
        if (result.Faulted) {
          result.Verdict.Detail = end.FaultReason;
        } else if (result.Verdict.Detail.empty()) {
          result.Verdict.Detail = ExceptionDetail(result.Exception);
        }
      } catch (...) {
        // The failure report's message box raised: that too leaves the test and the driver.
        result.Exception = std::current_exception();
        result.Verdict.Detail = ExceptionDetail(result.Exception);
      }
      if (StopRequested()) break;
      if (!passed) {
        result.Verdict.Passed = false;
        result.Verdict.FailingTest = number;
        break;
      }
      {
        const std::lock_guard lock(mutex_);
        entry->Passed = position + 1;
      }
      workCv_.notify_all();
    }
    const bool stopped = StopRequested();
    Settle(*entry, stopped || !result.Verdict.Passed);
    if (stopped) {
      committedState_ = entryStart;
      return std::nullopt;
    }
    return result;
  }

  // The entry needs no more work: its chunks stop, and what it will not do leaves the total.
  void Settle(TEntryState& entry, bool unfinished) {
    const std::lock_guard lock(mutex_);
    entry.Cancelled = true;
    if (unfinished) totalCost_ -= entryCost_ - entry.DoneCost;
    entry.Runs.clear();
  }

  bool CommitTest(std::size_t e, std::size_t position, const TFailureReporter& reporter,
                  std::string& detail) {
    const TPlannedTest& planned = planned_[position];
    if (planned.Sequence == nullptr) {
      if (planned.Test->RunsAlone()) WaitUntilNoTaskRuns();
      TCommitChecks checks(reporter, detail);
      return planned.Test->AsInline()->Run(checks);
    }
    std::shared_ptr<TSequenceRun> run;
    {
      const std::lock_guard lock(mutex_);
      run = OpenRun(e, position);
    }
    if (!WaitUntilReady(*run)) return false;
    std::optional<TTextFailure> failure;
    {
      const std::lock_guard lock(mutex_);
      failure = run->Failure;
    }
    if (planned.Draws != 0 && run->RandomStart != committedState_) {
      // It ran on an assumed state that an earlier entry's failure made wrong: again, here.
      failure = RecheckFromState(e, planned, committedState_);
    }
    const TSequenceTest& test = *planned.Sequence;
    committedState_ = AdvanceRandomState(
        committedState_, failure ? test.DrawsThrough(failure->Index + 1) : planned.Draws);
    if (!failure) return true;
    ActOnFailure(reporter, test.Number(), {failure->Text.c_str(), failure->Text.size()},
                 failure->Action, {failure->Result, failure->Exception}, failure->Reason);
    return false;
  }

  std::optional<TTextFailure> RecheckFromState(std::size_t e, const TPlannedTest& planned,
                                               uint32_t state) const {
    TChunkContext context;
    context.Candidate = request_.Entries[e].Func;
    context.Calls = request_.Calls;
    context.RandomStart = state;
    context.Stop = request_.Stop;
    return planned.Sequence->Check(context, 0, planned.Sequence->Count());
  }

  // Chunks handed out before (of entries already settled) end soon; none is handed out meanwhile.
  void WaitUntilNoTaskRuns() {
    std::unique_lock lock(mutex_);
    commitCv_.wait(lock, [this] { return tasksRunning_ == 0; });
  }

  // Waits until the run's outcome is known, working on chunks meanwhile; false when stopped.
  bool WaitUntilReady(const TSequenceRun& run) {
    std::unique_lock lock(mutex_);
    while (!run.Ready()) {
      if (StopRequested()) return false;
      if (std::optional<TTask> task = TakeTask()) {
        RunTask(lock, *task);
      } else {
        commitCv_.wait_for(lock, kProgressInterval);
      }
      ReportProgressIfDue(lock);
    }
    return true;
  }

  void ReportProgressIfDue(std::unique_lock<std::mutex>& lock) {
    if (!request_.OnProgress) return;
    const TClock::time_point now = TClock::now();
    if (now - lastProgress_ < kProgressInterval) return;
    lastProgress_ = now;
    TValidationProgress progress;
    progress.Entry = committingEntry_;
    progress.EntryCount = request_.Entries.size();
    const TPlannedTest& planned = planned_[committingPosition_];
    progress.Test = planned.Test->Number();
    const TEntryState& entry = *entries_[committingEntry_];
    if (planned.Sequence != nullptr && !entry.Runs.empty() && entry.Runs[committingPosition_]) {
      progress.TestFraction = entry.Runs[committingPosition_]->DoneCost / planned.Cost;
    }
    progress.RunFraction = totalCost_ > 0 ? std::min(1.0, doneCost_ / totalCost_) : 0;
    const double elapsed = std::chrono::duration<double>(now - start_).count();
    if (progress.RunFraction > 0) {
      progress.SecondsLeft = elapsed * (1 - progress.RunFraction) / progress.RunFraction;
    }
    lock.unlock();
    request_.OnProgress(progress);
    lock.lock();
  }

  const TRunRequest& request_;
  std::vector<TPlannedTest> planned_;
  double entryCost_ = 0;
  uint64_t entryDraws_ = 0;

  std::mutex mutex_;
  std::condition_variable workCv_;    // workers: more chunks may be handed out, or the end
  std::condition_variable commitCv_;  // the calling thread: a chunk is done
  std::vector<std::unique_ptr<TEntryState>> entries_;
  std::size_t queueEntry_ = 0;
  std::size_t queuePosition_ = 0;
  std::size_t committingEntry_ = 0;
  std::size_t committingPosition_ = 0;
  int workersStarted_ = 0;
  int tasksRunning_ = 0;
  bool priorityRefused_ = false;
  bool workersGo_ = false;
  bool shutdown_ = false;

  // Written by the calling thread only.
  uint32_t committedState_ = 0;

  double totalCost_ = 0;
  double doneCost_ = 0;
  TClock::time_point start_;
  TClock::time_point lastProgress_;
};

}  // namespace

std::vector<TEntryResult> RunValidation(const TRunRequest& request) {
  TValidationRun run(request);
  return run.Run();
}
