// Native arrival times of the benchmark's calls and the figures made from them.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace bridge_bench {

inline constexpr int kRoundTrips = 10000;
inline constexpr int kBlobs = 100;
inline constexpr double kBlobBytes = 1024.0 * 1024.0;

using Clock = std::chrono::steady_clock;

struct Timings {
  std::vector<Clock::time_point> pings;
  std::vector<Clock::time_point> blobs;
  Clock::time_point last_blob_read;

  // One round trip is the time from one call's arrival to the next's: the reply's way
  // back, the page's turn and the next call's way in.
  void print(const char* name) const {
    std::vector<double> gaps;
    for (std::size_t i = 1; i < pings.size(); ++i) {
      gaps.push_back(std::chrono::duration<double, std::micro>(pings[i] - pings[i - 1]).count());
    }
    std::sort(gaps.begin(), gaps.end());
    auto at = [&](double q) {
      return gaps.empty() ? 0.0 : gaps[std::size_t(q * (gaps.size() - 1))];
    };
    double seconds =
        blobs.empty() ? 0 : std::chrono::duration<double>(last_blob_read - blobs.front()).count();
    double mbps = seconds > 0 ? (blobs.size() * kBlobBytes / 1e6) / seconds : 0;
    std::printf("RESULT %s %.1f %.1f %.1f\n", name, at(0.5), at(0.99), mbps);
    std::fflush(stdout);
  }
};

}  // namespace bridge_bench
