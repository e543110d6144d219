#include "main_thread.h"

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include <glib.h>

#include "appframe/app.h"

namespace appframe::detail {
namespace {

enum class LoopState { NotStarted, Running, Gone };

struct Job {
  std::move_only_function<void()> fn;
  bool finished = false;  // ran, or dropped because the loop ended
  bool ran = false;
};

// All hand-over state sits behind one lock; jobs are short and contention is negligible.
struct HandOver {
  std::mutex mu;
  std::condition_variable cv;
  std::deque<std::shared_ptr<Job>> queue;
  LoopState state = LoopState::NotStarted;
  std::thread::id main_id;
  bool main_known = false;
};

HandOver& hand_over() {
  static HandOver* h = new HandOver;  // never destroyed: threads may outlive main's statics
  return *h;
}

gboolean drain(gpointer) {
  auto& h = hand_over();
  for (;;) {
    std::shared_ptr<Job> job;
    {
      std::lock_guard lock(h.mu);
      if (h.queue.empty()) break;
      job = std::move(h.queue.front());
      h.queue.pop_front();
    }
    job->fn();
    job->fn = nullptr;
    {
      std::lock_guard lock(h.mu);
      job->ran = true;
      job->finished = true;
    }
    h.cv.notify_all();
  }
  return G_SOURCE_REMOVE;
}

std::shared_ptr<Job> enqueue(std::move_only_function<void()> f) {
  auto& h = hand_over();
  auto job = std::make_shared<Job>();
  job->fn = std::move(f);
  {
    std::lock_guard lock(h.mu);
    if (h.state == LoopState::Gone) return nullptr;
    h.queue.push_back(job);
  }
  g_idle_add_full(G_PRIORITY_DEFAULT, drain, nullptr, nullptr);
  return job;
}

}  // namespace

void adopt_main_thread() {
  auto& h = hand_over();
  std::lock_guard lock(h.mu);
  h.main_id = std::this_thread::get_id();
  h.main_known = true;
}

void main_loop_started() {
  auto& h = hand_over();
  std::lock_guard lock(h.mu);
  h.state = LoopState::Running;
}

void main_loop_ended() {
  auto& h = hand_over();
  std::deque<std::shared_ptr<Job>> dropped;
  {
    std::lock_guard lock(h.mu);
    h.state = LoopState::Gone;
    dropped.swap(h.queue);
    for (auto& job : dropped) job->finished = true;
  }
  h.cv.notify_all();
  // Dropped closures are destroyed here, on the main thread, outside the lock.
  for (auto& job : dropped) job->fn = nullptr;
}

bool main_loop_gone() {
  auto& h = hand_over();
  std::lock_guard lock(h.mu);
  return h.state == LoopState::Gone;
}

Result<void> run_on_main_and_wait(std::move_only_function<void()> f) {
  if (on_main_thread()) {
    f();
    return {};
  }
  auto job = enqueue(std::move(f));
  if (!job) return fail("the event loop has ended");
  auto& h = hand_over();
  std::unique_lock lock(h.mu);
  h.cv.wait(lock, [&] { return job->finished; });
  if (!job->ran) return fail("the event loop has ended");
  return {};
}

bool post_to_main(std::move_only_function<void()> f) {
  return enqueue(std::move(f)) != nullptr;
}

bool wait_until(const std::function<bool()>& done) {
  auto& h = hand_over();
  std::unique_lock lock(h.mu);
  h.cv.wait(lock, [&] { return done() || h.state == LoopState::Gone; });
  return done();
}

void notify_main_waiters(const std::function<void()>& set_done) {
  auto& h = hand_over();
  {
    std::lock_guard lock(h.mu);
    set_done();
  }
  h.cv.notify_all();
}

}  // namespace appframe::detail

namespace appframe {

bool on_main_thread() {
  auto& h = detail::hand_over();
  std::lock_guard lock(h.mu);
  return h.main_known && h.main_id == std::this_thread::get_id();
}

Result<void> run_on_main_thread(std::move_only_function<void()> f) {
  return detail::run_on_main_and_wait(std::move(f));
}

}  // namespace appframe
