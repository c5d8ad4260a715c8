// The progress line on a terminal and the stop on SIGINT or SIGTERM: each command runs in a child
// of the test process, with test candidates registered, its standard output on a pipe and its
// standard error on a pipe or a pseudo-terminal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "cli/CliMain.h"
#include "registry/FunctionRegistry.h"
#include "results/JsonReader.h"
#include "startup/ProgramStartup.h"

namespace {

// Like the reference, except that it returns 1 for "0" followed by a NUL (test 6).
int32_t WrongAfterNul(const char* chars, std::size_t length) {
  if (chars != nullptr && std::string_view(chars, length) == std::string_view("0\0", 2)) return 1;
  return ReferenceStrToInt32(chars, length);
}

// Every call takes seconds: a stop waits for the call to return.
int32_t Slow(const char* chars, std::size_t length) {
  std::this_thread::sleep_for(std::chrono::seconds(6));
  return ReferenceStrToInt32(chars, length);
}

// The reference, except that its first call takes a second and a half.
int32_t SlowFirstCall(const char* chars, std::size_t length) {
  static std::atomic<bool> called = false;
  if (!called.exchange(true)) std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  return ReferenceStrToInt32(chars, length);
}

const std::string kWrongAfterNul = "StrToInt32_TST_Pas_11_a";
const std::string kSlowFirstCall = "StrToInt32_TST_Pas_13_a";
const std::string kSlow = "StrToInt32_TST_Pas_12_a";
const std::string kReference = "StrToInt32_RTL_Pas_1_a";
// Guards against a hanging test; not a measurement.
constexpr int kGuardMilliseconds = 120000;

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// strtoint32-cli in a child process, from its fork to its end.
class TCliChild {
 public:
  TCliChild(const std::vector<std::string>& args, bool errorOnTerminal) {
    int out[2];
    if (pipe(out) != 0) throw std::runtime_error("pipe");
    std::fflush(nullptr);
    std::cout.flush();
    if (errorOnTerminal) {
      winsize size{};
      size.ws_row = 24;
      size.ws_col = 200;
      pid_ = forkpty(&err_, nullptr, nullptr, &size);
    } else {
      int err[2];
      if (pipe(err) != 0) throw std::runtime_error("pipe");
      pid_ = fork();
      if (pid_ == 0) dup2(err[1], STDERR_FILENO);
      close(err[1]);
      err_ = err[0];
      if (pid_ == 0) close(err_);
    }
    if (pid_ < 0) throw std::runtime_error("fork");
    if (pid_ == 0) {
      dup2(out[1], STDOUT_FILENO);
      close(out[0]);
      close(out[1]);
      const int code = RunCli(args);
      std::cout.flush();
      std::cerr.flush();
      _exit(code);
    }
    close(out[1]);
    out_ = out[0];
  }
  ~TCliChild() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    close(out_);
    close(err_);
  }
  TCliChild(const TCliChild&) = delete;
  TCliChild& operator=(const TCliChild&) = delete;

  // Reads both outputs until standard error holds `text`; false when they end first.
  bool WaitForError(const std::string& text) {
    return WaitUntil([&] { return Contains(Err, text); });
  }
  template <typename TCondition>
  bool WaitUntil(const TCondition& condition) {
    while (!condition()) {
      if (!ReadSome()) return false;
    }
    return true;
  }

  void Signal(int signal) { kill(pid_, signal); }

  // True while the child has not ended.
  bool Running() {
    if (pid_ <= 0) return false;
    if (waitpid(pid_, &status_, WNOHANG) == 0) return true;
    pid_ = -1;
    return false;
  }

  // Reads both outputs to their end and waits for the child: its wait status.
  int Finish() {
    while (ReadSome()) {
    }
    if (pid_ > 0) waitpid(pid_, &status_, 0);
    pid_ = -1;
    return status_;
  }

  std::string Out;
  std::string Err;

 private:
  // False when both outputs have ended or nothing came in time.
  bool ReadSome() {
    pollfd fds[2] = {{outOpen_ ? out_ : -1, POLLIN, 0}, {errOpen_ ? err_ : -1, POLLIN, 0}};
    if (!outOpen_ && !errOpen_) return false;
    if (poll(fds, 2, kGuardMilliseconds) <= 0) return false;
    ReadFrom(fds[0], out_, Out, outOpen_);
    ReadFrom(fds[1], err_, Err, errOpen_);
    return true;
  }

  // A pseudo-terminal whose other side has closed answers EIO rather than an end of file.
  static void ReadFrom(const pollfd& polled, int fd, std::string& into, bool& open) {
    if (!open || polled.revents == 0) return;
    char buffer[4096];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) {
      open = false;
      return;
    }
    into.append(buffer, static_cast<std::size_t>(n));
  }

  pid_t pid_ = -1;
  int status_ = 0;
  int out_ = -1;
  int err_ = -1;
  bool outOpen_ = true;
  bool errOpen_ = true;
};

