// Reads what the X server knows of a process's top-level windows: test code only.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace spine_test {

struct TopLevel {
  std::string title;               // _NET_WM_NAME
  std::vector<std::string> state;  // _NET_WM_STATE atom names
};

// Waits until a viewable top-level window of process `pid` with a title exists.
std::optional<TopLevel> wait_for_toplevel(int pid, std::chrono::milliseconds timeout);

}  // namespace spine_test
