#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "signin/signin_words.h"
#include "signin/signout_watch.h"

namespace kavro {
namespace {

TEST(ClaimSignedOutAt, OnlyANewerMarkerIsClaimed) {
  const struct {
    std::int64_t seen, marker;
    bool claimed;
    std::int64_t after;
  } cases[] = {
      {0, 0, false, 0},        // no marker file reads as 0
      {100, 100, false, 100},  // the same value again
      {100, 99, false, 100},   // a lower one
      {100, 101, true, 101},   //
      {-5, 0, true, 0},        // signed comparison
      {0, -1, false, 0},       //
      {INT64_MAX - 1, INT64_MAX, true, INT64_MAX},
  };
  for (const auto& c : cases) {
    std::atomic<std::int64_t> last_seen{c.seen};
    EXPECT_EQ(claim_signed_out_at(last_seen, c.marker), c.claimed) << c.seen << " " << c.marker;
    EXPECT_EQ(last_seen.load(), c.after);
  }
}

TEST(ClaimSignedOutAt, RacingCallersActOnceForOneMarker) {
  // The watch thread and the focus listener may check at the same moment.
  for (int trial = 0; trial < 200; ++trial) {
    std::atomic<std::int64_t> last_seen{0};
    std::atomic<int> winners{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) {
      threads.emplace_back([&] {
        while (!go.load()) std::this_thread::yield();
        if (claim_signed_out_at(last_seen, 42)) ++winners;
      });
    }
    go = true;
    for (auto& t : threads) t.join();
    ASSERT_EQ(winners.load(), 1) << "trial " << trial;
  }
}

TEST(SigninInput, BlankMeansOnlyWhiteSpace) {
  for (const char* blank : {"", " ", "\t\n\v\f\r", "\u00a0", "\u2028\u3000", "\u0085 \u202f"}) {
    EXPECT_TRUE(is_blank(blank)) << blank;
  }
  for (const char* given : {"a", " a ", "\u200b", "0", "\xff"}) {
    EXPECT_FALSE(is_blank(given)) << given;
  }
}

}  // namespace
}  // namespace kavro
