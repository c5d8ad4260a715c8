#include "supervision/StopSignals.h"

#include <signal.h>

#include <csignal>
#include <iterator>

namespace {

// Written by the handler: lock-free atomics and a sig_atomic_t only.
std::atomic<bool>* stopFlag = nullptr;
volatile std::sig_atomic_t stopSignal = 0;

static_assert(std::atomic<bool>::is_always_lock_free);

constexpr int kStopSignals[] = {SIGINT, SIGTERM};
struct sigaction previousActions[std::size(kStopSignals)];

void AskToStop(int signal) {
  if (stopSignal != 0 && signal == SIGINT) {
    // The second Ctrl-C: the default action ends the program as the shell expects of it.
    std::signal(SIGINT, SIG_DFL);
    raise(SIGINT);
    return;
  }
  if (stopSignal == 0) stopSignal = signal;
  stopFlag->store(true);
}

}  // namespace

TStopOnSignals::TStopOnSignals(std::atomic<bool>& stop) {
  stopFlag = &stop;
  stopSignal = 0;
  struct sigaction action {};
  action.sa_handler = AskToStop;
  sigemptyset(&action.sa_mask);
  // Reads and waits go on after the handler: the engines look at the flag themselves.
  action.sa_flags = SA_RESTART;
  for (std::size_t i = 0; i < std::size(kStopSignals); ++i) {
    sigaction(kStopSignals[i], &action, &previousActions[i]);
  }
}

TStopOnSignals::~TStopOnSignals() {
  for (std::size_t i = 0; i < std::size(kStopSignals); ++i) {
    sigaction(kStopSignals[i], &previousActions[i], nullptr);
  }
}

int TStopOnSignals::Signal() const {
  return stopSignal;
}
