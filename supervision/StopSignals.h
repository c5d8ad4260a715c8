#pragma once

#include <atomic>

// While it lives, SIGINT and SIGTERM ask the running command to stop at its next safe point, as
// the window's Stop does: `stop` is set and the signal kept. A second SIGINT ends the program at
// once. The signals do what they did before once it is gone. One at a time.
class TStopOnSignals {
 public:
  explicit TStopOnSignals(std::atomic<bool>& stop);
  ~TStopOnSignals();
  TStopOnSignals(const TStopOnSignals&) = delete;
  TStopOnSignals& operator=(const TStopOnSignals&) = delete;

  // The signal that asked for the stop; 0 when none did.
  int Signal() const;
};
