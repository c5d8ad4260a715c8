/*
 * Runs a shell command behind three pipes and exchanges data with it. The constructor forks and
 * keeps the parent's pipe ends. Write and ReadLine serve a dialogue, and output read beyond a line
 * waits in pendingOut_ until the next ReadLine or Finish takes it. Finish ends the dialogue by
 * serving the three pipes together and reaping the child; without it the destructor kills the
 * child.
 */
#include "tests/cli/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <vector>

namespace {

void MakePipe(int fds[2]) {
  // Close-on-exec keeps the child from inheriting the write end of its own input, which would hide
  // the end of that input from it. The dup2 copies do not carry the flag.
  if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
}

void CloseFd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

// Appends what can be read now; false at the end of the stream.
bool ReadSome(int fd, std::string& into) {
  char buffer[65536];
  const ssize_t n = read(fd, buffer, sizeof buffer);
  if (n > 0) into.append(buffer, static_cast<std::size_t>(n));
  return n > 0 || (n < 0 && errno == EINTR);
}

}  // namespace

TChildProcess::TChildProcess(const std::string& shellCommand) {
  // A child that stops reading must not kill the test with SIGPIPE; the child gets the default.
  signal(SIGPIPE, SIG_IGN);
  int in[2], out[2], err[2];
  MakePipe(in);
  MakePipe(out);
  MakePipe(err);
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    signal(SIGPIPE, SIG_DFL);
    dup2(in[0], STDIN_FILENO);
    dup2(out[1], STDOUT_FILENO);
    dup2(err[1], STDERR_FILENO);
    execl("/bin/sh", "sh", "-c", shellCommand.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  // While the parent held these write ends, its reads would never meet the end of the output.
  close(in[0]);
  close(out[1]);
  close(err[1]);
  in_ = in[1];
  out_ = out[0];
  err_ = err[0];
}

TChildProcess::~TChildProcess() {
  CloseFd(in_);
  CloseFd(out_);
  CloseFd(err_);
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
}

void TChildProcess::Write(std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = write(in_, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
}

std::optional<std::string> TChildProcess::ReadLine(int timeoutSeconds) {
  for (;;) {
    const std::size_t newline = pendingOut_.find('\n');
    if (newline != std::string::npos) {
      std::string line = pendingOut_.substr(0, newline);
      pendingOut_.erase(0, newline + 1);
      return line;
    }
    pollfd ready{out_, POLLIN, 0};
    // The time limit starts anew with each wait, so a line arriving in pieces may take longer in
    // total.
    if (poll(&ready, 1, timeoutSeconds * 1000) <= 0) return std::nullopt;
    if (!ReadSome(out_, pendingOut_)) return std::nullopt;
  }
}

TChildRun TChildProcess::Finish(std::string_view input) {
  TChildRun run;
  run.Out = std::move(pendingOut_);
  // A blocking write could wait for a child that is itself blocked on a full output pipe.
  if (in_ >= 0) fcntl(in_, F_SETFL, O_NONBLOCK);
  while (out_ >= 0 || err_ >= 0) {
    if (input.empty()) CloseFd(in_);
    std::vector<pollfd> fds;
    if (in_ >= 0) fds.push_back({in_, POLLOUT, 0});
    if (out_ >= 0) fds.push_back({out_, POLLIN, 0});
    if (err_ >= 0) fds.push_back({err_, POLLIN, 0});
    if (poll(fds.data(), fds.size(), -1) < 0) continue;
    for (const pollfd& fd : fds) {
      if (fd.revents == 0) continue;
      if (fd.fd == in_) {
        const ssize_t n = write(in_, input.data(), input.size());
        if (n > 0) input.remove_prefix(static_cast<std::size_t>(n));
        // The child has closed its input; emptying the rest makes the next round close the pipe.
        if (n < 0 && errno != EAGAIN && errno != EINTR) input = {};
      } else if (fd.fd == out_) {
        if (!ReadSome(out_, run.Out)) CloseFd(out_);
      } else if (!ReadSome(err_, run.Err)) {
        CloseFd(err_);
      }
    }
  }
  CloseFd(in_);
  int status = 0;
  waitpid(pid_, &status, 0);
  // Keeps the destructor from signalling a process id that has already been reaped.
  pid_ = -1;
  run.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

TChildRun RunShell(const std::string& shellCommand, std::string_view input) {
  return TChildProcess(shellCommand).Finish(input);
}
