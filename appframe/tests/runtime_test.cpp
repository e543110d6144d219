// The task pool, the blocking pool and hand-overs to the main thread.
#include <gtest/gtest.h>

#include <glib.h>

#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>

#include "app_core.h"
#include "appframe/app.h"
#include "appframe/runtime.h"
#include "main_thread.h"

using namespace std::chrono_literals;

namespace {

TEST(Runtime, SpawnedTasksRunOffTheCallingThread) {
  std::promise<std::thread::id> ran;
  appframe::runtime::spawn([&] { ran.set_value(std::this_thread::get_id()); });
  auto f = ran.get_future();
  ASSERT_EQ(f.wait_for(5s), std::future_status::ready);
  EXPECT_NE(f.get(), std::this_thread::get_id());
}

TEST(Runtime, ATaskThatThrowsDoesNotTakeItsWorkerDown) {
  // Far more throwing tasks than workers: each worker must survive its throw.
  for (int i = 0; i < 32; ++i) appframe::runtime::spawn([] { throw std::runtime_error("x"); });
  std::promise<void> later;
  appframe::runtime::spawn([&] { later.set_value(); });
  EXPECT_EQ(later.get_future().wait_for(5s), std::future_status::ready);
}

TEST(Runtime, BlockingJobsReportTheirResultOrNoResult) {
  struct Case {
    bool throws;
    std::optional<int> expected;
  };
  for (Case c : {Case{false, 42}, Case{true, std::nullopt}}) {
    std::promise<std::optional<int>> got;
    appframe::runtime::spawn_blocking<int>(
        [c]() -> int {
          if (c.throws) throw std::runtime_error("job failed");
          return 42;
        },
        [&](std::optional<int> r) { got.set_value(r); });
    auto f = got.get_future();
    ASSERT_EQ(f.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(f.get(), c.expected);
  }
}

TEST(Runtime, BlockingJobsDoNotStarveTasks) {
  // More sleeping blocking jobs than task workers: a task still runs meanwhile.
  std::atomic<int> done{0};
  for (int i = 0; i < 16; ++i) {
    appframe::runtime::spawn_blocking<int>(
        [] {
          std::this_thread::sleep_for(300ms);
          return 1;
        },
        [&](std::optional<int>) { ++done; });
  }
  std::promise<void> task;
  appframe::runtime::spawn([&] { task.set_value(); });
  EXPECT_EQ(task.get_future().wait_for(200ms), std::future_status::ready);
  for (int i = 0; i < 100 && done < 16; ++i) std::this_thread::sleep_for(20ms);
  EXPECT_EQ(done, 16);
}

// These run last in this file: they end the hand-over's loop for the process.
TEST(MainThreadHandOver, RunsOnTheMainThreadAndHandsTheResultBack) {
  appframe::detail::adopt_main_thread();
  appframe::detail::main_loop_started();
  int ran_here = 0;
  EXPECT_TRUE(appframe::run_on_main_thread([&] { ran_here = 1; }));
  EXPECT_EQ(ran_here, 1) << "on the main thread it runs at once";

  std::atomic<bool> stop{false};
  std::thread::id where;
  std::thread worker([&] {
    auto r = appframe::run_on_main_thread([&] { where = std::this_thread::get_id(); });
    EXPECT_TRUE(r);
    stop = true;
  });
  while (!stop) g_main_context_iteration(nullptr, FALSE);
  worker.join();
  EXPECT_EQ(where, std::this_thread::get_id());
}

TEST(MainThreadHandOver, WaitersFailInsteadOfHangingWhenTheLoopEnds) {
  std::promise<appframe::Result<void>> waiting;
  std::thread worker([&] { waiting.set_value(appframe::run_on_main_thread([] {})); });
  std::this_thread::sleep_for(100ms);  // the worker is now waiting for a loop that never runs
  appframe::detail::main_loop_ended();
  auto f = waiting.get_future();
  ASSERT_EQ(f.wait_for(5s), std::future_status::ready);
  auto r = f.get();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "the event loop has ended");
  worker.join();
  std::thread([] { EXPECT_FALSE(appframe::run_on_main_thread([] {})); }).join();

  // An exit request has no loop to reach either; the caller then ends the process itself.
  appframe::App app(std::make_shared<appframe::AppCore>());
  auto exit = app.request_exit(0);
  ASSERT_FALSE(exit);
  EXPECT_EQ(exit.error().message, "the event loop has ended");
}

}  // namespace
