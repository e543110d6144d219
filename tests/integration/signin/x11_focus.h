// Moves the X keyboard focus, as a window manager or a click would. Test code only.
#pragma once

#include <string>

namespace signin_test {

// Gives the focus to the viewable top-level window of process `pid` titled `title`. False
// when there is no such window.
bool focus_window_of(int pid, const std::string& title);
// Whether process `pid` shows a top-level window titled `title`.
bool has_window(int pid, const std::string& title);
// Takes the focus away from every window.
bool focus_nothing();

}  // namespace signin_test
