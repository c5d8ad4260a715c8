#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

// A shell command run as a child process with pipes to its three standard streams, so that a test
// can redirect them as a user would (">/dev/full", ">&-") and talk to it line by line.

struct TChildRun {
  int ExitCode = -1;  // -1 when it did not exit normally
  std::string Out;
  std::string Err;
};

class TChildProcess {
 public:
  explicit TChildProcess(const std::string& shellCommand);
  ~TChildProcess();
  TChildProcess(const TChildProcess&) = delete;
  TChildProcess& operator=(const TChildProcess&) = delete;

  // Writes all of `data` to its standard input.
  void Write(std::string_view data);
  // The next line of its standard output, without the LF; none when the output ends or nothing
  // arrives within `timeoutSeconds` (a guard against a hanging test, not a measurement).
  std::optional<std::string> ReadLine(int timeoutSeconds);
  // Feeds `input` and closes standard input, reads both outputs to their end and waits for it.
  TChildRun Finish(std::string_view input = {});

 private:
  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  int err_ = -1;
  std::string pendingOut_;
};

// The command run to its end with `input` on its standard input.
TChildRun RunShell(const std::string& shellCommand, std::string_view input = {});
