// The signed-out-elsewhere watch: when another shell (or this one's plain forget command)
// signs out everywhere, the main window loses its page session and returns to the start
// address.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>

#include "appframe/window.h"

namespace kavro {

inline constexpr std::chrono::milliseconds WATCH_INTERVAL{1500};

// Moves `last_seen` up to `marker` when the marker is newer, in one compare-and-swap: of
// any number of racing callers with the same marker, exactly one gets true.
bool claim_signed_out_at(std::atomic<std::int64_t>& last_seen, std::int64_t marker);

// Reads the marker afresh; when it is newer than LAST_SEEN, logs the line, clears the main
// web view's browsing data and navigates to `start_url`. True while the main window still
// answers. Any thread.
bool check_signed_out_elsewhere(appframe::Window& main_window, const std::string& start_url);

// Body of the watch thread: sleeps WATCH_INTERVAL before each check; returns when a check
// finds the main window gone.
void signin_watcher(appframe::Window main_window, std::string start_url);

// The main window's listener: a check at every focus gain.
void on_main_window_event(appframe::Window& main_window, const std::string& start_url,
                          appframe::WindowEvent event);

// Registers the focus listener and starts the detached watch thread, each with its own
// window handle and copy of `start_url`. Main thread, after the main window is built.
void install_signout_watch(const appframe::Window& main_window, const std::string& start_url);

}  // namespace kavro