// The round the last progress line showed; 0 before the first.
int LastRound(const std::string& err) {
  const std::size_t at = err.rfind("round ");
  return at == std::string::npos ? 0 : std::atoi(err.c_str() + at + 6);
}

int ExitCode(int status) {
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class CliInterrupt : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    InitialiseModules();
    RegisterFunction(kWrongAfterNul, WrongAfterNul);
    RegisterFunction(kSlow, Slow);
    RegisterFunction(kSlowFirstCall, SlowFirstCall);
  }
};

struct TProgressCase {
  bool ErrorOnTerminal;
  std::vector<std::string> Options;
  bool Shown;
};

// Each run is stopped once its line has had time to show: the progress is told every quarter of
// a second.
TEST_F(CliInterrupt, TheProgressLineIsOnATerminalOrAskedForAndClearedAtTheEnd) {
  const TProgressCase cases[] = {
      {true, {}, true},
      {false, {}, false},
      {false, {"--progress"}, true},
      {true, {"--no-progress"}, false},
  };
  const std::string line = "\r\033[KValidating 1 of 1: " + kReference + ", test ";
  for (const TProgressCase& c : cases) {
    std::vector<std::string> args = {"validate", "--faster", "--spec-only",
                                     "--jobs",   "2",        kReference};
    args.insert(args.end(), c.Options.begin(), c.Options.end());
    TCliChild cli(args, c.ErrorOnTerminal);
    if (c.Shown) {
      EXPECT_TRUE(cli.WaitForError(line)) << cli.Err;
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    }
    cli.Signal(SIGINT);
    const int status = cli.Finish();
    const std::string what = std::string(c.ErrorOnTerminal ? "terminal " : "pipe ") +
                             (c.Options.empty() ? "" : c.Options[0]) + ": " + cli.Err;
    EXPECT_EQ(ExitCode(status), 130) << what;
    EXPECT_TRUE(cli.Out.empty()) << what;
    EXPECT_TRUE(Contains(cli.Err, "stopped by SIGINT")) << what;
    if (c.Shown) {
      // Cleared before the message that ends the run.
      const std::size_t message = cli.Err.rfind("strtoint32-cli: stopped");
      EXPECT_NE(message, std::string::npos);
      EXPECT_EQ(cli.Err.rfind("\r\033[K", message) + 4, message) << what;
      EXPECT_LT(cli.Err.rfind("Validating"), message) << what;
    } else {
      EXPECT_FALSE(Contains(cli.Err, "Validating")) << what;
      EXPECT_FALSE(Contains(cli.Err, "\033")) << what;
    }
  }
}

TEST_F(CliInterrupt, ProgressAndNoProgressTogetherAreAUsageError) {
  TCliChild cli({"validate", "--progress", "--no-progress", kWrongAfterNul}, false);
  EXPECT_EQ(ExitCode(cli.Finish()), 2);
  EXPECT_TRUE(Contains(cli.Err, "--progress and --no-progress exclude each other")) << cli.Err;
}

struct TSignalCase {
  int Signal;
  int ExitCode;
  const char* Name;
};

const TSignalCase kSignals[] = {{SIGINT, 130, "SIGINT"}, {SIGTERM, 143, "SIGTERM"}};

TEST_F(CliInterrupt, ASignalDuringAJsonValidationWritesTheCompleteVerdicts) {
  for (const TSignalCase& c : kSignals) {
    TCliChild cli({"validate", "--faster", "--spec-only", "--jobs", "1", "--progress", "--format",
                   "json", kWrongAfterNul, kReference, kWrongAfterNul},
                  false);
    // The second entry runs: the first one's verdict is known.
    ASSERT_TRUE(cli.WaitForError("Validating 2 of 3")) << cli.Err;
    cli.Signal(c.Signal);
    EXPECT_EQ(ExitCode(cli.Finish()), c.ExitCode) << c.Name << ": " << cli.Err;
    EXPECT_TRUE(Contains(cli.Err, std::string("stopped by ") + c.Name)) << cli.Err;
    const TJson document = TJsonReader::Read(cli.Out);
    EXPECT_TRUE(document["context"]["stopped"].Bool());
    const TJsonArray& results = document["results"].Array();
    ASSERT_EQ(results.size(), 1u) << cli.Out;
    EXPECT_EQ(results[0]["name"].String(), std::u32string(U"StrToInt32_TST_Pas_11_a"));
    EXPECT_EQ(results[0]["verdict"].String(), U"Failed");
    EXPECT_EQ(results[0]["failing_test"].Number(), 6);
  }
}

