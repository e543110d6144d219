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
  int x = 0, y = 0;                // position on the root window
  int width = 0, height = 0;
};

// Waits until a viewable top-level window of process `pid` with a title exists.
std::optional<TopLevel> wait_for_toplevel(int pid, std::chrono::milliseconds timeout);

// The viewable top-level window of process `pid` titled `title`, as the X server has it now.
std::optional<TopLevel> toplevel_titled(int pid, const std::string& title);

}  // namespace spine_test
