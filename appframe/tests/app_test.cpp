// Application life, windows and events through real web views.
#include <gtest/gtest.h>

#include <algorithm>

#include "app_runner.h"

using appframe_test::run_app;
using appframe_test::test_page;
using nlohmann::json;

namespace {

// One entry of the plan's window list. The page is named without the leading slash that its key in
// the assets table has, so "a.html" goes with "/a.html".
json window(const std::string& label, const std::string& page = "index.html") {
  return {{"label", label}, {"page", page}};
}

// Compares whole reports, so one with an extra or missing key does not match; the order of keys
// does not matter.
bool has(const std::vector<json>& reports, const json& wanted) {
  return std::find(reports.begin(), reports.end(), wanted) != reports.end();
}

// Page a drives the run: it waits for the others to register, sends ping to every window and solo
// to win-2, emits a second ping, collects the error texts and then ends the application. The
// pauses give deliveries and reports time to arrive before the next step, so shortening them can
// make the test flaky.
TEST(Events, AppWideAndPerWindowDeliveryToListeners) {
  std::string a = test_page(R"(
    await A.event.listen('ping', (e) => report({page: 'a', event: e.event, payload: e.payload}));
    await A.event.listen('solo', (e) => report({page: 'a', event: e.event}));
    await sleep(1500);  // the other pages are listening by now
    await call('emit_from_thread', {event: 'ping', payload: {n: 1}});
    await call('emit_from_thread', {target: 'win-2', event: 'solo', payload: null});
    await sleep(300);
    await A.event.emit('ping', {n: 2});
    await report({page: 'a', errors: {
      unknown_window: await call('emit_from_thread', {target: 'nobody', event: 'x'}),
      bad_name: await call('plugin:event|emit', {event: 'x y'}),
      page_emit_to_unknown: await call('plugin:event|emit_to', {target: 'nobody', event: 'x'}),
    }});
    await sleep(500);
    await call('exit_from_thread', {code: 0});
  )");
  // Page b stops listening inside its first ping, so it should report n = 1 and never n = 2.
  std::string b = test_page(R"(
    const off = await A.event.listen('ping', (e) => {
      report({page: 'b', event: e.event, payload: e.payload});
      off();
    });
    await A.event.listen('solo', (e) => report({page: 'b', event: e.event}));
  )");
  // A window the access rules do not grant: it may not listen, and gets nothing.
  std::string c = test_page(R"(
    document.addEventListener('appframe:event', () => report({page: 'c', leaked: true}), true);
    await report({page: 'c', listen: await call('plugin:event|listen', {event: 'ping', handler: 1})});
  )");
  // Page a ends the run itself through exit_from_thread, so the plan turns off ending on reports.
  json plan = {
      {"assets", {{"/a.html", a}, {"/b.html", b}, {"/c.html", c}}},
      {"windows", {window("main", "a.html"), window("win-2", "b.html"), window("other", "c.html")}},
      {"exit_on_reports", false}};
  auto run = run_app(plan);
  EXPECT_EQ(run.exit_code, 0) << run.output;
  const auto& r = run.reports;
  EXPECT_TRUE(has(r, {{"page", "a"}, {"event", "ping"}, {"payload", {{"n", 1}}}})) << run.output;
  EXPECT_TRUE(has(r, {{"page", "b"}, {"event", "ping"}, {"payload", {{"n", 1}}}})) << run.output;
  EXPECT_TRUE(has(r, {{"page", "b"}, {"event", "solo"}})) << run.output;
  EXPECT_TRUE(has(r, {{"page", "a"}, {"event", "ping"}, {"payload", {{"n", 2}}}})) << run.output;
  EXPECT_FALSE(has(r, {{"page", "b"}, {"event", "ping"}, {"payload", {{"n", 2}}}}))
      << "b stopped listening";
  // Page a listens for solo as well, so this checks the targeting and not just a missing listener.
  EXPECT_FALSE(has(r, {{"page", "a"}, {"event", "solo"}})) << "solo went to win-2 only";
  // Page c watches the document for the raw event in the capture phase, so a delivery would show
  // even though its listen call was refused.
  EXPECT_FALSE(has(r, {{"page", "c"}, {"leaked", true}}));
  EXPECT_TRUE(has(
      r,
      {{"page", "c"},
       {"listen", {{"err", "command plugin:event|listen is not allowed by the access rules"}}}}));
  // Reports from the pages can interleave, so the one with the errors is found by its key and not
  // by position.
  auto errors =
      std::find_if(r.begin(), r.end(), [](const json& j) { return j.contains("errors"); });
  ASSERT_NE(errors, r.end()) << run.output;
  EXPECT_EQ((*errors)["errors"]["unknown_window"],
            json({{"err", "no window labelled \"nobody\""}}));
  EXPECT_EQ(
      (*errors)["errors"]["bad_name"],
      json({{"err", "command plugin:event|emit: invalid argument event: not an event name"}}));
  // An unknown target must give the same text whether the event comes from a native thread or from
  // the page's own emit_to.
  EXPECT_EQ((*errors)["errors"]["page_emit_to_unknown"], (*errors)["errors"]["unknown_window"]);
}

// A loop that kept running would hit the time limit and leave exit_code empty, which also fails
// the comparison with 0.
TEST(Lifecycle, TheLoopEndsWithZeroWhenTheLastWindowCloses) {
  json plan = {{"assets", {{"/index.html", test_page("await call('close_self', {});")}}},
               {"windows", {window("main")}}};
  auto run = run_app(plan);
  EXPECT_EQ(run.exit_code, 0) << run.output;
}

// One window closes itself at once while the other waits a second before calling echo. Its answer
// shows that the loop and the command handling outlived the first window.
TEST(Lifecycle, ClosingOneOfTwoWindowsKeepsTheLoop) {
  std::string closer = test_page("await call('close_self', {});");
  std::string stayer = test_page(R"(
    await sleep(1000);
    await report({still: await call('echo', {value: 'here'})});
  )");
  json plan = {{"assets", {{"/a.html", closer}, {"/b.html", stayer}}},
               {"windows", {window("win-closes", "a.html"), window("main", "b.html")}}};
  auto run = run_app(plan);
  EXPECT_EQ(run.exit_code, 0) << run.output;
  ASSERT_EQ(run.reports.size(), 1u) << run.output;
  EXPECT_EQ(run.reports[0]["still"], json({{"ok", "here"}}));
}

// Two windows are open and neither closes itself, so the end can't come from the last window
// closing. The code 7 tells the request apart from an ordinary end with 0.
TEST(Lifecycle, AnExitRequestFromAThreadEndsTheLoopWithItsCode) {
  json plan = {
      {"assets", {{"/index.html", test_page("await call('exit_from_thread', {code: 7});")}}},
      {"windows", {window("main"), window("win-2")}},
      {"exit_on_reports", false}};
  auto run = run_app(plan);
  EXPECT_EQ(run.exit_code, 7) << run.output;
}

// The scenario prints two findings: the result of closing win-gone, then an object with the
// outcome of each operation tried on it. Every operation must give the same error, and the window
// must be neither alive nor found by lookup, while main stays alive.
TEST(Lifecycle, OperationsOnAClosedWindowFailCleanly) {
  json plan = {{"assets", {{"/index.html", "<!doctype html><p>idle"}}},
               {"windows", {window("main")}},
               {"scenario", "closed_window"}};
  auto run = run_app(plan);
  EXPECT_EQ(run.exit_code, 0) << run.output;
  ASSERT_EQ(run.natives.size(), 2u) << run.output;
  EXPECT_EQ(run.natives[0], json({{"close", "ok"}}));
  json ops = run.natives[1];
  json gone = {{"error", "window win-gone is gone"}};
  for (const char* op : {"show", "focus", "maximize", "set_inner_size", "navigate", "eval", "clear",
                         "with_webview", "url"}) {
    EXPECT_EQ(ops[op], gone) << op;
  }
  EXPECT_EQ(ops["alive"], false);
  EXPECT_EQ(ops["lookup"], false);
  EXPECT_EQ(ops["main_alive"], true);
}

// The scenario builds windows with various labels and prints one object of results. The exit code
// is not checked: the five seconds only bound the run, and what was printed by then is collected
// either way.
TEST(Lifecycle, WindowLabelsAreCheckedAtBuild) {
  json plan = {{"assets", {{"/index.html", "<!doctype html>"}}},
               {"windows", {window("main")}},
               {"scenario", "build_errors"},
               {"exit_on_reports", false}};
  auto run = run_app(plan, std::chrono::seconds(5));
  ASSERT_EQ(run.natives.size(), 1u) << run.output;
  json out = run.natives[0];
  // The error quotes the rejected label, so each expected text is built from the label itself.
  auto invalid = [](const std::string& label) {
    return json{{"error", "invalid window label \"" + label +
                              "\": use 1 to 128 characters of A-Z, a-z, 0-9 and -/:_"}};
  };
  EXPECT_EQ(out[""], invalid(""));
  EXPECT_EQ(out["has space"], invalid("has space"));
  EXPECT_EQ(out["win-é"], invalid("win-é"));
  // The keys x129 and x128 stand for labels of that many characters, one past the limit and
  // exactly on it.
  EXPECT_EQ(out["x129"], invalid(std::string(129, 'x')));
  EXPECT_EQ(out["x128"], "ok");
  EXPECT_EQ(out["a/b:c_d-E9"], "ok");
  // The first use of a label succeeds and only the repeat is refused, with a different error from
  // that for a malformed label.
  EXPECT_EQ(out["dup"], "ok");
  EXPECT_EQ(out["dup-again"], json({{"error", "a window labelled \"dup\" already exists"}}));
}

// The space makes the label invalid, so setup fails while the windows are being built. The plan
// needs no assets because no page is ever loaded.
TEST(Lifecycle, AFailedSetupStepEndsTheProcessWithItsReason) {
  json plan = {{"windows", {window("not valid")}}};
  auto run = run_app(plan, std::chrono::seconds(10));
  EXPECT_EQ(run.exit_code, 128 + 6) << run.output;  // abort
  EXPECT_NE(run.output.find("error while running the application: setup failed: invalid window "
                            "label \"not valid\""),
            std::string::npos)
      << run.output;
}

// Both variables are removed so that GTK finds neither an X11 nor a Wayland display. Unlike a
// failed setup step, this ends in a normal exit with code 3, not in an abort.
TEST(Lifecycle, WithoutADisplayBuildFailsWithTheReason) {
  json plan = {{"windows", {window("main")}}};
  auto run = run_app(plan, std::chrono::seconds(10), {},
                     {{"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}});
  EXPECT_EQ(run.exit_code, 3) << run.output;
  EXPECT_NE(run.output.find("GTK could not be initialised: no display (DISPLAY is not set)"),
            std::string::npos)
      << run.output;
}

// The page fetches three paths: one in the table, one absent from it and one the plan marks as
// broken. They must give 200 with the type for .css, 404 and 500. The origin matters too, as pages
// are served from a custom scheme that must still count as a secure context.
TEST(Assets, PagesServedFromTheTableWithTheirTypes) {
  std::string page = test_page(R"(
    const get = async (path) => {
      const r = await fetch(path);
      return {status: r.status, type: r.headers.get('content-type'), text: await r.text()};
    };
    const css = await get('/style.css');
    const missing = await get('/missing.html');
    const broken = await get('/broken.js');
    await report({css, missing: missing.status, broken: broken.status,
                  origin: location.origin, secure: isSecureContext});
  )");
  json plan = {{"assets", {{"/index.html", page}, {"/style.css", "body { color: red }"}}},
               {"broken_asset", "/broken.js"},
               {"windows", {window("main")}}};
  auto run = run_app(plan);
  ASSERT_EQ(run.reports.size(), 1u) << run.output;
  json r = run.reports[0];
  EXPECT_EQ(r["css"],
            json({{"status", 200}, {"type", "text/css"}, {"text", "body { color: red }"}}));
  EXPECT_EQ(r["missing"], 404);
  EXPECT_EQ(r["broken"], 500);
  EXPECT_EQ(r["origin"], "appframe://localhost");
  EXPECT_EQ(r["secure"], true);
}

// The first run shows that two windows share one localStorage, the second that the value outlives
// the process. The reader waits 800 ms so that the writer, loading at the same time, has stored
// its value.
TEST(WebViewData, SharedByWindowsAndKeptAcrossRuns) {
  std::string writer = test_page(R"(
    localStorage.setItem('k', 'from-main');
    await report({wrote: true});
  )");
  std::string reader = test_page(R"(
    await sleep(800);
    await report({read: localStorage.getItem('k')});
  )");
  // Both runs must get this same directory; left to its default, run_app would make a fresh one
  // each time and the second run would find nothing.
  std::string dir = appframe_test::fresh_dir();
  json both = {{"assets", {{"/w.html", writer}, {"/r.html", reader}}},
               {"windows", {window("main", "w.html"), window("win-2", "r.html")}},
               {"reports", 2}};
  auto first = run_app(both, std::chrono::seconds(20), dir);
  EXPECT_TRUE(has(first.reports, {{"read", "from-main"}})) << first.output;

  // No page writes in this run, so the value can only come from what the first run left on disk.
  json later = {{"assets", {{"/r.html", reader}}}, {"windows", {window("main", "r.html")}}};
  auto second = run_app(later, std::chrono::seconds(20), dir);
  EXPECT_TRUE(has(second.reports, {{"read", "from-main"}})) << second.output;
}

}  // namespace

namespace {

// The window must report no icon of its own while the default icon set through the plan is still
// found, described by the pair 2 and 3.
TEST(WindowIcon, WindowsWithoutAnIconShowTheDefaultOne) {
  json plan = {{"assets", {{"/index.html", "<!doctype html>"}}},
               {"windows", {window("main")}},
               {"scenario", "icon"},
               {"icon", true}};
  auto run = run_app(plan);
  ASSERT_EQ(run.natives.size(), 1u) << run.output;
  EXPECT_EQ(run.natives[0], json({{"own_icon", false}, {"default", {2, 3}}}));
}

// Other findings may be printed between the events, so only those with the key main_event are
// kept, in the order they came.
TEST(WindowEvents, FocusGainedAndLostReachListeners) {
  json plan = {{"assets", {{"/index.html", "<!doctype html><p>focus"}}},
               {"windows", {window("main"), window("win-2")}},
               {"scenario", "focus"},
               {"exit_on_reports", false}};
  auto run = run_app(plan);
  EXPECT_EQ(run.exit_code, 0) << run.output;
  std::vector<std::string> events;
  for (const auto& n : run.natives) {
    if (n.contains("main_event")) events.push_back(n["main_event"]);
  }
  // Focus moved main -> win-2 -> main: main lost it and gained it again, in that order.
  auto lost = std::find(events.begin(), events.end(), "lost");
  ASSERT_NE(lost, events.end()) << run.output;
  // The search starts at the first loss, so a gain from when main opened does not count: gained,
  // lost, gained passes, but gained, lost fails.
  EXPECT_NE(std::find(lost, events.end(), "gained"), events.end()) << run.output;
}

}  // namespace
