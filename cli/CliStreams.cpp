/*
 * Guards the three standard descriptors, tracks whether standard output still works, and splits a
 * descriptor's bytes into lines. The output failure is shared, sticky state: once noticed it is
 * reported until ResetStandardOutput. TLineReader moves begin_ towards end_ and refills only when
 * they meet.
 */
#include "cli/CliStreams.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <system_error>

namespace {

// errno when the output's failure was first noticed; -1 while it has not failed.
int outputFailure = -1;

}  // namespace

void ReserveStandardDescriptors() {
  for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    // Only EBADF means the descriptor is closed; any other outcome leaves it alone.
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free number: fd itself, since the lower ones are open by now.
    const int reserved = open("/dev/null", fd == STDIN_FILENO ? O_WRONLY : O_RDONLY);
    if (reserved >= 0 && reserved != fd) {
      dup2(reserved, fd);
      close(reserved);
    }
  }
}

bool StandardOutputWritten() {
  if (outputFailure >= 0) return false;
  // Cleared so that a failure which sets no error number is stored as 0, giving the general "write
  // error" text instead of a stale reason.
  errno = 0;
  std::cout.flush();
  const bool flushed = std::fflush(stdout) == 0;
  if (flushed && std::cout.good() && std::ferror(stdout) == 0) return true;
  outputFailure = errno;
  return false;
}

std::string StandardOutputFailure() {
  return outputFailure > 0 ? std::strerror(outputFailure) : "write error";
}

void ResetStandardOutput() {
  outputFailure = -1;
  std::cout.clear();
  std::clearerr(stdout);
}

TLineReader::TLineReader(int fd, std::size_t maxLineLength)
    : fd_(fd), maxLineLength_(maxLineLength) {}

bool TLineReader::Fill() {
  for (;;) {
    const ssize_t n = read(fd_, buffer_, sizeof buffer_);
    if (n >= 0) {
      begin_ = 0;
      end_ = static_cast<std::size_t>(n);
      return n > 0;
    }
    // A read interrupted by a signal is tried again; other errors go to the caller.
    if (errno != EINTR) throw std::system_error(errno, std::generic_category());
  }
}

TLineReader::TResult TLineReader::Next(std::string& line) {
  line.clear();
  bool tooLong = false;
  bool any = false;
  for (;;) {
    if (begin_ == end_ && !Fill()) {
      // Nothing read since the last LF means the end; otherwise the input ended inside a line,
      // which still counts.
      if (!any) return TResult::End;
      return tooLong ? TResult::TooLong : TResult::Line;
    }
    any = true;
    const char* const start = buffer_ + begin_;
    const char* const stop = buffer_ + end_;
    const char* const newline = std::find(start, stop, '\n');
    const std::size_t length = static_cast<std::size_t>(newline - start);
    // With a limit of 10 and 8 bytes held, a piece of 5 makes 13: the line is dropped, and tooLong
    // keeps its later pieces out as well.
    if (!tooLong && line.size() + length <= maxLineLength_) {
      line.append(start, length);
    } else {
      tooLong = true;
      line.clear();
    }
    begin_ += length;
    if (newline != stop) {
      ++begin_;
      return tooLong ? TResult::TooLong : TResult::Line;
    }
  }
}
