#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "supervision/IsolationProtocol.h"

// A child process forked to run part of the engine's work for its parent, which supervises it: a
// socket between the two carries the child's messages (IsolationProtocol.h) and the parent's
// answers, and the parent reaps the child however it ends.
//
// Why forking is safe here, although the parent may run other threads (the window's): the child
// has only the thread that forked, and every lock another thread held stays locked in it for
// good. So the child touches only what glibc makes usable after fork or what no parent thread
// holds: malloc (glibc takes its arena locks around fork and re-initialises them in the child),
// thread creation (the stack cache lock is reset too), C++ exceptions (the unwinder finds frames
// through _dl_find_object, without a lock), the engine (whose locks and threads belong to one run
// made in the child), the checked calls' signal handlers and signal stacks, the socket to the
// parent and _exit. It never touches standard streams, Qt, or anything of the front end, and it
// never returns into the caller's code: static destructors and atexit handlers of the parent's
// program do not run in it, not even when a candidate calls exit.
//
// The child is a copy of the parent: it has the same registered entries (those of libraries
// loaded at start-up included), data sets and random generator state.

class TSupervisedChild {
 public:
  // What the child does with its end of the socket; the child ends with _exit(0) after it.
  using TBody = std::function<void(int channel)>;

  explicit TSupervisedChild(const TBody& body);
  // Kills a child that is still there.
  ~TSupervisedChild();
  TSupervisedChild(const TSupervisedChild&) = delete;
  TSupervisedChild& operator=(const TSupervisedChild&) = delete;

  int Channel() const { return channel_; }
  // Sends bytes to the child; a child that is gone meanwhile is seen at the end of its messages.
  void Answer(const std::string& bytes);
  void Kill();
  // Waits for the child's end; its wait status, none when the system has lost it (SIGCHLD set to
  // be ignored reaps children unasked).
  std::optional<int> Reap();

 private:
  pid_t pid_ = -1;
  int channel_ = -1;
};

// In a child: sends the frame of `message` to the parent, and ends the child when the parent is
// gone.
void SendToParent(int channel, const TIsolationMessage& message);
// In a child: waits for `count` bytes from the parent, and ends the child when the parent is gone.
std::string ReceiveFromParent(int channel, std::size_t count);

// How a child that did not finish its work ended: "the validation process exited with code 0",
// "... was killed by SIGSEGV", "... aborted". `process` names it ("the validation process").
std::string ChildEndDescription(const std::string& process, std::optional<int> status);

// True when the child ended by itself, with exit code 0.
bool EndedNormally(std::optional<int> status);

// How much longer than the longest legitimate silence a child may stay silent: room for its own
// watchdog to end a call and report it first.
inline constexpr double kSilenceMarginSeconds = 2.0;

// The time a child may go without showing an advance; none for 0 seconds.
class TSilenceLimit {
 public:
  explicit TSilenceLimit(double seconds) { Reset(seconds); }

  // A new limit, counted from now; an allowed silence of `seconds` plus the margin, none for 0.
  void Reset(double seconds);
  void Restart() { since_ = std::chrono::steady_clock::now(); }
  bool Passed() const;
  // How long a wait for the child may last: until the limit, and short enough to see a stop.
  int WaitMilliseconds(bool stoppable) const;
  // "the validation process did not answer within 12 s"
  std::string Description(const std::string& process) const;

 private:
  std::chrono::duration<double> Limit() const { return std::chrono::duration<double>(seconds_); }

  double seconds_ = 0;
  std::chrono::steady_clock::time_point since_;
};

enum class TReadResult { Data, Nothing, End };

// Waits up to `milliseconds` (-1 without limit) for the child's next bytes.
TReadResult ReadFromChild(int channel, TFrameDecoder& decoder, int milliseconds);

// "1.5": seconds as the messages give them.
std::string SecondsText(double seconds);
