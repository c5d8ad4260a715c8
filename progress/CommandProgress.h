#pragma once

#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>

// Where a running command stands, as its worker last told it.
struct TCommandProgress {
  using TClock = std::chrono::steady_clock;

  // What the command does: "Validating", "Benchmarking".
  std::string Activity;
  // Bench Test's pass, from 1, and the number of passes; 0 for the other commands.
  int Pass = 0;
  int PassCount = 0;
  // The precise mode's round, from 1, and the number of rounds; 0 for the other modes.
  int Round = 0;
  int RoundCount = 0;
  // The entry now running, from 1, of the entries that the command runs; 0 before the first.
  std::size_t Entry = 0;
  std::size_t EntryCount = 0;
  std::string EntryName;
  // The step of that entry now running: "test 31", "SubBench2"; empty when none is told.
  std::string Step;
  // How much of that step is done, 0 to 1; negative when the worker does not tell.
  double StepFraction = -1;
  // How much of the whole command was done when the step started, and the share of the whole that
  // one step is, both 0 to 1. A step whose own progress is not told moves the display by the time
  // that the earlier steps took.
  double RunFraction = 0;
  double StepShare = 0;
  // The worker's own estimate; negative when it has none.
  double SecondsLeft = -1;
  TClock::time_point StepStarted{};
};

// What the window shows of a running command.
struct TProgressDisplay {
  // The status bar's text: "Validating 3 of 23: StrToInt32_GAV_Pas_24_a, test 31 (40 %), about
  // 5 min left".
  std::string Status;
  // The progress bar's text: "3 of 23", or with the pass and the round that the count is within:
  // "pass 2 of 3, round 3 of 100, 76 of 89".
  std::string Bar;
  // The bar's count is one of the whole run, so a percentage beside it agrees with it.
  bool BarCountsTheWholeRun = true;
  // 0 to 1.
  double Fraction = 0;
};

// The display of `progress` at `now` for a command that started at `started`.
TProgressDisplay DisplayProgress(const TCommandProgress& progress,
                                 TCommandProgress::TClock::time_point started,
                                 TCommandProgress::TClock::time_point now);

// "about 2 h 5 min left", "about 3 min left", "about 40 s left", "less than 5 s left".
std::string TimeLeftText(double seconds);

// The progress of one command, written by its worker between the steps of its work and read by
// the window's timer; the lock is never held while anything is measured.
class TProgressState {
 public:
  TCommandProgress Read() const;
  // Applies `change` to the progress under the lock.
  template <typename TChange>
  void Update(TChange&& change) {
    const std::lock_guard lock(mutex_);
    change(progress_);
  }
  void Reset(TCommandProgress progress);

 private:
  mutable std::mutex mutex_;
  TCommandProgress progress_;
};
