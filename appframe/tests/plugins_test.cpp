// The core plugins answering a local page in real web views.
#include <gtest/gtest.h>

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "app_runner.h"

using appframe_test::run_app;
using appframe_test::test_page;
using nlohmann::json;

namespace {

json windows_plan(const std::string& script, json windows) {
  return {{"assets", {{"/index.html", test_page(script)}, {"/idle.html", "<p>idle</p>"}}},
          {"windows", std::move(windows)}};
}

json one_page_plan(const std::string& script) {
  return windows_plan(script, json::array({json{{"label", "main"}}}));
}

json single_report(const json& plan, const appframe_test::EnvChanges& env = {},
                   const std::string& data_dir = {}) {
  auto run = run_app(plan, std::chrono::seconds(20), data_dir, env);
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_EQ(run.reports.size(), 1u) << run.output;
  return run.reports.empty() ? json() : run.reports[0];
}

json ok(json v) {
  return {{"ok", std::move(v)}};
}
json err(std::string text) {
  return {{"err", std::move(text)}};
}

void expect_all(const json& got, const std::vector<std::pair<std::string, json>>& want) {
  for (const auto& [key, value] : want) EXPECT_EQ(got[key], value) << key;
}

TEST(WindowPlugin, QueriesDescribeTheWindowsAndTheirWebViews) {
  json windows =
      json::array({json{{"label", "main"}, {"title", "Main é"}},
                   json{{"label", "win-2"}, {"title", "second"}, {"page", "idle.html"}}});
  json r = single_report(windows_plan(R"(
    await sleep(300);
    const q = {};
    for (const c of ['title', 'get_all_windows', 'scale_factor', 'inner_size', 'is_decorated',
                     'is_resizable', 'is_maximizable', 'is_minimizable', 'is_closable',
                     'is_visible', 'is_enabled', 'is_fullscreen', 'is_minimized',
                     'is_always_on_top', 'activity_name', 'scene_identifier', 'theme',
                     'inner_position', 'outer_position', 'outer_size', 'current_monitor',
                     'primary_monitor', 'available_monitors', 'cursor_position', 'is_maximized',
                     'is_focused', 'internal_toggle_maximize']) {
      q[c] = await call('plugin:window|' + c, {});
    }
    q.other_title = await call('plugin:window|title', {label: 'win-2'});
    q.missing_window = await call('plugin:window|title', {label: 'nope'});
    q.label_number = await call('plugin:window|title', {label: 5});
    q.at_origin = await call('plugin:window|monitor_from_point', {x: 1, y: 1});
    q.far_away = await call('plugin:window|monitor_from_point', {x: -100000, y: 1});
    q.no_point = await call('plugin:window|monitor_from_point', {x: 1});
    q.webviews = await call('plugin:webview|get_all_webviews', {});
    q.view_size = await call('plugin:webview|webview_size', {});
    q.view_position = await call('plugin:webview|webview_position', {});
    q.devtools = await call('plugin:webview|internal_toggle_devtools', {});
    await report(q);
  )",
                                      windows));
  expect_all(
      r, {
             {"title", ok("Main é")},
             {"other_title", ok("second")},
             {"missing_window", err("command plugin:window|title: no window labelled \"nope\"")},
             {"label_number",
              err("command plugin:window|title: invalid argument label: expected a string")},
             {"get_all_windows", ok({"main", "win-2"})},
             {"scale_factor", ok(1)},
             {"inner_size", ok({{"width", 640}, {"height", 480}})},
             {"is_decorated", ok(true)},
             {"is_resizable", ok(true)},
             {"is_maximizable", ok(true)},
             {"is_minimizable", ok(true)},
             {"is_closable", ok(true)},
             {"is_visible", ok(true)},
             {"is_enabled", ok(true)},
             {"is_fullscreen", ok(false)},
             {"is_minimized", ok(false)},
             {"is_always_on_top", ok(false)},
             {"activity_name", ok(nullptr)},
             {"scene_identifier", ok(nullptr)},
             {"far_away", ok(nullptr)},
             {"no_point",
              err("command plugin:window|monitor_from_point: invalid argument y: missing")},
             {"webviews", ok({{{"label", "main"}, {"windowLabel", "main"}},
                              {{"label", "win-2"}, {"windowLabel", "win-2"}}})},
             {"view_size", r["inner_size"]},
             {"view_position", ok({{"x", 0}, {"y", 0}})},
             {"devtools", ok(nullptr)},
             {"internal_toggle_maximize", ok(nullptr)},
         });
  EXPECT_TRUE(r["theme"] == ok("light") || r["theme"] == ok("dark")) << r["theme"];
  for (const char* key : {"is_maximized", "is_focused"}) {
    EXPECT_TRUE(r[key]["ok"].is_boolean()) << key << r[key];
  }
  for (const char* key : {"inner_position", "outer_position", "cursor_position"}) {
    EXPECT_TRUE(r[key]["ok"]["x"].is_number() && r[key]["ok"]["y"].is_number()) << key << r[key];
  }
  EXPECT_GE(r["outer_size"]["ok"]["width"], 640) << r["outer_size"];
  // The virtual display's one screen, whichever way it is asked for.
  const json& monitors = r["available_monitors"]["ok"];
  ASSERT_TRUE(monitors.is_array() && monitors.size() >= 1) << r["available_monitors"];
  EXPECT_GT(monitors[0]["size"]["width"], 0);
  EXPECT_EQ(monitors[0]["scaleFactor"], 1);
  EXPECT_TRUE(monitors[0]["workArea"]["size"].contains("height"));
  EXPECT_EQ(r["at_origin"], ok(monitors[0]));
  EXPECT_EQ(r["current_monitor"], ok(monitors[0]));
  EXPECT_TRUE(r["primary_monitor"]["ok"].is_null() || r["primary_monitor"] == ok(monitors[0]));
}

