/*
 * Carries tasks from other threads to the user-interface thread through a queue guarded by a
 * mutex. Enqueue adds a task and wakes the window, RunPending takes tasks out and runs them, and a
 * TCompletion brings the outcome back to a waiting Invoke. Close empties the queue and makes
 * Enqueue refuse what comes later.
 */
#include "app/UserInterfaceTasks.h"

struct TUserInterfaceTasks::TCompletion {
  std::mutex Mutex;
  std::condition_variable Done;
  bool Finished = false;
  bool Dropped = false;
  std::exception_ptr Error;

  void Finish(bool dropped, std::exception_ptr error) {
    {
      const std::lock_guard lock(Mutex);
      Finished = true;
      Dropped = dropped;
      Error = std::move(error);
    }
    Done.notify_all();
  }
};

TUserInterfaceTasks::TUserInterfaceTasks() : userInterfaceThread_(std::this_thread::get_id()) {}

void TUserInterfaceTasks::SetWake(std::function<void()> wake) {
  const std::lock_guard lock(mutex_);
  wake_ = std::move(wake);
}

bool TUserInterfaceTasks::OnUserInterfaceThread() const {
  return std::this_thread::get_id() == userInterfaceThread_;
}

void TUserInterfaceTasks::Enqueue(TTask task) {
  std::function<void()> wake;
  {
    const std::lock_guard lock(mutex_);
    if (closed_) {
      if (task.Completion) task.Completion->Finish(true, nullptr);
      return;
    }
    tasks_.push_back(std::move(task));
    // Copied under the lock but called after it, so that a wake function which uses this queue
    // does not deadlock.
    wake = wake_;
  }
  queued_.notify_all();
  if (wake) wake();
}

void TUserInterfaceTasks::Invoke(const std::function<void()>& task) {
  // Waiting here would never end, since this thread is the one that runs the queue.
  if (OnUserInterfaceThread()) {
    task();
    return;
  }
  auto completion = std::make_shared<TCompletion>();
  Enqueue(TTask{task, completion});
  std::unique_lock lock(completion->Mutex);
  completion->Done.wait(lock, [&] { return completion->Finished; });
  if (completion->Dropped) throw TClosed{};
  if (completion->Error) std::rethrow_exception(completion->Error);
}

void TUserInterfaceTasks::Post(std::function<void()> task) {
  Enqueue(TTask{std::move(task), nullptr});
}

// One task at a time leaves the queue, so that a task which runs a nested event loop (a modal
// box) lets the later ones run inside it in their order.
void TUserInterfaceTasks::RunPending() {
  for (;;) {
    TTask task;
    {
      const std::lock_guard lock(mutex_);
      if (tasks_.empty()) return;
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    std::exception_ptr error;
    try {
      task.Run();
    } catch (...) {
      error = std::current_exception();
    }
    // An Invoke gets the error in its own thread. A posted task has no one waiting, so its error
    // leaves RunPending and later tasks stay queued.
    if (task.Completion) {
      task.Completion->Finish(false, error);
    } else if (error) {
      std::rethrow_exception(error);
    }
  }
}

void TUserInterfaceTasks::WaitAndRunPending(std::chrono::milliseconds timeout) {
  {
    std::unique_lock lock(mutex_);
    queued_.wait_for(lock, timeout, [this] { return !tasks_.empty() || closed_; });
  }
  RunPending();
}

void TUserInterfaceTasks::Close() {
  std::deque<TTask> dropped;
  {
    const std::lock_guard lock(mutex_);
    closed_ = true;
    // Taken out under the lock, so the waiting threads are released without holding it.
    dropped.swap(tasks_);
  }
  for (TTask& task : dropped) {
    if (task.Completion) task.Completion->Finish(true, nullptr);
  }
}
