/*
 * Provides what commands share: the engine's preparation, the progress line, messages on standard
 * error, the output format and the context of a run. A shown progress line has a thread of its own
 * that redraws it every 250 milliseconds or when woken, while the command pauses it with Clear and
 * brings it back through Update. One mutex guards the flags and the drawing, so a cleared line is
 * not redrawn behind a message.
 */
#include "cli/CliOutput.h"

#include <pthread.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstring>
#include <ctime>

#include "benchmark/SubBench.h"
#include "registry/FunctionRegistry.h"
#include "sysinfo/QuilvarCPUID.h"
#include "sysinfo/SystemInfoUnit.h"
#include "validation/FailureReport.h"
#include "validation/ValidationSets.h"

void PrepareEngine() {
  BuildDataSets();
  ReadTimerFrequency();
  SortFunctions();
}

namespace {

constexpr auto kRedrawInterval = std::chrono::milliseconds(250);
// Back to the start of the line, and the line erased.
constexpr const char* kEraseLine = "\r\033[K";

// The line cut to the terminal's width: a line that wraps could not be redrawn in place.
std::string FittedToTerminal(std::string text) {
  winsize size{};
  // With 80 columns a text of 80 bytes or more is cut to 79, which keeps the last column free.
  // When standard error is no terminal, ioctl fails and the text stays whole.
  if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 1 &&
      text.size() >= size.ws_col) {
    text.resize(size.ws_col - 1u);
  }
  return text;
}

}  // namespace

bool ProgressWanted(const TCliArguments& args) {
  if (args.Has("--progress") && args.Has("--no-progress")) {
    throw TUsageError("--progress and --no-progress exclude each other");
  }
  if (args.Has("--progress")) return true;
  if (args.Has("--no-progress")) return false;
  return isatty(STDERR_FILENO) == 1;
}

TProgress::TProgress(bool shown, TCommandProgress start)
    : shown_(shown), started_(TCommandProgress::TClock::now()) {
  state_.Reset(std::move(start));
  // The thread starts last, once the state is set. paused_ begins as true, so nothing is drawn
  // before the first Update.
  if (shown_) drawer_ = std::thread([this] { DrawUntilEnd(); });
}

TProgress::~TProgress() {
  if (!shown_) return;
  {
    // ended_ is set under the mutex, or the drawer could test it, miss the wake-up and sleep out
    // its interval. Clear comes after the join, so no redraw can follow it.
    const std::lock_guard lock(mutex_);
    ended_ = true;
  }
  wake_.notify_one();
  drawer_.join();
  Clear();
}

void TProgress::LeaveProcessor(int processor) {
  if (!shown_ || processor < 0 || processor >= CPU_SETSIZE) return;
  const pthread_t drawer = drawer_.native_handle();
  cpu_set_t allowed;
  if (pthread_getaffinity_np(drawer, sizeof allowed, &allowed) != 0) return;
  CPU_CLR(processor, &allowed);
  // A drawer allowed on that processor alone stays where it is.
  if (CPU_COUNT(&allowed) > 0) pthread_setaffinity_np(drawer, sizeof allowed, &allowed);
}

void TProgress::Clear() {
  if (!shown_) return;
  const std::lock_guard lock(mutex_);
  // Set even when no line is on the screen, or the drawer could put one there right after.
  paused_ = true;
  if (!drawn_) return;
  std::cerr << kEraseLine << std::flush;
  drawn_ = false;
}

void TProgress::Resume() {
  if (!shown_) return;
  {
    const std::lock_guard lock(mutex_);
    // A line that is not paused is left to its timer, so frequent updates do not each force a
    // redraw.
    if (!paused_) return;
    paused_ = false;
  }
  wake_.notify_one();
}

void TProgress::Redraw() {
  const std::string text =
      DisplayProgress(state_.Read(), started_, TCommandProgress::TClock::now()).Status;
  std::cerr << kEraseLine << FittedToTerminal(text) << std::flush;
  drawn_ = true;
}

void TProgress::DrawUntilEnd() {
  std::unique_lock lock(mutex_);
  while (!ended_) {
    if (!paused_) Redraw();
    // The wait releases the mutex, which lets Clear and Resume in; a wake-up without a reason
    // merely draws once more.
    wake_.wait_for(lock, kRedrawInterval);
  }
}

void ReportFailure(const std::string& name, const std::string& what, const std::string& detail) {
  std::cerr << "strtoint32-cli: " << name << " failed " << what;
  if (!detail.empty()) std::cerr << " (" << MessageWithVisibleNuls(detail) << ")";
  std::cerr << '\n';
}

void ReportStop(int signal) {
  if (signal == 0) return;
  // The GNU function returns the name without its prefix, "INT" for SIGINT, and null for a number
  // it does not know.
  const char* const name = sigabbrev_np(signal);
  std::cerr << "strtoint32-cli: stopped by SIG" << (name != nullptr ? name : "?")
            << "; what was complete is written\n";
}

int StoppedExitCode(int signal) {
  return 128 + signal;
}

TFormat FormatOption(const TCliArguments& args) {
  const std::string format = args.Value("--format", "text");
  if (format == "text") return TFormat::Text;
  if (format == "json") return TFormat::Json;
  if (format == "csv") return TFormat::Csv;
  throw TUsageError("--format is text, json or csv, not '" + format + "'");
}

TRunContext CurrentRunContext() {
  return {"strtoint32-cli",       ProgramVersionText(),
          ProcessorDescription(), OperatingSystemDescription(),
          TargetText(),           Iso8601Utc(std::time(nullptr))};
}
