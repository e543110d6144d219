#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "context_fixture.h"
#include "weburl/url.h"

namespace kavro::config {
namespace {

using testing::built_context;

const std::set<std::string> kAppKeys = {
    "kavro_app_ready",
    "kavro_gate_open",
    "kavro_gate_show",
    "kavro_open_app_window",
    "kavro_open_window",
    "kavro_signin_forget",
    "kavro_signin_forget_here",
    "kavro_signin_mint",
    "kavro_signin_share",
    "kavro_signin_state",
    "kavro_update_begin",
    "kavro_update_chunk",
    "kavro_update_install",
    "kavro_window_ctl",
    "tts_available",
    "tts_speak",
    "tts_stop",
    "zelu_devtools",
    "zelu_private_window",
    "zelu_set_options",
};

std::set<std::string> core_keys() {
  const std::pair<const char*, std::vector<const char*>> plugins[] = {
      {"app",
       {"bundle_type", "identifier", "name", "register_listener", "remove_listener",
        "supports_multiple_windows", "appframe_version", "version"}},
      {"event", {"emit", "emit_to", "listen", "unlisten"}},
      {"image", {"from_bytes", "from_path", "new", "rgba", "size"}},
      {"menu",
       {"append",
        "create_default",
        "get",
        "insert",
        "is_checked",
        "is_enabled",
        "items",
        "new",
        "popup",
        "prepend",
        "remove",
        "remove_at",
        "set_accelerator",
        "set_as_app_menu",
        "set_as_help_menu_for_nsapp",
        "set_as_window_menu",
        "set_as_windows_menu_for_nsapp",
        "set_checked",
        "set_enabled",
        "set_icon",
        "set_text",
        "text"}},
      {"path",
       {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve",
        "resolve_directory"}},
      {"resources", {"close"}},
      {"tray",
       {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template",
        "set_icon_with_as_template", "set_menu", "set_show_menu_on_left_click", "set_temp_dir_path",
        "set_title", "set_tooltip", "set_visible"}},
      {"webview",
       {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}},
      {"window",
       {"activity_name",      "available_monitors", "current_monitor", "cursor_position",
        "get_all_windows",    "inner_position",     "inner_size",      "internal_toggle_maximize",
        "is_always_on_top",   "is_closable",        "is_decorated",    "is_enabled",
        "is_focused",         "is_fullscreen",      "is_maximizable",  "is_maximized",
        "is_minimizable",     "is_minimized",       "is_resizable",    "is_visible",
        "monitor_from_point", "outer_position",     "outer_size",      "primary_monitor",
        "scale_factor",       "scene_identifier",   "theme",           "title"}},
  };
  std::set<std::string> keys;
  for (const auto& [plugin, commands] : plugins)
    for (const char* command : commands)
      keys.insert(std::string("plugin:") + plugin + "|" + command);
  return keys;
}

TEST(CommandAccessTable, HoldsExactlyTheGrantedKeys) {
  const auto& table = built_context().access;
  std::set<std::string> expected = kAppKeys;
  const std::set<std::string> core = core_keys();
  ASSERT_EQ(core.size(), 92u);
  expected.insert(core.begin(), core.end());

  std::set<std::string> actual;
  for (const auto& [key, grants] : table.allowed) actual.insert(key);
  EXPECT_EQ(actual, expected);
  EXPECT_EQ(table.allowed.size(), 112u);
  EXPECT_TRUE(table.denied.empty());
  EXPECT_TRUE(table.command_scopes.empty());
  EXPECT_TRUE(table.global_scopes.empty());
}

TEST(CommandAccessTable, EveryKeyCarriesTheFourGrantsInOrder) {
  const std::vector<std::string> windows = {"main", "kavro-battle-*", "private-*"};
  const std::optional<std::string> origins[] = {std::nullopt, "https://panel.kavro.test",
                                                "https://play.kavro.test", "https://*.kavro.test"};
  for (const auto& [key, grants] : built_context().access.allowed) {
    ASSERT_EQ(grants.size(), 4u) << key;
    for (std::size_t i = 0; i < grants.size(); ++i) {
      const auto& grant = grants[i];
      SCOPED_TRACE(key + " grant " + std::to_string(i));
      EXPECT_FALSE(grant.scope_id.has_value());
      EXPECT_TRUE(grant.webview_patterns.empty());
      std::vector<std::string> texts;
      for (const auto& p : grant.window_patterns) texts.push_back(p.text());
      EXPECT_EQ(texts, windows);
      if (!origins[i]) {
        EXPECT_TRUE(grant.origin.local);
        EXPECT_FALSE(grant.origin.remote.has_value());
      } else {
        EXPECT_FALSE(grant.origin.local);
        ASSERT_TRUE(grant.origin.remote.has_value());
        EXPECT_EQ(grant.origin.remote->text(), *origins[i]);
      }
    }
  }
}

constexpr const char* kLocal = nullptr;

appframe::Access check(std::string_view key, std::string_view label, const char* page) {
  std::optional<weburl::Url> url;
  appframe::PageOrigin origin{.local = true};
  if (page != kLocal) {
    url = weburl::parse(page);
    EXPECT_TRUE(url.has_value()) << page;
    if (!url) return appframe::Access::Refused;
    origin = appframe::PageOrigin{.local = false, .remote = &*url};
  }
  // The shell's windows hold one web view labelled like the window.
  return appframe::check_access(built_context().access, key, label, label, origin);
}

TEST(CommandAccessTable, AdmitsOnlyGrantedWindowsOnGrantedOrigins) {
  const char* labels[] = {"main",         "kavro-battle-", "kavro-battle-1", "private-x",
                          "kavro-battle", "Main",          "mainx",          "kavro-game"};
  const bool label_granted[] = {true, true, true, true, false, false, false, false};
  const std::pair<const char*, bool> pages[] = {
      {kLocal, true},
      {"https://panel.kavro.test/app/internet?standalone=1&sv=1.0.0.13#top", true},
      {"https://play.kavro.test/", true},
      {"https://a.b.kavro.test/deep/page", true},  // deeper subdomain: the wildcard origin
      {"http://panel.kavro.test/app/internet", false},
      {"https://evil.example/", false},
      {"https://kavro.test/", false},  // the bare domain is not one of its subdomains
      {"https://panel.kavro.test.evil.example/", false},
      {"https://evilkavro.test/", false},
  };
  for (std::size_t l = 0; l < std::size(labels); ++l) {
    for (const auto& [page, page_granted] : pages) {
      const auto expected =
          label_granted[l] && page_granted ? appframe::Access::Allowed : appframe::Access::Refused;
      EXPECT_EQ(check("tts_speak", labels[l], page), expected)
          << labels[l] << " on " << (page ? page : "(local)");
    }
  }
}

TEST(CommandAccessTable, EveryKeyAdmitsTheMainWindowAndRefusesTheGameWindow) {
  for (const auto& [key, grants] : built_context().access.allowed) {
    EXPECT_EQ(check(key, "main", kLocal), appframe::Access::Allowed) << key;
    EXPECT_EQ(check(key, "main", "https://panel.kavro.test/"), appframe::Access::Allowed) << key;
    EXPECT_EQ(check(key, "kavro-game", kLocal), appframe::Access::Refused) << key;
    EXPECT_EQ(check(key, "main", "https://evil.example/"), appframe::Access::Refused) << key;
  }
}

TEST(CommandAccessTable, DeclaredButUngrantedCommandsAreRefused) {
  for (const char* key : {"plugin:window|close", "plugin:window|set_size", "plugin:window|show",
                          "plugin:app|app_hide", "plugin:webview|create_webview_window",
                          "plugin:webview|clear_all_browsing_data", "kavro_not_a_command",
                          "tts_speak ", "plugin:window|title|x", "TTS_SPEAK"}) {
    EXPECT_EQ(check(key, "main", "https://panel.kavro.test/"), appframe::Access::Refused) << key;
    EXPECT_EQ(check(key, "main", kLocal), appframe::Access::Refused) << key;
  }
}

}  // namespace
}  // namespace kavro::config
