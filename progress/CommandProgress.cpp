/*
 * Turns a snapshot of a running command into the status text, bar text and fraction that a window
 * shows, and guards the live snapshot with a mutex. A worker writes through TProgressState; a
 * reader takes a copy with Read and hands it to DisplayProgress, which works on that copy without
 * the lock. `started` and `now` must come from the same steady clock as StepStarted, since their
 * differences drive the guessed step and the time left.
 */
#include "progress/CommandProgress.h"

#include <algorithm>
#include <cmath>

namespace {

// A step whose progress is not told is never shown as finished before the worker says so.
constexpr double kLargestGuessedStepFraction = 0.95;

double Seconds(TCommandProgress::TClock::duration duration) {
  return std::chrono::duration<double>(duration).count();
}

// Rounds down, so a fraction of 0.999 shows as 99 % and 100 % appears only at the full fraction.
std::string Percent(double fraction) {
  return std::to_string(static_cast<int>(std::floor(std::clamp(fraction, 0.0, 1.0) * 100))) + " %";
}

// How far the current step has come: as told, or by the mean time of the steps before it.
double GuessedStepFraction(const TCommandProgress& progress,
                           TCommandProgress::TClock::time_point started,
                           TCommandProgress::TClock::time_point now) {
  if (progress.StepFraction >= 0) return std::min(progress.StepFraction, 1.0);
  if (progress.StepShare <= 0 || progress.RunFraction <= 0) return 0;
  // With RunFraction 0.2 and StepShare 0.05, four steps are done; if they took 40 s, the mean is
  // 10 s, and 6 s into the current step the guess is 0.6.
  const double stepsDone = progress.RunFraction / progress.StepShare;
  const double meanStepSeconds = Seconds(progress.StepStarted - started) / stepsDone;
  if (meanStepSeconds <= 0) return 0;
  return std::min(Seconds(now - progress.StepStarted) / meanStepSeconds,
                  kLargestGuessedStepFraction);
}

}  // namespace

std::string TimeLeftText(double seconds) {
  if (seconds < 5) return "less than 5 s left";
  const long total = std::lround(seconds);
  if (total < 60) return "about " + std::to_string(total) + " s left";
  // Rounds to the nearest minute before splitting off the hours: 3569 s gives 59 min, 3570 s gives
  // 1 h 0 min.
  const long minutes = (total + 30) / 60;
  if (minutes < 60) return "about " + std::to_string(minutes) + " min left";
  return "about " + std::to_string(minutes / 60) + " h " + std::to_string(minutes % 60) +
         " min left";
}

TProgressDisplay DisplayProgress(const TCommandProgress& progress,
                                 TCommandProgress::TClock::time_point started,
                                 TCommandProgress::TClock::time_point now) {
  const double stepFraction = GuessedStepFraction(progress, started, now);
  const double fraction =
      std::clamp(progress.RunFraction + progress.StepShare * stepFraction, 0.0, 1.0);

  TProgressDisplay display;
  display.Fraction = fraction;
  // The pass and the round that the entries are counted within, outermost first.
  std::string within;
  if (progress.PassCount > 0) {
    within = "pass " + std::to_string(progress.Pass) + " of " + std::to_string(progress.PassCount);
  }
  if (progress.RoundCount > 0) {
    within += (within.empty() ? "" : ", ") + std::string("round ") +
              std::to_string(progress.Round) + " of " + std::to_string(progress.RoundCount);
  }
  display.BarCountsTheWholeRun = within.empty();
  const std::string entries = progress.EntryCount > 0 ? std::to_string(progress.Entry) + " of " +
                                                            std::to_string(progress.EntryCount)
                                                      : std::string();
  display.Bar = within.empty() || entries.empty() ? within + entries : within + ", " + entries;

  std::string& status = display.Status;
  status = progress.Activity;
  if (!within.empty()) status += ", " + within + ",";
  if (progress.Entry > 0) {
    status += " " + entries + ": " + progress.EntryName;
    if (!progress.Step.empty()) {
      status += ", " + progress.Step;
      if (progress.StepFraction >= 0) status += " (" + Percent(progress.StepFraction) + ")";
    }
  }
  double secondsLeft = progress.SecondsLeft;
  const double elapsed = Seconds(now - started);
  // Extrapolates at the mean pace so far when the worker gives no estimate: 60 s elapsed at 0.25
  // leaves 180 s. A zero fraction would divide by zero, so no time is shown until some progress
  // exists.
  if (secondsLeft < 0 && fraction > 0) secondsLeft = elapsed * (1 - fraction) / fraction;
  if (secondsLeft >= 0 && fraction > 0) status += ", " + TimeLeftText(secondsLeft);
  return display;
}

TCommandProgress TProgressState::Read() const {
  const std::lock_guard lock(mutex_);
  return progress_;
}

void TProgressState::Reset(TCommandProgress progress) {
  const std::lock_guard lock(mutex_);
  progress_ = std::move(progress);
}