TEST(MenuPlugin, MenusAreBuiltReadBackAndChanged) {
  json r = single_report(one_page_plan(R"(
    const rid = async (args) => (await call('plugin:menu|new', args)).ok;
    const item = await rid({kind: 'item', text: 'Open', id: 'open', accelerator: '<Control>o'});
    const check = await rid({kind: 'check', text: 'Beta', id: 'beta', checked: true});
    const sep = await rid({kind: 'predefined', item: 'separator'});
    const copy = await rid({kind: 'predefined', item: 'copy'});
    const deep = await rid({kind: 'item', text: 'Deep', id: 'deep'});
    const sub = await rid({kind: 'submenu', text: 'More', items: [deep]});
    const menu = await rid({});
    const m = (cmd, args) => call('plugin:menu|' + cmd, args);
    const q = {};
    q.append = await m('append', {rid: menu, items: [item, sub]});
    q.prepend = await m('prepend', {rid: menu, items: [check]});
    q.insert = await m('insert', {rid: menu, items: [sep, copy], position: 1});
    q.insert_past_end = await m('insert', {rid: menu, items: [sep], position: 99});
    q.items = await m('items', {rid: menu});
    q.get_deep = await m('get', {rid: menu, id: 'deep'});
    q.get_none = await m('get', {rid: menu, id: 'nope'});
    q.copy_text = await m('text', {rid: copy});
    q.set_text = await m('set_text', {rid: item, text: 'Open…'});
    q.text = await m('text', {rid: item});
    q.enabled_before = await m('is_enabled', {rid: item});
    q.set_enabled = await m('set_enabled', {rid: item, enabled: false});
    q.enabled_after = await m('is_enabled', {rid: item});
    q.set_enabled_text = await m('set_enabled', {rid: item, enabled: 'no'});
    q.checked = await m('is_checked', {rid: check});
    q.set_checked = await m('set_checked', {rid: check, checked: false});
    q.checked_after = await m('is_checked', {rid: check});
    q.checked_plain = await m('is_checked', {rid: item});
    q.accel_ok = await m('set_accelerator', {rid: item, accelerator: '<Shift><Alt>F4'});
    q.accel_bad = await m('set_accelerator', {rid: item, accelerator: '<Nope>'});
    q.accel_clear = await m('set_accelerator', {rid: item, accelerator: null});
    q.menu_text = await m('text', {rid: menu});
    q.self_in_self = await m('append', {rid: sub, items: [sub]});
    q.menu_in_menu = await m('append', {rid: sub, items: [menu]});
    q.into_item = await m('append', {rid: item, items: [deep]});
    q.remove = await m('remove', {rid: menu, item: sep});
    q.remove_again = await m('remove', {rid: menu, item: sep});
    q.remove_at = await m('remove_at', {rid: menu, position: 0});
    q.remove_at_end = await m('remove_at', {rid: menu, position: 50});
    q.after = await m('items', {rid: menu});
    q.bad_kind = await m('new', {kind: 'wheel'});
    q.bad_predefined = await m('new', {kind: 'predefined', item: 'explode'});
    q.items_of_image = await m('items', {rid: 999999});
    const image = (await call('plugin:image|new', {rgba: [1, 2, 3, 4], width: 1, height: 1})).ok;
    const icon = await rid({kind: 'icon', text: 'Pic', icon: image});
    q.set_icon = await m('set_icon', {rid: icon, icon: null});
    q.set_icon_item = await m('set_icon', {rid: item, icon: image});
    q.set_icon_menu_as_icon = await m('set_icon', {rid: icon, icon: menu});
    q.default_items = await m('items', {rid: (await m('create_default', {})).ok});
    q.app_menu = await m('set_as_app_menu', {rid: menu});
    q.windows_menu = await m('set_as_windows_menu_for_nsapp', {rid: sub});
    q.help_menu = await m('set_as_help_menu_for_nsapp', {rid: sub});
    q.tray = await call('plugin:tray|new', {});
    q.ids = {item, check, sep, copy, sub, menu, image};
    await report(q);
  )"));
  const json& ids = r["ids"];
  auto d = [&](const char* name, const char* kind, json id) {
    return json{{"rid", ids[name]}, {"kind", kind}, {"id", id}};
  };
  auto not_menu = [&](const char* cmd, const char* name, const char* what) {
    return err("command plugin:menu|" + std::string(cmd) + ": resource " + ids[name].dump() +
               " is not " + what);
  };
  expect_all(
      r,
      {
          {"append", ok(nullptr)},
          {"prepend", ok(nullptr)},
          {"insert", ok(nullptr)},
          {"insert_past_end",
           err("command plugin:menu|insert: invalid argument position: past the end (5 items)")},
          {"items", ok({d("check", "check", "beta"), d("sep", "predefined", nullptr),
                        d("copy", "predefined", nullptr), d("item", "item", "open"),
                        d("sub", "submenu", nullptr)})},
          {"get_none", ok(nullptr)},
          {"copy_text", ok("Copy")},
          {"text", ok("Open…")},
          {"enabled_before", ok(true)},
          {"enabled_after", ok(false)},
          {"set_enabled_text",
           err("command plugin:menu|set_enabled: invalid argument enabled: expected a boolean")},
          {"checked", ok(true)},
          {"checked_after", ok(false)},
          {"checked_plain", not_menu("is_checked", "item", "a check item")},
          {"accel_ok", ok(nullptr)},
          {"accel_bad", err("command plugin:menu|set_accelerator: invalid argument accelerator: "
                            "not a shortcut")},
          {"accel_clear", ok(nullptr)},
          {"menu_text", not_menu("text", "menu", "a menu item")},
          {"self_in_self", err("command plugin:menu|append: a submenu cannot hold itself")},
          {"menu_in_menu", err("command plugin:menu|append: resource " + ids["menu"].dump() +
                               " is not a menu item or submenu")},
          {"into_item", not_menu("append", "item", "a menu or submenu")},
          {"remove", ok(nullptr)},
          {"remove_again", err("command plugin:menu|remove: the item is not in the menu")},
          {"remove_at", ok(d("check", "check", "beta"))},
          {"remove_at_end", ok(nullptr)},
          {"after", ok({d("copy", "predefined", nullptr), d("item", "item", "open"),
                        d("sub", "submenu", nullptr)})},
          {"bad_kind", err("command plugin:menu|new: invalid argument kind: unknown kind")},
          {"bad_predefined",
           err("command plugin:menu|new: invalid argument item: unknown predefined item")},
          {"items_of_image", err("command plugin:menu|items: no resource 999999")},
          {"set_icon", ok(nullptr)},
          {"set_icon_item", not_menu("set_icon", "item", "an icon item")},
          {"set_icon_menu_as_icon", err("command plugin:menu|set_icon: resource " +
                                        ids["menu"].dump() + " is not an image")},
          {"app_menu", err("command plugin:menu|set_as_app_menu: unsupported on this platform")},
          {"windows_menu",
           err("command plugin:menu|set_as_windows_menu_for_nsapp: unsupported on this platform")},
          {"help_menu",
           err("command plugin:menu|set_as_help_menu_for_nsapp: unsupported on this platform")},
          {"tray", err("plugin tray not found (command plugin:tray|new)")},
      });
  ASSERT_TRUE(r["get_deep"]["ok"].is_object()) << r["get_deep"];
  EXPECT_EQ(r["get_deep"]["ok"]["id"], "deep");
  EXPECT_EQ(r["get_deep"]["ok"]["kind"], "item");
  const json& defaults = r["default_items"]["ok"];
  ASSERT_EQ(defaults.size(), 4u) << r["default_items"];
  for (const auto& sub : defaults) EXPECT_EQ(sub["kind"], "submenu");
}

TEST(MenuPlugin, WindowMenuBarTakesClicksAndPopUpsOpenAtThePointer) {
  json plan = one_page_plan(R"(
    const events = [];
    await window.__APPFRAME__.event.listen('appframe://menu', (e) => events.push(e.payload));
    const m = (cmd, args) => call('plugin:menu|' + cmd, args);
    const rid = async (args) => (await m('new', args)).ok;
    const hello = await rid({kind: 'item', text: 'Hello', id: 'hello'});
    const beta = await rid({kind: 'check', text: 'Beta', id: 'beta'});
    const tools = await rid({kind: 'submenu', text: 'Tools', items: [hello, beta]});
    const menu = await rid({items: [tools]});
    const q = {};
    q.size_before = await call('plugin:webview|webview_size', {});
    q.first = await m('set_as_window_menu', {rid: menu});
    q.item_as_bar = await m('set_as_window_menu', {rid: tools});
    await sleep(300);
    q.view_position = await call('plugin:webview|webview_position', {});
    q.size_after = await call('plugin:webview|webview_size', {});
    // A change after the bar is shown reaches the bar.
    await m('set_text', {rid: hello, text: 'Hi'});
    for (let i = 0; i < 100 && events.length < 2; i++) await sleep(100);
    q.events = events;
    q.beta_checked = await m('is_checked', {rid: beta});
    const other = await rid({items: [await rid({kind: 'item', text: 'X'})]});
    q.replaced = await m('set_as_window_menu', {rid: other});
    q.popup = await m('popup', {rid: menu});
    await sleep(200);
    q.popup_sub = await m('popup', {rid: tools});
    q.popup_item = await m('popup', {rid: hello});
    q.ids = {menu, hello, beta, tools};
    await report(q);
  )");
  plan["count_popups"] = true;
  plan["activate_menu"] = {
      {"window", "main"},
      {"paths", json::array({json::array({"Tools", "Hi"}), json::array({"Tools", "Beta"})})}};
  auto run = run_app(plan);
  EXPECT_EQ(run.exit_code, 0) << run.output;
  ASSERT_EQ(run.reports.size(), 1u) << run.output;
  const json& r = run.reports[0];
  const json& ids = r["ids"];
  expect_all(
      r, {
             {"first", ok(nullptr)},
             {"item_as_bar", err("command plugin:menu|set_as_window_menu: resource " +
                                 ids["tools"].dump() + " is not a menu")},
             {"events", json::array({{{"rid", ids["hello"]}, {"id", "hello"}},
                                     {{"rid", ids["beta"]}, {"id", "beta"}, {"checked", true}}})},
             {"beta_checked", ok(true)},
             {"replaced", ok(ids["menu"])},
             {"popup", ok(nullptr)},
             {"popup_sub", ok(nullptr)},
             {"popup_item", err("command plugin:menu|popup: resource " + ids["hello"].dump() +
                                " is not a menu or submenu")},
         });
  // The bar sits above the web view, which keeps the rest of the window.
  int bar = r["view_position"]["ok"]["y"].get<int>();
  EXPECT_GT(bar, 0) << r["view_position"];
  EXPECT_EQ(r["view_position"]["ok"]["x"], 0);
  EXPECT_EQ(r["size_after"]["ok"]["height"].get<int>() + bar,
            r["size_before"]["ok"]["height"].get<int>())
      << r;
  ASSERT_EQ(run.natives.size(), 3u) << run.output;
  EXPECT_EQ(run.natives[0]["activated"], json::array({"Tools", "Hi"}));
  EXPECT_EQ(run.natives[2]["popups"], 1) << "the second pop-up replaces the first";
  for (const char* noise : {"CRITICAL", "Gtk-WARNING"}) {
    EXPECT_EQ(run.output.find(noise), std::string::npos) << run.output;
  }
}

TEST(MenuPlugin, PredefinedItemsActOnTheirWindow) {
  // The default menu's "Close Window" closes the only window, which ends the application.
  json plan = one_page_plan(R"(
    const menu = (await call('plugin:menu|create_default', {})).ok;
    await report({bar: await call('plugin:menu|set_as_window_menu', {rid: menu})});
  )");
  plan["exit_on_reports"] = false;
  plan["activate_menu"] = {{"paths", json::array({json::array({"File", "Close Window"})})},
                           {"after_reports", 1}};
  auto run = run_app(plan);
  EXPECT_EQ(run.exit_code, 0) << run.output;
  ASSERT_EQ(run.reports.size(), 1u) << run.output;
  EXPECT_EQ(run.reports[0]["bar"], ok(nullptr));
  ASSERT_EQ(run.natives.size(), 1u) << run.output;
  EXPECT_EQ(run.natives[0]["activated"], json::array({"File", "Close Window"}));
}

TEST(WindowPlugin, ThemeFollowsTheGtkSettings) {
  const std::pair<const char*, const char*> cases[] = {
      {"gtk-application-prefer-dark-theme=1", "dark"},
      {"gtk-theme-name=Adwaita-dark", "dark"},
      {"gtk-theme-name=Adwaita", "light"},
  };
  for (const auto& [setting, want] : cases) {
    SCOPED_TRACE(setting);
    std::string dir = appframe_test::fresh_dir();
    std::filesystem::create_directories(dir + "/config/gtk-3.0");
    std::ofstream(dir + "/config/gtk-3.0/settings.ini") << "[Settings]\n" << setting << "\n";
    json r = single_report(
        one_page_plan("await report({theme: await call('plugin:window|theme', {})});"),
        {{"XDG_CONFIG_HOME", dir + "/config"}}, dir);
    EXPECT_EQ(r["theme"], ok(want));
    std::filesystem::remove_all(dir);
  }
}

std::string write_png(const std::string& path, int width, int height, guint32 rgba) {
  g_autoptr(GdkPixbuf) p = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, width, height);
  gdk_pixbuf_fill(p, rgba);
  g_autoptr(GError) error = nullptr;
  EXPECT_TRUE(gdk_pixbuf_save(p, path.c_str(), "png", &error, nullptr))
      << (error ? error->message : "");
  return path;
}

