#include "validation/IsolatedValidation.h"

#include <dlfcn.h>
#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>

#include "benchmark/BenchmarkData.h"
#include "candidates/SysUtils.h"
#include "validation/IsolationProtocol.h"

// Why forking is safe here, although the parent may run other threads (the window's): the child
// has only the thread that forked, and every lock another thread held stays locked in it for
// good. So the child touches only what glibc makes usable after fork or what no parent thread
// holds: malloc (glibc takes its arena locks around fork and re-initialises them in the child),
// thread creation (the stack cache lock is reset too), C++ exceptions (the unwinder finds frames
// through _dl_find_object, without a lock), the engine (whose locks and threads belong to one run
// of ValidateEntries, made in the child), the checked calls' signal handlers and signal stacks,
// the socket to the parent and _exit. It never touches standard streams, Qt, or anything of the
// front end, and it never returns into the caller's code: static destructors and atexit handlers
// of the parent's program do not run in it, not even when a candidate calls exit.

namespace {

using TClock = std::chrono::steady_clock;

// How often the parent looks at the stop flag while a child works.
constexpr int kStopPollMilliseconds = 50;
// What a child that has lost its parent ends with; nobody reads it.
constexpr int kParentGoneExitCode = 70;

// ---- The child

bool inValidationChild = false;

// In a child, exit ends the process at once with its status, as _exit would: the static
// destructors and atexit handlers of the program must not run there, while the child's other
// threads still use those objects (a candidate that calls exit in a worker thread would hang or
// crash the child at random), and they belong to the parent's program anyway.
void EndChildOnExit(int status, void*) {
  if (inValidationChild) _exit(status);
}

// Registered in the parent, once: in a child, a lock another parent thread held during the fork
// could block the registration for good. It ends a child that reaches exit by a way the
// definition of exit below does not see (glibc's own calls of it).
void InstallChildExitHandler() {
  static std::once_flag installed;
  std::call_once(installed, [] { on_exit(EndChildOnExit, nullptr); });
}

}  // namespace

// The program's exit, in place of the C library's: in a child it ends the process before anything
// else runs. Before any handler registered with on_exit, exit runs the calling thread's
// thread_local destructors and the handlers registered after it, among them the destructors of
// the statics the child made while validating, which other threads of the child still use: a
// candidate that called exit then hung its child, or crashed it, at random.
extern "C" void exit(int status) noexcept {
  if (inValidationChild) _exit(status);
  using TExit = void (*)(int);
  static const auto libraryExit = reinterpret_cast<TExit>(dlsym(RTLD_NEXT, "exit"));
  libraryExit(status);
  __builtin_unreachable();
}

