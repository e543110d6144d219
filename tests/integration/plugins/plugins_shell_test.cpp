// The core plugin commands as the shell's pages meet them: answered where the access table
// grants them, refused where it does not.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "kavro_config/app_context.h"
#include "shell_fixture.h"

using commands_test::err;
using commands_test::ok;
using commands_test::ShellRun;
using nlohmann::json;

namespace {


std::string refusal(const std::string& key) {
  return "command " + key + " is not allowed by the access rules";
}

// The core plugin keys of the shell's own access table.
std::vector<std::string> core_keys() {
  auto context = kavro::config::build_app_context();
  EXPECT_TRUE(context.has_value()) << (context ? "" : context.error());
  std::vector<std::string> keys;
  if (!context) return keys;
  for (const auto& [key, grants] : context->access.allowed) {
    if (key.starts_with("plugin:")) keys.push_back(key);
  }
  return keys;
}

// Calls every key with empty arguments and reports the replies under `tag`.
std::string call_every_key(const std::vector<std::string>& keys, const std::string& tag) {
  return "const replies = {};\n"
         "for (const key of " +
         json(keys).dump() +
         ") replies[key] = await call(key, {});\n"
         "report('" +
         tag + "', replies);\n";
}

TEST(PluginsInShell, MainWindowIsAnsweredWhereGrantedAndRefusedElsewhere) {
  const std::vector<std::string> keys = core_keys();
  ASSERT_EQ(keys.size(), 92u);

  ShellRun run;
  harness::put_page(commands_test::kHost, commands_test::page_path("game"),
                    commands_test::test_page(call_every_key(keys, "game")));
  run.start("plugins-main", R"(
    const events = [];
    await window.__APPFRAME__.event.listen('kavro://update-progress', (e) => events.push(e.payload));
    const r = {};
    r.title = await call('plugin:window|title');
    r.join = await call('plugin:path|join', {paths: ['/panel', 'a', '../b']});
    r.begin = await call('kavro_update_begin', {filename: 'p.deb', total: 2});
    r.chunk = await call('kavro_update_chunk', {data: 'QQ'});
    for (let i = 0; i < 50 && events.length < 1; i++) await sleep(100);
    r.events = events;
    for (const c of ['plugin:window|close', 'plugin:window|set_size', 'plugin:window|show',
                     'plugin:app|app_hide', 'plugin:webview|create_webview_window',
                     'plugin:webview|clear_all_browsing_data']) {
      r[c] = await call(c, {});
    }
    r.tray = await call('plugin:tray|set_tooltip', {tooltip: 't'});
    report('main', r);
    )" + call_every_key(keys, "every") +
                                R"(
    r.game = await call('kavro_open_window', {url: 'https://panel.kavro.test/app/internet/t/game'});
    report('opened', r.game);
  )");

  json r = run.wait_report("main");
  ASSERT_TRUE(r["title"].contains("ok")) << r["title"];
  const auto titles = commands_test::window_titles();
  EXPECT_NE(std::find(titles.begin(), titles.end(), r["title"]["ok"]), titles.end())
      << "the title answered is the main window's own: " << r["title"];
  EXPECT_EQ(r["join"], ok("/panel/b"));
  EXPECT_EQ(r["chunk"], ok(1));
  // The shell's own event reaches the page's listener registered through the event plugin.
  EXPECT_EQ(r["events"], json::array({{{"received", 1}, {"total", 2}, {"percent", 50}}}));
  for (const char* key : {"plugin:window|close", "plugin:window|set_size", "plugin:window|show",
                          "plugin:app|app_hide", "plugin:webview|create_webview_window",
                          "plugin:webview|clear_all_browsing_data"}) {
    EXPECT_EQ(r[key], err(refusal(key))) << "declared is not granted";
  }
  EXPECT_EQ(r["tray"], err("plugin tray not found (command plugin:tray|set_tooltip)"));

  // Every granted key reaches its plugin: a value or the plugin's own rejection (empty
  // arguments), never the access refusal nor the layer's "not found"; tray has no plugin.
  json every = run.wait_report("every");
  for (const auto& key : keys) {
    SCOPED_TRACE(key);
    ASSERT_TRUE(every.contains(key));
    const json& reply = every[key];
    if (key.starts_with("plugin:tray|")) {
      EXPECT_EQ(reply, err("plugin tray not found (command " + key + ")"));
      continue;
    }
    if (!reply.contains("err")) continue;
    const std::string text = reply["err"];
    EXPECT_NE(text, refusal(key));
    EXPECT_NE(text, "command " + key + " not found");
    EXPECT_TRUE(text.starts_with("command " + key + ": ")) << text;
  }

  // A window under the default label of the shell's further windows may call none of them.
  EXPECT_EQ(run.wait_report("opened"), ok(nullptr));
  json game = run.wait_report("game");
  for (const auto& key : keys) EXPECT_EQ(game[key], err(refusal(key))) << key;
}

}  // namespace