TEST(ImagePlugin, ImagesFromPixelsBytesAndFilesAsResources) {
  std::string dir = appframe_test::fresh_dir();
  write_png(dir + "/blue.png", 3, 2, 0x0000ffffu);
  std::ofstream(dir + "/note.png") << "not an image at all";
  ASSERT_EQ(mkfifo((dir + "/pipe.png").c_str(), 0600), 0);
  std::filesystem::create_directory(dir + "/folder.png");

  json r = single_report(one_page_plan(R"(
    const DIR = )" + json(dir).dump() + R"(;
    const im = (cmd, args) => call('plugin:image|' + cmd, args);
    const q = {};
    const px = [255, 0, 0, 255, 7, 255, 42, 128];
    const made = (await im('new', {rgba: px, width: 2, height: 1})).ok;
    q.size = await im('size', {rid: made});
    q.rgba = await im('rgba', {rid: made});
    q.short = await im('new', {rgba: [1, 2, 3], width: 1, height: 1});
    q.wide = await im('new', {rgba: [], width: 0, height: 1});
    q.not_bytes = await im('new', {rgba: [256, 0, 0, 0], width: 1, height: 1});
    const typed = (await im('new', {rgba: new Uint8Array(px), width: 1, height: 2})).ok;
    q.typed = await im('rgba', {rid: typed});
    q.typed_gap = await im('new', {rgba: {0: 1, 1: 2, 2: 3, 4: 4}, width: 1, height: 1});

    const canvas = document.createElement('canvas');
    canvas.width = 4; canvas.height = 3;
    const ctx = canvas.getContext('2d');
    ctx.fillStyle = 'rgb(255, 0, 0)';
    ctx.fillRect(0, 0, 4, 3);
    const blob = await new Promise((res) => canvas.toBlob(res, 'image/png'));
    const png = new Uint8Array(await blob.arrayBuffer());
    const fromBody = (await im('from_bytes', png)).ok;
    q.body_size = await im('size', {rid: fromBody});
    q.body_first_pixel = ((await im('rgba', {rid: fromBody})).ok || []).slice(0, 4);
    q.array_size = await im('size', {rid: (await im('from_bytes', {bytes: Array.from(png)})).ok});
    q.garbage = await im('from_bytes', new Uint8Array([1, 2, 3, 4, 5, 6, 7, 8]));
    q.no_bytes = await im('from_bytes', {});

    const file = (await im('from_path', {path: DIR + '/blue.png'})).ok;
    q.file_size = await im('size', {rid: file});
    q.file_pixel = ((await im('rgba', {rid: file})).ok || []).slice(0, 4);
    q.text_file = await im('from_path', {path: DIR + '/note.png'});
    q.pipe = await im('from_path', {path: DIR + '/pipe.png'});
    q.folder = await im('from_path', {path: DIR + '/folder.png'});
    q.missing = await im('from_path', {path: DIR + '/none.png'});
    q.relative = await im('from_path', {path: 'blue.png'});

    const menu = (await call('plugin:menu|new', {})).ok;
    q.menu_as_image = await im('size', {rid: menu});
    q.close = await call('plugin:resources|close', {rid: made});
    q.size_closed = await im('size', {rid: made});
    q.rgba_closed = await im('rgba', {rid: made});
    q.close_again = await call('plugin:resources|close', {rid: made});
    q.close_no_id = await call('plugin:resources|close', {});
    q.close_negative = await call('plugin:resources|close', {rid: -1});
    q.close_menu = await call('plugin:resources|close', {rid: menu});
    q.menu_closed = await call('plugin:menu|items', {rid: menu});
    q.ids = {made, menu};
    await report(q);
  )"));
  const json& ids = r["ids"];
  const std::string made = ids["made"].dump(), menu = ids["menu"].dump();
  expect_all(
      r,
      {
          {"size", ok({{"width", 2}, {"height", 1}})},
          {"rgba", ok({255, 0, 0, 255, 7, 255, 42, 128})},
          {"typed", ok({255, 0, 0, 255, 7, 255, 42, 128})},
          {"typed_gap", err("command plugin:image|new: invalid argument rgba: expected an array of "
                            "bytes")},
          {"short",
           err("command plugin:image|new: invalid argument rgba: expected width * height * "
               "4 = 4 bytes, got 3")},
          {"wide", err("command plugin:image|new: invalid argument width: must be 1 to 16384")},
          {"not_bytes", err("command plugin:image|new: invalid argument rgba: expected an array of "
                            "bytes")},
          {"body_size", ok({{"width", 4}, {"height", 3}})},
          {"body_first_pixel", {255, 0, 0, 255}},
          {"array_size", ok({{"width", 4}, {"height", 3}})},
          {"no_bytes", err("command plugin:image|from_bytes: invalid argument bytes: missing")},
          {"file_size", ok({{"width", 3}, {"height", 2}})},
          {"file_pixel", {0, 0, 255, 255}},
          {"pipe",
           err("command plugin:image|from_path: " + dir + "/pipe.png is not a regular file")},
          {"folder",
           err("command plugin:image|from_path: " + dir + "/folder.png is not a regular file")},
          {"missing", err("command plugin:image|from_path: cannot open " + dir +
                          "/none.png: No such file or directory")},
          {"relative", err("command plugin:image|from_path: the path must be absolute")},
          {"menu_as_image",
           err("command plugin:image|size: resource " + menu + " is not an image")},
          {"close", ok(nullptr)},
          {"size_closed", err("command plugin:image|size: no resource " + made)},
          {"rgba_closed", err("command plugin:image|rgba: no resource " + made)},
          {"close_again", err("command plugin:resources|close: no resource " + made)},
          {"close_no_id", err("command plugin:resources|close: invalid argument rid: missing")},
          {"close_negative", err("command plugin:resources|close: invalid argument rid: expected a "
                                 "non-negative integer")},
          {"close_menu", ok(nullptr)},
          {"menu_closed", err("command plugin:menu|items: no resource " + menu)},
      });
  // The decoder's own words, after the command's name: not a fixed text of ours.
  for (const char* key : {"garbage", "text_file"}) {
    std::string text = r[key].value("err", "");
    EXPECT_TRUE(text.starts_with("command plugin:image|from_")) << key << ": " << r[key];
    EXPECT_GT(text.size(), std::string("command plugin:image|from_bytes: ").size() + 5) << text;
  }
  EXPECT_NE(r["text_file"]["err"].get<std::string>().find("note.png: "), std::string::npos);
  std::filesystem::remove_all(dir);
}

TEST(PathPlugin, DirectoriesOfTheUserAndTheApplication) {
  std::string dir = appframe_test::fresh_dir();
  json r = single_report(one_page_plan(R"(
    const p = (cmd, args) => call('plugin:path|' + cmd, args);
    await report({
      app_config: await p('resolve_directory', {directory: 'appConfig'}),
      app_log: await p('resolve_directory', {directory: 'appLog'}),
      app_data_below: await p('resolve_directory', {directory: 'appData', path: 'a/../b/'}),
      app_local: await p('resolve_directory', {directory: 'appLocalData'}),
      home: await p('resolve_directory', {directory: 'home'}),
      cache: await p('resolve_directory', {directory: 'cache'}),
      unknown: await p('resolve_directory', {directory: 'attic'}),
      resolve: await p('resolve', {paths: ['x', '../y']}),
      join: await p('join', {paths: ['/a', 'b', '../c']}),
      join_text: await p('join', {paths: '/a'}),
      join_number: await p('join', {paths: ['a', 1]}),
      normalize: await p('normalize', {path: '/a//b/./c/..'}),
      dirname: await p('dirname', {path: '/a/b/'}),
      basename: await p('basename', {path: '/a/b.txt', ext: '.txt'}),
      extname: await p('extname', {path: 'b.tar.gz'}),
      is_absolute: await p('is_absolute', {path: 'a/b'}),
      no_path: await p('dirname', {}),
    });
  )"),
                         {{"XDG_CONFIG_HOME", dir + "/config"},
                          {"XDG_CACHE_HOME", dir + "/cache"},
                          {"HOME", dir + "/home"}},
                         dir);
  const std::string id = "io.appframe.test";
  const std::string cwd = std::filesystem::current_path().string();
  expect_all(
      r,
      {
          {"app_config", ok(dir + "/config/" + id)},
          {"app_log", ok(dir + "/data/" + id + "/logs")},
          {"app_data_below", ok(dir + "/data/" + id + "/b")},
          {"app_local", ok(dir + "/data/" + id)},
          {"home", ok(dir + "/home")},
          {"cache", ok(dir + "/cache")},
          {"unknown", err("command plugin:path|resolve_directory: invalid argument directory: "
                          "unknown directory")},
          {"resolve", ok(cwd + "/y")},
          {"join", ok("/a/c")},
          {"join_text",
           err("command plugin:path|join: invalid argument paths: expected an array of strings")},
          {"join_number",
           err("command plugin:path|join: invalid argument paths: expected an array of strings")},
          {"normalize", ok("/a/b")},
          {"dirname", ok("/a")},
          {"basename", ok("b")},
          {"extname", ok(".gz")},
          {"is_absolute", ok(false)},
          {"no_path", err("command plugin:path|dirname: invalid argument path: missing")},
      });
  std::filesystem::remove_all(dir);
}

TEST(AppPlugin, IdentityAndListenersOnTheEventPath) {
  json plan = one_page_plan(R"(
    const a = (cmd, args) => call('plugin:app|' + cmd, args);
    const q = {};
    for (const c of ['version', 'name', 'identifier', 'appframe_version', 'bundle_type',
                     'supports_multiple_windows']) {
      q[c] = await a(c, {});
    }
    // The page API's listener ids are the handler ids the app plugin takes.
    const seen = [];
    let id = 0;
    await A.event.listen('kv-app', (e) => { id = e.id; seen.push(e.payload); });
    await A.event.emit('kv-app', 'first');
    await sleep(200);
    q.remove = await a('remove_listener', {event: 'kv-app', handler: id});
    await A.event.emit('kv-app', 'while removed');
    await sleep(200);
    q.register = await a('register_listener', {event: 'kv-app', handler: id});
    await A.event.emit('kv-app', 'registered');
    await sleep(200);
    q.seen = seen;
    q.id = id;
    q.bad_event = await a('register_listener', {event: 'has space', handler: 3});
    q.no_handler = await a('register_listener', {event: 'kv-app'});
    await report(q);
  )");
  plan["product_name"] = "Test App";
  plan["version"] = "2.3.4";
  json r = single_report(plan);
  expect_all(
      r,
      {
          {"version", ok("2.3.4")},
          {"name", ok("Test App")},
          {"identifier", ok("io.appframe.test")},
          {"appframe_version", ok("1.0.0")},
          {"bundle_type", ok(nullptr)},
          {"supports_multiple_windows", ok(true)},
          {"remove", ok(nullptr)},
          {"register", ok(r["id"])},
          {"seen", {"first", "registered"}},
          {"bad_event", err("command plugin:app|register_listener: invalid argument event: not an "
                            "event name")},
          {"no_handler", err("command plugin:app|register_listener: invalid argument handler: "
                             "missing")},
      });
}

}  // namespace