namespace {

bool SendAll(int channel, const std::string& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n = send(channel, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

// Every call of the engine becomes a message to the parent; a failure report waits for the
// parent's answer, so that it is as modal as in the parent's own process.
class TChildListener final : public TValidationListener {
 public:
  explicit TChildListener(int channel) : channel_(channel) {}

  void ShowFailureReport(const std::string& caption, const std::string& message) override {
    Send(TFailureReportMessage{caption, message});
    char answer = 0;
    ssize_t n;
    do {
      n = recv(channel_, &answer, 1, 0);
    } while (n < 0 && errno == EINTR);
    if (n != 1) _exit(kParentGoneExitCode);
  }
  void EntryValidated(std::size_t, const TValidationVerdict& verdict) override { Send(verdict); }
  void Progress(const TValidationProgress& progress) override { Send(progress); }

  void Send(const TIsolationMessage& message) {
    if (!SendAll(channel_, EncodeFrame(message))) _exit(kParentGoneExitCode);
  }

 private:
  const int channel_;
};

[[noreturn]] void RunChild(const TFunctionEntry& entry, const TValidationSettings& settings,
                           int channel, pid_t parent) {
  inValidationChild = true;
  // The child ends with its parent, however the parent ends.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != parent) _exit(kParentGoneExitCode);
  // A Ctrl-C at the terminal reaches the whole process group: the parent decides whether the run
  // stops, and ends the child itself, so that an interrupt never becomes the entry's failure.
  signal(SIGINT, SIG_IGN);
  signal(SIGTERM, SIG_IGN);
  TChildListener listener(channel);
  try {
    ValidateEntries(std::span<const TFunctionEntry>(&entry, 1), settings, listener);
    listener.Send(TRandomStateMessage{RandomState});
  } catch (...) {
    listener.Send(TRaisedMessage{ExceptionDetail(std::current_exception())});
  }
  _exit(0);
}

// ---- The parent

// A child that validates one entry, from its fork to its reaping. Destroying it kills a child
// that is still there.
class TValidationChild {
 public:
  TValidationChild(const TFunctionEntry& entry, const TValidationSettings& settings) {
    int channels[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, channels) != 0) {
      RaiseLastOSError("socketpair", errno);
    }
    // Output the parent has buffered must not be written twice: a candidate that calls exit
    // flushes the child's copy of the buffers.
    std::cout.flush();
    std::fflush(nullptr);
    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ < 0) {
      const int error = errno;
      close(channels[0]);
      close(channels[1]);
      RaiseLastOSError("fork", error);
    }
    if (pid_ == 0) {
      close(channels[0]);
      RunChild(entry, settings, channels[1], parent);
    }
    close(channels[1]);
    channel_ = channels[0];
  }
  ~TValidationChild() {
    if (pid_ > 0) Kill();
    close(channel_);
  }
  TValidationChild(const TValidationChild&) = delete;
  TValidationChild& operator=(const TValidationChild&) = delete;

  int Channel() const { return channel_; }

  // Lets the child go on after a failure report. A child that is gone meanwhile is seen at the
  // end of its messages.
  void Answer() {
    const char answer = kFailureReportAnswered;
    ssize_t n;
    do {
      n = send(channel_, &answer, 1, MSG_NOSIGNAL);
    } while (n < 0 && errno == EINTR);
  }

  void Kill() {
    // Never kill(-1, ...) or kill(0, ...): those signal whole groups of processes.
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    Reap();
  }

  // Waits for the child's end; its wait status, none when the system has lost it (SIGCHLD set to
  // be ignored reaps children unasked).
  std::optional<int> Reap() {
    if (pid_ <= 0) return std::nullopt;
    int status = 0;
    pid_t reaped;
    do {
      reaped = waitpid(pid_, &status, 0);
    } while (reaped < 0 && errno == EINTR);
    pid_ = -1;
    if (reaped < 0) return std::nullopt;
    return status;
  }

 private:
  pid_t pid_ = -1;
  int channel_ = -1;
};

std::string SecondsText(double seconds) {
  char text[32];
  const std::to_chars_result written = std::to_chars(text, text + sizeof text, seconds);
  return std::string(text, written.ptr);
}

// How a child that gave no verdict ended.
std::string EndDescription(std::optional<int> status) {
  const std::string process = "the validation process ";
  if (!status) return process + "ended without a verdict";
  if (WIFEXITED(*status)) {
    return process + "exited with code " + std::to_string(WEXITSTATUS(*status));
  }
  if (WIFSIGNALED(*status)) {
    const int signal = WTERMSIG(*status);
    if (signal == SIGABRT) return process + "aborted";
    const char* const name = sigabbrev_np(signal);
    return process + "was killed by " +
           (name != nullptr ? "SIG" + std::string(name) : "signal " + std::to_string(signal));
  }
  return process + "ended without a verdict";
}

TValidationVerdict FailedWith(std::string detail) {
  return {false, 0, std::move(detail)};
}

// The time a child may go without showing an advance; none without a call timeout.
class TSilenceLimit {
 public:
  explicit TSilenceLimit(double callTimeoutSeconds)
      : seconds_(callTimeoutSeconds > 0 ? callTimeoutSeconds + kSilenceMarginSeconds : 0) {
    Restart();
  }

  void Restart() { since_ = TClock::now(); }
  bool Passed() const { return seconds_ > 0 && TClock::now() - since_ >= Limit(); }
  // How long a wait for the child may last: until the limit, and short enough to see a stop.
  int WaitMilliseconds(bool stoppable) const {
    int wait = stoppable ? kStopPollMilliseconds : -1;
    if (seconds_ > 0) {
      const auto left =
          std::chrono::ceil<std::chrono::milliseconds>(Limit() - (TClock::now() - since_));
      const int leftMs =
          static_cast<int>(std::max<std::chrono::milliseconds::rep>(0, left.count()));
      wait = wait < 0 ? leftMs : std::min(wait, leftMs);
    }
    return wait;
  }
  std::string Description() const {
    return "the validation process did not answer within " + SecondsText(seconds_) + " s";
  }

 private:
  std::chrono::duration<double> Limit() const { return std::chrono::duration<double>(seconds_); }

