#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

// The calls of a command's worker thread into the user-interface thread, which alone touches the
// window and the report. The thread that creates the object is the user-interface thread; the
// window runs RunPending() there whenever the wake call tells it that tasks wait.
class TUserInterfaceTasks {
 public:
  // Raised by Invoke once the window has closed the queue: the command is to end without a trace.
  struct TClosed {};

  TUserInterfaceTasks();
  TUserInterfaceTasks(const TUserInterfaceTasks&) = delete;
  TUserInterfaceTasks& operator=(const TUserInterfaceTasks&) = delete;

  // Called from any thread after a task has been queued; it must make the user-interface thread
  // call RunPending() soon and must not run it itself.
  void SetWake(std::function<void()> wake);

  bool OnUserInterfaceThread() const;

  // Runs `task` on the user-interface thread and waits until it has run; an exception of the task
  // is raised again here. On the user-interface thread it runs at once. TClosed once closed.
  void Invoke(const std::function<void()>& task);
  // Queues `task` without waiting for it; dropped once closed.
  void Post(std::function<void()> task);

  // On the user-interface thread: runs the tasks queued so far, oldest first.
  void RunPending();
  // For a caller without an event loop: waits up to `timeout` for a task, then runs what is queued.
  void WaitAndRunPending(std::chrono::milliseconds timeout);

  // Drops every queued task, releases every waiting Invoke with TClosed, refuses later tasks.
  void Close();

 private:
  // What a waiting Invoke is told: the task has run (with its error) or was dropped.
  struct TCompletion;
  struct TTask {
    std::function<void()> Run;
    std::shared_ptr<TCompletion> Completion;
  };

  void Enqueue(TTask task);

  const std::thread::id userInterfaceThread_;
  std::function<void()> wake_;
  mutable std::mutex mutex_;
  std::condition_variable queued_;
  std::deque<TTask> tasks_;
  bool closed_ = false;
};
