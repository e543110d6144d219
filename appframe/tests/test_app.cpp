// A small application on the layer, driven by a plan file: which pages to serve, which
// windows to open and which native scenario to run. It prints what it sees on stdout, one
// line each: "CALL <command> <window>" for every call that reaches the command handler,
// "REPORT <json>" for every report of a page, "NATIVE <json>" for native-side findings.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <mutex>
#include <sstream>
#include <thread>

#include <set>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>
#include <nlohmann/json.hpp>

#include "appframe/app.h"
#include "appframe/runtime.h"
#include "support/brotli_pack.h"

using nlohmann::json;

namespace {

// Lines come from the command handler, pool tasks and detached threads, so the lock keeps the
// parts of one line together.
std::mutex out_mu;
// std::endl flushes each line, so a reader on a pipe sees it when it happens and not when the
// process ends.
void emit_line(const std::string& kind, const std::string& text) {
  std::lock_guard lock(out_mu);
  std::cout << kind << ' ' << text << std::endl;
}

// Filled once in main before the application is built, and from then on read by the handler, the
// setup step and the scenario threads without a lock. Nothing may change it after that point.
json plan;
std::vector<std::string> compressed_assets;  // kept alive for the asset table

// The compile result is dereferenced unchecked, so pass only patterns that compile; the callers
// here use fixed literals such as "win-*".
appframe::GlobPattern glob(const std::string& text) {
  return *appframe::GlobPattern::compile(text);
}

// The test access table: every test command is granted to windows "main" and "win-*" on
// local pages, on https://panel.kavro.test and on any https subdomain of kavro.test;
// "report" to every window and origin the tests use, so refused pages can still tell.
appframe::CommandAccessTable test_access_table() {
  // Makes one grant per origin, each carrying the whole window list. Two windows, two remotes and
  // local = true give three grants with two window patterns each; no remotes and local = true give
  // one.
  auto grants = [](std::vector<std::string> windows, std::vector<std::string> remotes, bool local) {
    std::vector<appframe::CommandGrant> out;
    auto make = [&](appframe::GrantOrigin origin) {
      appframe::CommandGrant g;
      for (auto& w : windows) g.window_patterns.push_back(glob(w));
      g.origin = std::move(origin);
      out.push_back(std::move(g));
    };
    if (local) make(appframe::GrantOrigin{true, std::nullopt});
    for (auto& r : remotes) make(appframe::GrantOrigin{false, *weburl::OriginPattern::compile(r)});
    return out;
  };
  appframe::CommandAccessTable table;
  for (const char* key : {"echo",
                          "echo_json_text",
                          "fail",
                          "probe",
                          "async_echo",
                          "drop",
                          "drop_inline",
                          "decline",
                          "body_size",
                          "body_sum",
                          "exit_from_thread",
                          "emit_from_thread",
                          "blocking",
                          "close_self",
                          "window_url",
                          "navigate_self",
                          "emit_stream",
                          "plugin:event|listen",
                          "plugin:event|unlisten",
                          "plugin:event|emit",
                          "plugin:event|emit_to",
                          "plugin:path|nosuch",
                          "plugin:nosuch|run"}) {
    table.allowed.emplace(
        key, grants({"main", "win-*"}, {"https://panel.kavro.test", "https://*.kavro.test"}, true));
  }
  // The core plugins' commands, granted like the test commands.
  const std::pair<const char*, std::vector<const char*>> plugin_commands[] = {
      {"path",
       {"resolve_directory", "resolve", "normalize", "join", "dirname", "extname", "basename",
        "is_absolute"}},
      {"window", {"get_all_windows",    "scale_factor",
                  "inner_position",     "outer_position",
                  "inner_size",         "outer_size",
                  "is_fullscreen",      "is_minimized",
                  "is_maximized",       "is_focused",
                  "is_decorated",       "is_resizable",
                  "is_maximizable",     "is_minimizable",
                  "is_closable",        "is_visible",
                  "is_enabled",         "title",
                  "current_monitor",    "primary_monitor",
                  "monitor_from_point", "available_monitors",
                  "cursor_position",    "theme",
                  "is_always_on_top",   "activity_name",
                  "scene_identifier",   "internal_toggle_maximize"}},
      {"webview",
       {"get_all_webviews", "webview_position", "webview_size", "internal_toggle_devtools"}},
      {"app",
       {"version", "name", "identifier", "appframe_version", "bundle_type",
        "supports_multiple_windows", "register_listener", "remove_listener"}},
      {"resources", {"close"}},
      {"image", {"new", "from_bytes", "from_path", "rgba", "size"}},
      {"menu",
       {"new",
        "append",
        "prepend",
        "insert",
        "remove",
        "remove_at",
        "items",
        "get",
        "popup",
        "create_default",
        "set_as_app_menu",
        "set_as_window_menu",
        "text",
        "set_text",
        "is_enabled",
        "set_enabled",
        "set_accelerator",
        "set_as_windows_menu_for_nsapp",
        "set_as_help_menu_for_nsapp",
        "is_checked",
        "set_checked",
        "set_icon"}},
      {"tray", {"new"}},
  };
  for (const auto& [plugin, commands] : plugin_commands) {
    for (const char* command : commands) {
      table.allowed.emplace(std::string("plugin:") + plugin + "|" + command,
                            grants({"main", "win-*"}, {"https://panel.kavro.test"}, true));
    }
  }
  table.allowed.emplace(
      "report", grants({"*"},
                       {"https://panel.kavro.test", "https://*.kavro.test",
                        "http://panel.kavro.test", "https://evil.example", "https://*.evil.example",
                        "https://kavro.test", "https://evilkavro.test"},
                       true));
  table.allowed.emplace("denied_cmd", grants({"*"}, {}, true));
  // The same grant stands in both tables, so the outcome shows which table wins. The handler has
  // no branch for this command; if it got through, a CALL line would give it away.
  table.denied.emplace("denied_cmd", grants({"*"}, {}, true));
  return table;
}

// Reads argument "v" through the accessor that `kind` selects and returns either {"error": text}
// or {"value": ...}. The "probe" command turns the first into a rejection and the second into a
// result.
json probe(appframe::InvokeMessage& m, const std::string& kind) {
  // Serves two result shapes. For the optional readers *r is itself an optional, so an empty one
  // becomes a null value and a full one is unwrapped twice. For required_string *r is the string.
  // The choice has to be `if constexpr`, since **r does not compile for a string.
  auto wrap = [](auto r) -> json {
    if (!r) return json{{"error", r.error().message}};
    if constexpr (requires { r->has_value(); }) {
      if (!r->has_value()) return json{{"value", nullptr}};
      return json{{"value", **r}};
    } else {
      return json{{"value", *r}};
    }
  };
  if (kind == "string") return wrap(m.required_string("v"));
  if (kind == "opt_string") return wrap(m.optional_string("v"));
  if (kind == "double") return wrap(m.optional_double("v"));
  if (kind == "float") return wrap(m.optional_float("v"));
  if (kind == "u64") return wrap(m.optional_u64("v"));
  if (kind == "raw") {
    const json* v = m.raw("v");
    // A null pointer is reported as the text "<absent>", which keeps an argument that was not
    // found apart from one whose value is JSON null.
    return json{{"value", v ? *v : json("<absent>")}};
  }
  return json{{"error", "unknown probe"}};
}

// A plain int, because the report handler and the menu scenario's window callback both touch it on
// the main thread. Reading it straight from a scenario thread would be a data race.
int reports_seen = 0;

// Returning true means the command was taken, even if the answer comes later from another thread;
// false leaves it unhandled. The CALL line is printed before any branch, so declined and unknown
// commands show up too. Branches that answer later move the message into a task or callback.
bool handle(appframe::InvokeMessage& m) {
  std::string window = m.webview_label();
  emit_line("CALL", m.command() + " " + window);
  // `c` refers into the message and `args` points into it. A branch that moves `m` away must read
  // what it needs first and return without using either again.
  const std::string& c = m.command();
  const json* args = m.arguments();
  if (c == "report") {
    if (plan.value("count_popups", false)) {
      // Pop-up menus on screen: GTK shows each in a mapped pop-up window of its own.
      int shown = 0;
      // The caller owns the list but not the windows in it, so only the list is freed. A window
      // without a child gives a null pointer, which GTK_IS_MENU answers with false.
      GList* tops = gtk_window_list_toplevels();
      for (GList* t = tops; t; t = t->next) {
        GtkWidget* child = gtk_bin_get_child(GTK_BIN(t->data));
        if (GTK_IS_MENU(child) && gtk_widget_get_mapped(GTK_WIDGET(t->data))) ++shown;
      }
      g_list_free(tops);
      emit_line("NATIVE", json{{"popups", shown}}.dump());
    }
    // No indent keeps the report on one output line. The replace handler matters because dump
    // otherwise throws on text that is not valid UTF-8.
    emit_line("REPORT", args ? args->dump(-1, ' ', false, json::error_handler_t::replace) : "null");
    m.resolve(nullptr);
    // Comparing with == asks for the exit once, at the exact count: with "reports": 2 the first
    // report makes 1 and passes, the second makes 2 and ends the run. The increment comes first in
    // the condition, so the count advances even when "exit_on_reports" is false, and the menu
    // scenario can still wait on it.
    if (++reports_seen == plan.value("reports", 1) && plan.value("exit_on_reports", true)) {
      (void)m.app().request_exit(0);
    }
    return true;
  }
  if (c == "window_url") {
    auto w = m.window();
    // The comma expression rejects the message and then yields true: a failed command still counts
    // as handled. Other branches use the same form.
    if (!w) return m.reject(w.error().message), true;
    auto url = w->url();
    if (!url) return m.reject(url.error().message), true;
    m.resolve(*url);
    return true;
  }
  if (c == "emit_stream") {
    // Emits `event` every 2 ms for `ms` milliseconds from a thread of its own.
    std::string event = args ? args->value("event", "") : "";
    int ms = args ? args->value("ms", 0) : 0;
    // The thread outlives this call, so it holds its own copies of the app handle, the name and
    // the duration. The message is resolved at once, without waiting for the stream to finish.
    std::thread([app = m.app(), event, ms] {
      auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
      // With ms = 100 at most 50 events go out, numbered from 0, since each round sleeps at least
      // 2 ms. With ms = 0 the end is already reached and nothing is emitted.
      for (int n = 0; std::chrono::steady_clock::now() < end; ++n) {
        (void)app.emit(event, {{"n", n}});
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    }).detach();
    m.resolve(nullptr);
    return true;
  }
  if (c == "navigate_self") {
    auto w = m.window();
    auto to = m.required_string("url");
    if (!w || !to) return m.reject("navigate_self: no window or no url"), true;
    auto r = w->navigate(*to);
    if (!r) return m.reject(r.error().message), true;
    m.resolve(nullptr);
    return true;
  }
  if (c == "echo") {
    const json* v = m.raw("value");
    m.resolve(v ? *v : json(nullptr));
    return true;
  }
  if (c == "echo_json_text") {
    auto text = m.required_string("text");
    if (!text) return m.reject(text.error().message), true;
    m.resolve_json_text(*text);
    return true;
  }
  if (c == "fail") {
    auto text = m.required_string("text");
    // Rejects either way: with the text the page asked for, or with the reader's error if that
    // text is missing.
    m.reject(text ? *text : text.error().message);
    return true;
  }
  if (c == "probe") {
    auto kind = m.required_string("kind");
    if (!kind) return m.reject(kind.error().message), true;
    json r = probe(m, *kind);
    // Only the top level of probe's answer is looked at, so a probed value that itself holds an
    // "error" key still resolves.
    if (r.contains("error")) {
      m.reject(r["error"].get<std::string>());
    } else {
      m.resolve(r["value"]);
    }
    return true;
  }
  if (c == "body_size") {
    const std::string* body = m.body();
    // Without a raw body the answer is the word "json" instead of a number; an empty raw body
    // gives 0.
    m.resolve(body ? json(body->size()) : json("json"));
    return true;
  }
  if (c == "body_sum") {
    const std::string* body = m.body();
    if (!body) return m.reject("no body"), true;
    std::uint64_t sum = 0;
    // Going through unsigned char makes a byte such as 0xff add 255; as a signed char it would add
    // -1.
    for (unsigned char b : *body) sum += b;
    m.resolve(sum);
    return true;
  }
  if (c == "async_echo") {
    // The task owns the message from here on. The handler returns true first and the answer
    // follows from a pool thread.
    appframe::runtime::spawn([m = std::move(m)]() mutable {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      const json* v = m.raw("value");
      m.resolve(v ? *v : json(nullptr));
    });
    return true;
  }
  if (c == "drop") {
    // The task does nothing but own the message, so the message is destroyed unanswered away from
    // this handler. "drop_inline" instead leaves it unanswered with the handler's caller.
    appframe::runtime::spawn([m = std::move(m)]() mutable {});
    return true;
  }
  if (c == "drop_inline") return true;
  if (c == "decline") return false;
  if (c == "blocking") {
    bool throws = args && args->value("throws", false);
    // The message travels with the completion callback and not with the job, so it can still be
    // answered when the job throws. A throw arrives as an empty optional and becomes the rejection
    // "no result"; otherwise the page gets 42.
    appframe::runtime::spawn_blocking<int>(
        [throws]() -> int {
          if (throws) throw std::runtime_error("job failed");
          return 42;
        },
        [m = std::move(m)](std::optional<int> r) mutable {
          if (r) {
            m.resolve(*r);
          } else {
            m.reject("no result");
          }
        });
    return true;
  }
  if (c == "exit_from_thread") {
    int code = args ? args->value("code", 0) : 0;
    std::thread([app = m.app(), code] {
      // The pause gives the reply below time to leave before the exit request.
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      (void)app.request_exit(code);
    }).detach();
    m.resolve(nullptr);
    return true;
  }
  if (c == "emit_from_thread") {
    std::string event = args ? args->value("event", "") : "";
    // Event, payload and target are copied out here because `args` points into the message, which
    // moves into the task next.
    json payload = args && args->contains("payload") ? (*args)["payload"] : json(nullptr);
    std::string target = args ? args->value("target", "") : "";
    appframe::runtime::spawn([m = std::move(m), event, payload, target]() mutable {
      auto r =
          target.empty() ? m.app().emit(event, payload) : m.app().emit_to(target, event, payload);
      if (r) {
        m.resolve(nullptr);
      } else {
        m.reject(r.error().message);
      }
    });
    return true;
  }
  if (c == "close_self") {
    auto w = m.window();
    if (!w) return m.reject(w.error().message), true;
    // Resolved before the close, since the window being closed holds the page that waits for this
    // reply.
    m.resolve(nullptr);
    (void)w->close();
    return true;
  }
  return false;
}

void native(const json& j) {
  emit_line("NATIVE", j.dump());
}

json result_json(const appframe::Result<void>& r) {
  return r ? json("ok") : json{{"error", r.error().message}};
}

// Native-side scenarios, run from the setup step or a thread it starts.
void closed_window_scenario(appframe::App app) {
  // Keeps a handle to a window that has been closed and calls its operations one after the other,
  // recording what each returns. The window is built in the setup step; the rest runs on a thread,
  // so the event loop can process the close.
  auto w = appframe::WindowBuilder(app, "win-gone", appframe::WindowContent::app_page("index.html"))
               .title("gone")
               .build();
  if (!w) return native({{"build", w.error().message}});
  // `w = *w` gives the thread a handle of its own, because the build result is gone when this
  // function returns.
  std::thread([app, w = *w]() mutable {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    native({{"close", result_json(w.close())}});
    // Waits about two seconds at most for the close to take effect. If the window is still alive
    // then, the run goes on and "alive" reports true instead of hanging.
    for (int i = 0; i < 100 && w.alive(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    json ops;
    ops["alive"] = w.alive();
    ops["show"] = result_json(w.show());
    ops["focus"] = result_json(w.focus());
    ops["maximize"] = result_json(w.maximize());
    ops["set_inner_size"] = result_json(w.set_inner_size(300, 200));
    ops["navigate"] = result_json(w.navigate("https://panel.kavro.test/"));
    ops["eval"] = result_json(w.eval("1"));
    ops["clear"] = result_json(w.clear_all_browsing_data());
    ops["with_webview"] = result_json(w.with_webview([](WebKitWebView*) {}));
    auto url = w.url();
    ops["url"] = url ? json(*url) : json{{"error", url.error().message}};
    ops["lookup"] = app.window("win-gone").has_value();
    ops["main_alive"] = app.window("main").has_value();
    native(ops);
    (void)app.request_exit(0);
  }).detach();
}

// Window events of "main" while the focus moves to "win-2" and back.
void focus_scenario(appframe::App app) {
  auto main_window = app.window("main");
  if (!main_window) return native({{"focus", "no main window"}});
  (void)main_window->on_event([](appframe::WindowEvent e) {
    // Any event other than the two focus ones is printed as "destroyed".
    const char* name = e == appframe::WindowEvent::FocusGained ? "gained"
                       : e == appframe::WindowEvent::FocusLost ? "lost"
                                                               : "destroyed";
    native({{"main_event", name}});
  });
  std::thread([app] {
    // Sleeps before focusing, so the previous focus change has 700 ms to show up as events. The
    // argument is looked up before that sleep, and a window that does not exist is skipped.
    auto step = [](std::optional<appframe::Window> w) {
      std::this_thread::sleep_for(std::chrono::milliseconds(700));
      if (w) (void)w->focus();
    };
    step(app.window("main"));
    step(app.window("win-2"));
    step(app.window("main"));
    // Without this last pause the exit could overtake the events of the final focus change.
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    (void)app.request_exit(0);
  }).detach();
}

// Navigation, the current address and clearing the shared data, from a task thread.
void data_scenario(appframe::App app) {
  std::thread([app] {
    // Leaves the first page time to load, so that "url_before" has an address to show.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    auto w = app.window("main");
    if (!w) return native({{"data", "no main window"}});
    json out;
    auto before = w->url();
    out["url_before"] = before ? json(*before) : json{{"error", before.error().message}};
    out["clear"] = result_json(w->clear_all_browsing_data());
    out["bad_navigate"] = result_json(w->navigate("not an address"));
    // Comes after the clearing and the bad address, so both act on the page the window started
    // with. The plan must supply "navigate_to". This scenario requests no exit itself; the run
    // ends some other way, such as by the report count.
    out["navigate"] = result_json(w->navigate(plan["navigate_to"].get<std::string>()));
    native(out);
  }).detach();
}

// Tries one hidden window per label and collects "ok" or the error text under that label. It runs
// directly in the setup step, without a thread.
void build_errors_scenario(appframe::App app) {
  auto make = [&](const std::string& label) {
    auto w = appframe::WindowBuilder(app, label, appframe::WindowContent::app_page("index.html"))
                 .visible(false)
                 .build();
    return w ? json("ok") : json{{"error", w.error().message}};
  };
  json out;
  for (const char* label : {"", "has space", "dup", "a/b:c_d-E9", "win-é"})
    out[label] = make(label);
  // The loop has already used "dup" once, so this second attempt meets a label that is taken. It
  // needs a key of its own, or it would overwrite the first result.
  out["dup-again"] = make("dup");
  out["x129"] = make(std::string(129, 'x'));
  out["x128"] = make(std::string(128, 'x'));
  native(out);
  (void)app.request_exit(0);
}

// Pages that may call nothing tell their result through their title: "DONE:<json>".
void watch_titles(appframe::App app, std::vector<std::string> labels) {
  std::thread([app, labels] {
    std::set<std::string> done;
    // Gives up after 150 rounds of 100 ms, about 15 seconds, and the exit code is then 9 instead
    // of 0. Labels must be distinct: `done` is a set, so a repeated label would keep its size
    // below the list's.
    for (int round = 0; round < 150 && done.size() < labels.size(); ++round) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      for (const auto& label : labels) {
        auto w = app.window(label);
        // A window that is not there yet is simply tried again in the next round.
        if (!w || done.contains(label)) continue;
        std::string title;
        (void)w->with_webview([&](WebKitWebView* view) {
          const char* t = webkit_web_view_get_title(view);
          // The title may be null, and its text belongs to the view, so it is copied while still
          // inside the callback.
          title = t ? t : "";
        });
        if (title.starts_with("DONE:")) {
          done.insert(label);
          // substr(5) cuts off "DONE:", so DONE:{"a":1} parses as {"a":1}. Parsing runs with
          // exceptions off, because one that left this thread would end the process.
          native({{"label", label}, {"title", json::parse(title.substr(5), nullptr, false)}});
        }
      }
    }
    (void)app.request_exit(done.size() == labels.size() ? 0 : 9);
  }).detach();
}

// Searches depth first and returns the first menu bar, or null if there is none. The child list is
// a fresh copy that must be freed; the widgets in it stay with their container.
GtkWidget* find_menu_bar(GtkWidget* widget) {
  if (GTK_IS_MENU_BAR(widget)) return widget;
  if (!GTK_IS_CONTAINER(widget)) return nullptr;
  GtkWidget* found = nullptr;
  GList* kids = gtk_container_get_children(GTK_CONTAINER(widget));
  for (GList* k = kids; k && !found; k = k->next) found = find_menu_bar(GTK_WIDGET(k->data));
  g_list_free(kids);
  return found;
}

// Looks only at the direct children of one menu or bar and needs an exact label match; the first
// match wins. Going down into submenus is the caller's part.
GtkWidget* find_item(GtkWidget* shell, const std::string& label) {
  GtkWidget* found = nullptr;
  GList* kids = gtk_container_get_children(GTK_CONTAINER(shell));
  for (GList* k = kids; k && !found; k = k->next) {
    if (!GTK_IS_MENU_ITEM(k->data)) continue;
    const char* text = gtk_menu_item_get_label(GTK_MENU_ITEM(k->data));
    if (text && label == text) found = GTK_WIDGET(k->data);
  }
  g_list_free(kids);
  return found;
}

// Picks items of a window's menu bar one after the other, as the user would, once the page
// has set the bar up: {"window": label, "paths": [[top-level label, item label, ...], ...],
// "after_reports": n}. With "after_reports" nothing is picked before the page's n-th report
// has arrived, so an item that closes the window cannot take a report still on its way.
void activate_menu_scenario(appframe::App app, json spec) {
  std::thread([app, spec] {
    std::string label = spec.value("window", "main");
    auto paths = spec["paths"].get<std::vector<std::vector<std::string>>>();
    const int after_reports = spec.value("after_reports", 0);
    for (const auto& path : paths) {
      bool done = false;
      // Each path gets up to 100 tries, 100 ms apart. The window, the bar and the items are looked
      // up afresh each time, since the page may set the bar up late or replace it.
      for (int round = 0; round < 100 && !done; ++round) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        auto w = app.window(label);
        if (!w) continue;
        (void)w->with_gtk_window([&](GtkWindow* gw) {
          // On the main thread, like the report handler that counts them.
          if (reports_seen < after_reports) return;
          GtkWidget* shell = find_menu_bar(GTK_WIDGET(gw));
          GtkWidget* item = nullptr;
          // For the path ["File", "Close"] the first pass finds "File" in the bar and moves
          // `shell` to its submenu; the second finds "Close" there and, being last, sets `shell`
          // to null. A label not found returns early, so the next round starts again from the bar.
          for (std::size_t i = 0; shell && i < path.size(); ++i) {
            item = find_item(shell, path[i]);
            if (!item) return;
            shell = i + 1 < path.size() ? gtk_menu_item_get_submenu(GTK_MENU_ITEM(item)) : nullptr;
          }
          if (!item) return;
          gtk_menu_item_activate(GTK_MENU_ITEM(item));
          // Ends the retry loop, so the item is not activated a second time.
          done = true;
        });
      }
      // Prints null for a path that was never picked, then carries on with the next one.
      native({{"activated", done ? json(path) : json(nullptr)}});
    }
  }).detach();
}

}  // namespace

// Exit code 2 means no plan was given and 3 that the application could not be built.
int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: appframe_test_app PLAN.json\n";
    return 2;
  }
  std::ifstream in(argv[1]);
  // A plan that is missing or is not JSON throws here, before any window exists.
  plan = json::parse(in);

  appframe::AppContext context;
  context.settings.identifier = plan.value("identifier", "io.appframe.test");
  context.settings.inject_global_api = plan.value("inject_global_api", true);
  context.settings.product_name = plan.value("product_name", "");
  context.settings.version = plan.value("version", "");
  context.global_scripts = {appframe::global_api_script()};
  context.access = test_access_table();
  context.app_commands_checked = plan.value("app_commands_checked", true);
  json assets = plan.value("assets", json::object());
  // Reserves all the room up front, with one extra place for "broken_asset", so that push_back
  // does not move strings the asset table was already given. A short string keeps its bytes inside
  // the object, so moving it would change their address.
  compressed_assets.reserve(assets.size() + 1);
  for (auto& [path, html] : assets.items()) {
    compressed_assets.push_back(appframe_test::brotli_pack(html.get<std::string>()));
    context.assets.entries.emplace(path, compressed_assets.back());
  }
  // 2 by 3 pixels of 4 bytes make 24 bytes. Unequal sides let the "icon" scenario show a swap of
  // width and height. Being static, the pixels live as long as the process.
  static const std::string icon_pixels(2 * 3 * 4, '\x7f');
  if (plan.value("icon", false)) context.default_window_icon = {2, 3, icon_pixels};
  if (plan.contains("broken_asset")) {
    compressed_assets.push_back("not brotli at all");
    context.assets.entries.emplace(plan["broken_asset"].get<std::string>(),
                                   compressed_assets.back());
  }

  auto application =
      appframe::AppBuilder()
          .invoke_handler(handle)
          .setup([](appframe::App app) -> appframe::Result<void> {
            json windows = plan.value("windows", json::array());
            for (auto& w : windows) {
              // "url" wins over "page" when a window has both; with neither, it shows index.html.
              auto content = w.contains("url")
                                 ? appframe::WindowContent::remote(w["url"])
                                 : appframe::WindowContent::app_page(w.value("page", "index.html"));
              appframe::WindowBuilder b(app, w["label"], content);
              b.title(w.value("title", "test"))
                  .inner_size(640, 480)
                  .visible(w.value("visible", true));
              json scripts = w.value("scripts", json::array());
              for (auto& s : scripts) b.initialization_script(s);
              auto built = b.build();
              // The first window that fails ends the setup with its error, so later windows and
              // the scenario are not started.
              if (!built) return std::unexpected(built.error());
            }
            // Scenarios start only after all planned windows are built, because several look up
            // "main" or "win-2". An empty or unknown name starts none.
            std::string scenario = plan.value("scenario", "");
            if (scenario == "closed_window") closed_window_scenario(app);
            if (scenario == "build_errors") build_errors_scenario(app);
            if (scenario == "focus") focus_scenario(app);
            if (scenario == "data") data_scenario(app);
            if (scenario == "icon") {
              (void)app.window("main")->with_gtk_window([](GtkWindow* w) {
                GdkPixbuf* icon = gtk_window_get_icon(w);
                GList* defaults = gtk_window_get_default_icon_list();
                GdkPixbuf* d = defaults ? GDK_PIXBUF(defaults->data) : nullptr;
                native({{"own_icon", icon != nullptr},
                        {"default", d ? json{gdk_pixbuf_get_width(d), gdk_pixbuf_get_height(d)}
                                      : json(nullptr)}});
                // Only the list is freed here; the icons in it are not the caller's to release.
                g_list_free(defaults);
              });
              (void)app.request_exit(0);
            }
            // Menu picks and title watching depend on their own plan keys, so they can run beside
            // a scenario.
            if (plan.contains("activate_menu")) activate_menu_scenario(app, plan["activate_menu"]);
            if (plan.contains("watch_titles")) {
              watch_titles(app, plan["watch_titles"].get<std::vector<std::string>>());
            }
            return {};
          })
          .build(std::move(context));
  if (!application) {
    std::cerr << "error while running the test application: " << application.error().message
              << "\n";
    return 3;
  }
  application->run();
}