  const double seconds_;
  TClock::time_point since_;
};

// Where the child's entry stands in the whole run.
struct TRunPosition {
  std::size_t Entry = 0;
  std::size_t EntryCount = 0;
  TClock::time_point Start;
};

// The child's progress on its entry as progress of the run: entries count alike.
TValidationProgress RunProgress(const TValidationProgress& child, const TRunPosition& position) {
  TValidationProgress progress = child;
  progress.Entry = position.Entry;
  progress.EntryCount = position.EntryCount;
  progress.RunFraction =
      (static_cast<double>(position.Entry) + std::clamp(child.RunFraction, 0.0, 1.0)) /
      static_cast<double>(position.EntryCount);
  const double elapsed = std::chrono::duration<double>(TClock::now() - position.Start).count();
  progress.SecondsLeft =
      progress.RunFraction > 0 ? elapsed * (1 - progress.RunFraction) / progress.RunFraction : -1;
  return progress;
}

bool Advanced(const std::optional<TValidationProgress>& last, const TValidationProgress& next) {
  return !last || last->Test != next.Test || last->TestFraction != next.TestFraction ||
         last->RunFraction != next.RunFraction;
}

bool StopRequested(const std::atomic<bool>* stop) {
  return stop != nullptr && stop->load();
}

enum class TReadResult { Data, Nothing, End };

// Waits up to `milliseconds` (-1 without limit) for the child's next bytes.
TReadResult ReadFromChild(int channel, TFrameDecoder& decoder, int milliseconds) {
  pollfd readable{channel, POLLIN, 0};
  const int ready = poll(&readable, 1, milliseconds);
  if (ready < 0 && errno == EINTR) return TReadResult::Nothing;
  if (ready == 0) return TReadResult::Nothing;
  char bytes[64 * 1024];
  ssize_t n;
  do {
    n = recv(channel, bytes, sizeof bytes, 0);
  } while (n < 0 && errno == EINTR);
  if (n <= 0) return TReadResult::End;
  decoder.Append(bytes, static_cast<std::size_t>(n));
  return TReadResult::Data;
}

// What the child has said so far.
struct TChildReport {
  std::optional<TValidationVerdict> Verdict;
  std::optional<uint32_t> FinalRandomState;
  std::optional<std::string> Raised;
  std::optional<TValidationProgress> LastProgress;
};

// Makes the listener calls of one message, in the parent.
void Relay(const TIsolationMessage& message, TValidationChild& child, const TRunPosition& position,
           TValidationListener& listener, TSilenceLimit& silence, TChildReport& report) {
  if (const auto* box = std::get_if<TFailureReportMessage>(&message)) {
    listener.ShowFailureReport(box->Caption, box->Message);
    child.Answer();
    silence.Restart();
  } else if (const auto* progress = std::get_if<TValidationProgress>(&message)) {
    if (Advanced(report.LastProgress, *progress)) silence.Restart();
    report.LastProgress = *progress;
    listener.Progress(RunProgress(*progress, position));
  } else if (const auto* verdict = std::get_if<TValidationVerdict>(&message)) {
    report.Verdict = *verdict;
    silence.Restart();
  } else if (const auto* state = std::get_if<TRandomStateMessage>(&message)) {
    report.FinalRandomState = state->State;
  } else if (const auto* raised = std::get_if<TRaisedMessage>(&message)) {
    report.Raised = raised->Detail;
  }
}

// Validates one entry in a child of its own: its verdict, or none when the run was stopped.
std::optional<TValidationVerdict> ValidateInChild(const TFunctionEntry& entry,
                                                  const TRunPosition& position,
                                                  const TValidationSettings& settings,
                                                  TValidationListener& listener,
                                                  const std::atomic<bool>* stop) {
  TValidationChild child(entry, settings);
  TFrameDecoder decoder;
  TSilenceLimit silence(settings.Calls.TimeoutSeconds);
  TChildReport report;
  for (;;) {
    if (StopRequested(stop)) {
      child.Kill();
      return std::nullopt;
    }
    if (silence.Passed()) {
      child.Kill();
      return FailedWith(silence.Description());
    }
    const TReadResult read =
        ReadFromChild(child.Channel(), decoder, silence.WaitMilliseconds(stop != nullptr));
    if (read == TReadResult::End) break;
    try {
      TIsolationMessage message;
      while (decoder.Next(message)) Relay(message, child, position, listener, silence, report);
    } catch (const TMalformedFrame&) {
      child.Kill();
      return FailedWith("the validation process sent a malformed message");
    }
  }
  const std::optional<int> status = child.Reap();
  const bool exitedNormally = status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0;
  if (exitedNormally && report.Raised) {
    throw Exception("the validation process failed: " + *report.Raised);
  }
  if (exitedNormally && report.Verdict && report.FinalRandomState && !decoder.HasPartialFrame()) {
    RandomState = *report.FinalRandomState;
    return report.Verdict;
  }
  return FailedWith(EndDescription(status));
}

}  // namespace

std::vector<TValidationVerdict> ValidateEntriesIsolated(std::span<const TFunctionEntry> entries,
                                                        const TValidationSettings& settings,
                                                        TValidationListener& listener,
                                                        const std::atomic<bool>* stop) {
  // The children inherit the priority of the thread that forks them.
  if (settings.WorkerPriority && !SetCurrentThreadPriority(*settings.WorkerPriority)) {
    RaiseThreadPriorityFailed(*settings.WorkerPriority);
  }
  InstallChildExitHandler();
  const TClock::time_point start = TClock::now();
  std::vector<TValidationVerdict> verdicts;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (StopRequested(stop)) break;
    std::optional<TValidationVerdict> verdict =
        ValidateInChild(entries[i], {i, entries.size(), start}, settings, listener, stop);
    if (!verdict) break;
    verdicts.push_back(std::move(*verdict));
    listener.EntryValidated(i, verdicts.back());
  }
  return verdicts;
}
