#include "signin/signout_watch.h"

#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <thread>
#include <utility>

#include "shared_signin/signin_dir.h"
#include "signin/signin_log.h"
#include "weburl/url.h"

namespace kavro {

bool claim_signed_out_at(std::atomic<std::int64_t>& last_seen, std::int64_t marker) {
  std::int64_t seen = last_seen.load();
  while (marker > seen) {
    if (last_seen.compare_exchange_weak(seen, marker)) return true;
  }
  return false;
}

bool check_signed_out_elsewhere(appframe::Window& main_window, const std::string& start_url) {
  const std::int64_t marker = signin::read_signed_out_at(signin::signin_dir());
  if (claim_signed_out_at(signin::LAST_SEEN, marker)) {
    signin_log("signed out elsewhere: clearing this app's cookies and showing the sign-in wall");
    (void)main_window.clear_all_browsing_data();
    if (weburl::parse(start_url)) return main_window.navigate(start_url).has_value();
  }
  // Reading the address is how we learn that the window still exists.
  return main_window.url().has_value();
}

void signin_watcher(appframe::Window main_window, std::string start_url) {
  do {
    std::this_thread::sleep_for(WATCH_INTERVAL);
  } while (check_signed_out_elsewhere(main_window, start_url));
}

void on_main_window_event(appframe::Window& main_window, const std::string& start_url,
                          appframe::WindowEvent event) {
  if (event == appframe::WindowEvent::FocusGained)
    (void)check_signed_out_elsewhere(main_window, start_url);
}

void install_signout_watch(const appframe::Window& main_window, const std::string& start_url) {
  appframe::Window listener_window = main_window;
  // The listener lives in the window's own list, which the layer empties when the window
  // goes, so its window handle does not keep the window alive.
  (void)listener_window.on_event(
      [window = main_window, url = start_url](appframe::WindowEvent event) mutable {
        on_main_window_event(window, url, event);
      });
  try {
    std::thread(signin_watcher, main_window, start_url).detach();
  } catch (const std::system_error& error) {
    std::fprintf(stderr, "cannot start the sign-out watch: %s\n", error.what());
    std::abort();
  }
}

}  // namespace kavro
