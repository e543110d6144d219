#include "main/app_setup.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "appframe/window.h"
#include "build_settings.h"
#include "main/boot_language.h"
#include "main/main_page_script.h"
#include "main/media_settings.h"
#include "main/permission_handler.h"
#include "main/remote_address.h"
#include "main/update_slot.h"
#include "signin/shared_signin_enabled.h"
#include "signin/signout_watch.h"
#include "signin/startup_handoff.h"
#include "weburl/url.h"

namespace kavro {
namespace {

// How long the sign-in start-up waits for the connection opened at process start. Past it,
// the store opens one itself, which is what the start-up always did.
constexpr std::chrono::milliseconds kVaultConnectionWait{5000};

appframe::WindowContent main_window_content(const std::string& address) {
  if (!opens_as_remote_page(address)) return appframe::WindowContent::app_page("index.html");
  const auto parsed = weburl::parse(address);
  if (!parsed) {
    // Start-up only ever hands over the panel address or an address that parsed.
    std::fputs("invalid start address\n", stderr);
    std::abort();
  }
  return appframe::WindowContent::remote(parsed->href());
}

std::optional<std::string> trusted_host_of(const std::string& start_url) {
  const auto parsed = weburl::parse(start_url);
  if (!parsed) return std::nullopt;
  return parsed->host();
}

}  // namespace

appframe::Result<void> app_setup(SetupState state, appframe::App app) {
  if (!app.state<UpdateSlot>()) app.manage(std::make_shared<UpdateSlot>());

  std::optional<std::string> handoff_address;
  if (shared_signin_enabled()) {
    if (state.vault_connection) (void)state.vault_connection->wait(kVaultConnectionWait);
    handoff_address = signin_startup_handoff(state.start_url);
  } else {
    std::fputs("[kavro-signin] start: off\n", stderr);
  }
  const std::string chosen = handoff_address.value_or(state.start_url);

  const std::string script =
      main_window_page_script(state.start_url, boot_language(), settings::page_script());
  auto window = appframe::WindowBuilder(app, "main", main_window_content(chosen))
                    .title(std::move(state.title))
                    .inner_size(1280, 800)
                    .min_inner_size(480, 360)
                    .maximized(true)
                    .initialization_script(script)
                    .drag_drop_handling(false)
                    .build();
  if (!window) return std::unexpected(window.error());

  // Both run at once on this thread, before the first page load gets anywhere; a failure
  // leaves the window without the setting or the handler.
  (void)window->with_webview(enable_media_settings);
  if (opens_as_remote_page(state.start_url)) {
    const std::optional<std::string> host = trusted_host_of(state.start_url);
    (void)window->with_webview(
        [&host](WebKitWebView* view) { install_permission_handler(host, view); });
  }

  if (shared_signin_enabled()) install_signout_watch(*window, state.start_url);
  return {};
}

}  // namespace kavro
