// Managed state: one value per type for the life of the process, shared by every handle.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app_core.h"

namespace {

// The mutex makes this type neither copyable nor movable, so the tests hand it over through a
// shared_ptr.
struct Slot {
  std::mutex mu;
  int value = 0;
};

// Both handles wrap one core, so what a registers b must see, and b's refused Slot must leave the
// first in place. A string is another type and does not collide with it.
TEST(ManagedState, OneValuePerTypeSeenByEveryHandle) {
  auto core = std::make_shared<appframe::AppCore>();
  appframe::App a(core), b(core);
  EXPECT_EQ(a.state<Slot>(), nullptr);
  auto first = std::make_shared<Slot>();
  EXPECT_TRUE(a.manage(first));
  EXPECT_FALSE(b.manage(std::make_shared<Slot>())) << "a second value of a type is refused";
  EXPECT_EQ(b.state<Slot>(), first);
  EXPECT_TRUE(b.manage(std::make_shared<std::string>("other type")));
  EXPECT_EQ(*a.state<std::string>(), "other type");
}

// Each of the eight threads offers its own Slot through its own handle, and exactly one may
// succeed.
TEST(ManagedState, RegisteredOnceUnderRacingThreads) {
  auto core = std::make_shared<appframe::AppCore>();
  std::vector<std::thread> threads;
  std::atomic<int> won{0};
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&] {
      if (appframe::App(core).manage(std::make_shared<Slot>())) ++won;
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(won, 1);
}

}  // namespace
