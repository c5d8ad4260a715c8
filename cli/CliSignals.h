#pragma once

#include <atomic>

// While it lives, SIGINT and SIGTERM ask the running command to stop at its next safe point, as
// the window's Stop does: the stop flag is set and the signal kept for the exit code. A second
// SIGINT ends the program at once.
class TStopOnSignals {
 public:
  TStopOnSignals();
  ~TStopOnSignals();
  TStopOnSignals(const TStopOnSignals&) = delete;
  TStopOnSignals& operator=(const TStopOnSignals&) = delete;

  // The flag for the engine; the command may set it too.
  std::atomic<bool>& StopFlag() const;
  // The signal that asked for the stop; 0 when none did.
  int Signal() const;
  // 128 plus the signal, the shell's convention: 130 for SIGINT, 143 for SIGTERM.
  int ExitCode() const;
  // "strtoint32-cli: stopped by SIGINT; what was complete is written" on standard error, when a
  // signal stopped the run.
  void ReportStop() const;
};