TEST_F(CliInterrupt, ACompleteRunSaysNothingOfAStop) {
  TCliChild cli({"validate", "--faster", "--spec-only", "--format", "json", kWrongAfterNul}, false);
  EXPECT_EQ(ExitCode(cli.Finish()), 1);
  const std::vector<std::string> keys = TJsonReader::Read(cli.Out)["context"].Keys();
  EXPECT_EQ(std::count(keys.begin(), keys.end(), "stopped"), 0) << cli.Out;
  EXPECT_FALSE(Contains(cli.Err, "stopped")) << cli.Err;
}

TEST_F(CliInterrupt, ASecondInterruptEndsTheProgramAtOnce) {
  TCliChild cli({"validate", "--faster", "--jobs", "1", "--in-process", kSlow}, false);
  // The first call under way takes seconds: in the program's own process the first stop still
  // waits for it when the second interrupt comes.
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  cli.Signal(SIGINT);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ASSERT_TRUE(cli.Running()) << "the first interrupt ended the program";
  cli.Signal(SIGINT);
  const int status = cli.Finish();
  ASSERT_TRUE(WIFSIGNALED(status)) << "exit code " << ExitCode(status) << ": " << cli.Err;
  EXPECT_EQ(WTERMSIG(status), SIGINT);
  EXPECT_TRUE(cli.Out.empty()) << cli.Out;
}

// The run's five rounds are one per block: a run stopped before its last round has too few for a
// figure, and says so (the engine's tests show the figures of a schedule with more rounds).
TEST_F(CliInterrupt, ASignalDuringAPreciseBenchmarkWritesAValidDocument) {
  TCliChild cli({"benchmark", "--precise", "--progress", "--format", "json", kReference}, false);
  ASSERT_TRUE(cli.WaitUntil([&] { return LastRound(cli.Err) >= 2; })) << cli.Err;
  cli.Signal(SIGINT);
  EXPECT_EQ(ExitCode(cli.Finish()), 130) << cli.Err;
  EXPECT_TRUE(Contains(cli.Err, "stopped by SIGINT")) << cli.Err;
  EXPECT_TRUE(Contains(cli.Err, "too few rounds were run")) << cli.Err;
  const TJson document = TJsonReader::Read(cli.Out);
  EXPECT_TRUE(document["context"]["stopped"].Bool());
  EXPECT_TRUE(document["results"].Array().empty()) << cli.Out;
}

// A run until an interval width goes on until it is stopped here: the benchmark process ends its
// visit and tells the rounds it completed, which give the figures and the verdicts.
TEST_F(CliInterrupt, AStoppedRunUntilAnIntervalWidthGivesTheRoundsItCompleted) {
  TCliChild cli(
      {"benchmark", "--precise", "--until", "0.001", "--baseline", "StrToInt32_GAV_Pas_24_a",
       "--progress", "--format", "json", "StrToInt32_GAV_Pas_24_b"},
      false);
  ASSERT_TRUE(cli.WaitUntil([&] { return LastRound(cli.Err) >= 9; })) << cli.Err;
  cli.Signal(SIGINT);
  EXPECT_EQ(ExitCode(cli.Finish()), 130) << cli.Err;
  const TJson document = TJsonReader::Read(cli.Out);
  EXPECT_TRUE(document["context"]["stopped"].Bool());
  EXPECT_EQ(document["context"]["ended_by"].String(), U"stop");
  EXPECT_GE(document["context"]["rounds"].Number(), 8);
  const TJsonArray& results = document["results"].Array();
  ASSERT_EQ(results.size(), 1u) << cli.Out;
  EXPECT_FALSE(results[0]["total"].IsNull());
  EXPECT_FALSE(results[0]["ratio_low"].IsNull());
  EXPECT_NE(results[0]["verdict"].String(), U"unknown");
}

TEST_F(CliInterrupt, APreciseBenchmarkStoppedBeforeItsRoundsSaysSo) {
  TCliChild cli({"benchmark", "--precise", "--progress", "--format", "json", kSlowFirstCall},
                false);
  // The check's first call still waits when the signal comes: no round runs.
  ASSERT_TRUE(cli.WaitForError("check before timing")) << cli.Err;
  cli.Signal(SIGTERM);
  EXPECT_EQ(ExitCode(cli.Finish()), 143) << cli.Err;
  EXPECT_TRUE(Contains(cli.Err, "stopped by SIGTERM")) << cli.Err;
  EXPECT_TRUE(Contains(cli.Err, "too few rounds were run")) << cli.Err;
  const TJson document = TJsonReader::Read(cli.Out);
  EXPECT_TRUE(document["context"]["stopped"].Bool());
  EXPECT_TRUE(document["results"].Array().empty()) << cli.Out;
}

}  // namespace
