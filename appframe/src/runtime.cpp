/*
 * Runs work on two process-wide groups of detached threads, a small fixed one for tasks and a
 * growing one for jobs that may block. spawn queues on the first; spawn_blocking_raw runs its job
 * on the second and then queues the follow-up on the first. Each pool is made on first use and
 * guards its queue with its own mutex. Exceptions from tasks and jobs are reported on standard
 * error, as one leaving a thread would end the process.
 */
#include "appframe/runtime.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <thread>

namespace appframe::runtime {
namespace {

void run_guarded(std::move_only_function<void()>& f, const char* what) {
  try {
    f();
  } catch (...) {
    std::fprintf(stderr, "appframe: a %s ended with an exception\n", what);
  }
}

// Fixed workers for command tasks.
class TaskPool {
 public:
  TaskPool() {
    // hardware_concurrency may return 0 when the count is unknown; the clamp then gives 2 workers,
    // while 32 cores give 8.
    unsigned n = std::clamp(std::thread::hardware_concurrency(), 2u, 8u);
    for (unsigned i = 0; i < n; ++i) std::thread([this] { work(); }).detach();
  }
  void push(std::move_only_function<void()> task) {
    {
      std::lock_guard lock(mu_);
      queue_.push_back(std::move(task));
    }
    cv_.notify_one();
  }

 private:
  void work() {
    for (;;) {
      std::move_only_function<void()> task;
      {
        std::unique_lock lock(mu_);
        cv_.wait(lock, [&] { return !queue_.empty(); });
        task = std::move(queue_.front());
        queue_.pop_front();
      }
      // The lock is released by now, so other workers can take tasks and a task may itself call
      // spawn.
      run_guarded(task, "task");
    }
  }
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::move_only_function<void()>> queue_;
};

// Blocking jobs may wait for seconds each, so the pool grows a thread whenever no worker
// is idle (up to a cap) and idle workers leave after a while.
class BlockingPool {
 public:
  void push(std::move_only_function<void()> job) {
    bool grow = false;
    {
      std::lock_guard lock(mu_);
      queue_.push_back(std::move(job));
      // idle_ still counts a worker that was woken but has not taken its job, so it is compared
      // with the whole queue: 1 idle and 2 queued adds a thread, 2 idle and 2 queued wakes one.
      // threads_ rises under the lock, so parallel pushes cannot pass the cap.
      if (idle_ < queue_.size() && threads_ < kMaxThreads) {
        ++threads_;
        grow = true;
      }
    }
    if (grow) {
      std::thread([this] { work(); }).detach();
    } else {
      cv_.notify_one();
    }
  }

 private:
  static constexpr std::size_t kMaxThreads = 64;
  void work() {
    for (;;) {
      std::move_only_function<void()> job;
      {
        std::unique_lock lock(mu_);
        ++idle_;
        // The queue is checked once more at the timeout, still under the lock, so a worker leaves
        // only when no job is waiting.
        bool got = cv_.wait_for(lock, std::chrono::seconds(10), [&] { return !queue_.empty(); });
        --idle_;
        if (!got) {
          --threads_;
          return;
        }
        job = std::move(queue_.front());
        queue_.pop_front();
      }
      job();  // jobs catch for themselves (spawn_blocking_raw)
    }
  }
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::move_only_function<void()>> queue_;
  std::size_t idle_ = 0;
  std::size_t threads_ = 0;
};

// Never destroyed: detached workers use them until the process ends.
TaskPool& tasks() {
  static TaskPool* pool = new TaskPool;
  return *pool;
}
BlockingPool& blocking() {
  static BlockingPool* pool = new BlockingPool;
  return *pool;
}

}  // namespace

void spawn(std::move_only_function<void()> task) {
  tasks().push(std::move(task));
}

void spawn_blocking_raw(std::move_only_function<void()> job,
                        std::move_only_function<void(bool completed)> then) {
  blocking().push([job = std::move(job), then = std::move(then)]() mutable {
    bool completed = false;
    try {
      job();
      completed = true;
    } catch (...) {
      std::fprintf(stderr, "appframe: a blocking job ended with an exception\n");
    }
    // The follow-up runs even when the job threw, with completed false, so whoever waits for it is
    // told.
    spawn([then = std::move(then), completed]() mutable { then(completed); });
  });
}

}  // namespace appframe::runtime
