#include "supervision/SupervisedChild.h"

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
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <mutex>

#include "candidates/SysUtils.h"

namespace {

using TClock = std::chrono::steady_clock;

// How often the parent looks at the stop flag while a child works.
constexpr int kStopPollMilliseconds = 50;
// What a child that has lost its parent ends with; nobody reads it.
constexpr int kParentGoneExitCode = 70;

bool inSupervisedChild = false;

// In a child, exit ends the process at once with its status, as _exit would: the static
// destructors and atexit handlers of the program must not run there, while the child's other
// threads still use those objects (a candidate that calls exit in a worker thread would hang or
// crash the child at random), and they belong to the parent's program anyway.
void EndChildOnExit(int status, void*) {
  if (inSupervisedChild) _exit(status);
}

// Registered in the parent, once: in a child, a lock another parent thread held during the fork
// could block the registration for good. It ends a child that reaches exit by a way the
// definition of exit below does not see (glibc's own calls of it).
void InstallChildExitHandler() {
  static std::once_flag installed;
  std::call_once(installed, [] { on_exit(EndChildOnExit, nullptr); });
}

bool SendAll(int channel, const char* bytes, std::size_t count) {
  std::size_t sent = 0;
  while (sent < count) {
    const ssize_t n = send(channel, bytes + sent, count - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

[[noreturn]] void RunChild(const TSupervisedChild::TBody& body, int channel, pid_t parent) {
  inSupervisedChild = true;
  // The child ends with its parent, however the parent ends.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != parent) _exit(kParentGoneExitCode);
  // A Ctrl-C at the terminal reaches the whole process group: the parent decides whether the run
  // stops, and ends the child itself, so that an interrupt never becomes the entry's failure.
  signal(SIGINT, SIG_IGN);
  signal(SIGTERM, SIG_IGN);
  body(channel);
  _exit(0);
}

}  // namespace

// The program's exit, in place of the C library's: in a child it ends the process before anything
// else runs. Before any handler registered with on_exit, exit runs the calling thread's
// thread_local destructors and the handlers registered after it, among them the destructors of
// the statics the child made while working, which other threads of the child still use: a
// candidate that called exit then hung its child, or crashed it, at random.
extern "C" void exit(int status) noexcept {
  if (inSupervisedChild) _exit(status);
  using TExit = void (*)(int);
  static const auto libraryExit = reinterpret_cast<TExit>(dlsym(RTLD_NEXT, "exit"));
  libraryExit(status);
  __builtin_unreachable();
}

TSupervisedChild::TSupervisedChild(const TBody& body) {
  InstallChildExitHandler();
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
    RunChild(body, channels[1], parent);
  }
  close(channels[1]);
  channel_ = channels[0];
}

TSupervisedChild::~TSupervisedChild() {
  if (pid_ > 0) Kill();
  close(channel_);
}

void TSupervisedChild::Answer(const std::string& bytes) {
  SendAll(channel_, bytes.data(), bytes.size());
}

void TSupervisedChild::Kill() {
  // Never kill(-1, ...) or kill(0, ...): those signal whole groups of processes.
  if (pid_ <= 0) return;
  kill(pid_, SIGKILL);
  Reap();
}

std::optional<int> TSupervisedChild::Reap() {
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

void SendToParent(int channel, const TIsolationMessage& message) {
  const std::string frame = EncodeFrame(message);
  if (!SendAll(channel, frame.data(), frame.size())) _exit(kParentGoneExitCode);
}

std::string ReceiveFromParent(int channel, std::size_t count) {
  std::string bytes(count, '\0');
  std::size_t received = 0;
  while (received < count) {
    const ssize_t n = recv(channel, bytes.data() + received, count - received, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) _exit(kParentGoneExitCode);
    received += static_cast<std::size_t>(n);
  }
  return bytes;
}

std::string ChildEndDescription(const std::string& process, std::optional<int> status) {
  if (status && WIFEXITED(*status)) {
    return process + " exited with code " + std::to_string(WEXITSTATUS(*status));
  }
  if (status && WIFSIGNALED(*status)) {
    const int signal = WTERMSIG(*status);
    if (signal == SIGABRT) return process + " aborted";
    const char* const name = sigabbrev_np(signal);
    return process + " was killed by " +
           (name != nullptr ? "SIG" + std::string(name) : "signal " + std::to_string(signal));
  }
  return process + " ended without a verdict";
}

bool EndedNormally(std::optional<int> status) {
  return status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0;
}

void TSilenceLimit::Reset(double seconds) {
  seconds_ = seconds > 0 ? seconds + kSilenceMarginSeconds : 0;
  Restart();
}

bool TSilenceLimit::Passed() const {
  return seconds_ > 0 && TClock::now() - since_ >= Limit();
}

int TSilenceLimit::WaitMilliseconds(bool stoppable) const {
  int wait = stoppable ? kStopPollMilliseconds : -1;
  if (seconds_ > 0) {
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(Limit() - (TClock::now() - since_));
    const int leftMs = static_cast<int>(std::max<std::chrono::milliseconds::rep>(0, left.count()));
    wait = wait < 0 ? leftMs : std::min(wait, leftMs);
  }
  return wait;
}

std::string TSilenceLimit::Description(const std::string& process) const {
  return process + " did not answer within " + SecondsText(seconds_) + " s";
}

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

std::string SecondsText(double seconds) {
  char text[32];
  const std::to_chars_result written = std::to_chars(text, text + sizeof text, seconds);
  return std::string(text, written.ptr);
}
