/*
 * Calls the window commands of a running shell from its pages and compares the replies with what
 * the pages measure and what the X server shows. Pages for further windows are put on the test
 * origin before the script that opens them runs, and they report under names of their own. The
 * main page usually waits at waitGo until the test has finished with the other window, which also
 * keeps the process alive meanwhile. Window changes arrive after the reply, so titles and
 * positions are polled with a time limit and sizes are read after a pause.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <thread>

#include "shell_fixture.h"
#include "x11_windows.h"

using commands_test::err;
using commands_test::ShellRun;
using nlohmann::json;

namespace {

// The reply of a command that succeeds with no value. The doubled braces make an object with one
// key; a single pair would make a two-element array.
json ok_null() {
  return json{{"ok", nullptr}};
}

// Looks for an exact path among the requests recorded so far, so false only means that none has
// come yet.
bool was_requested(const std::string& path) {
  auto all = harness::requests();
  return std::any_of(all.begin(), all.end(),
                     [&](const harness::RecordedRequest& r) { return r.path == path; });
}

// What a page reports about the window it is in.
constexpr const char* kDescribeWindow = R"(
    const dims = async () => { await sleep(400); return [window.innerWidth, window.innerHeight]; };
    const self = {
      panel: window.__KV_PANEL_URL,
      bootLang: typeof window.__KV_BOOT_LANG,
      size: await dims(),
    };
)";

// The main window keeps a minimum size of its own, so the resize bounds are shown in a
// further window, which has none.
TEST(WindowCtlInShell, OpsOnTheCallingWindow) {
  ShellRun run;
  // A size call without numbers gives 1280 x 800, and 100 x 100 is raised to 320 x 240. The near
  // misses of op names run at 1000 x 700, so a wrongly accepted 'size' would show in the
  // dimensions. The pause of 400 ms in dims lets a resize take effect before it is measured. The
  // report isn't awaited, so the 200 ms pause gives it time to leave before the window closes.
  harness::put_page(commands_test::kHost, commands_test::page_path("ops"),
                    commands_test::test_page(R"(
    const dims = async () => { await sleep(400); return [window.innerWidth, window.innerHeight]; };
    const r = {};
    r.size = await call('kavro_window_ctl', {op: 'size'});
    r.sizeDims = await dims();
    r.small = await call('kavro_window_ctl', {op: 'size', width: 100, height: 100});
    r.smallDims = await dims();
    r.odd = await call('kavro_window_ctl', {op: 'size', width: 1000, height: 700});
    r.oddDims = await dims();
    r.unknown = [];
    for (const op of ['Size', ' size', 'size ', 'sizes', 'CLOSE', 'close\n', ''])
      r.unknown.push(await call('kavro_window_ctl', {op}));
    r.unknownDims = await dims();
    r.noOp = await call('kavro_window_ctl', {});
    r.closeBadWidth = await call('kavro_window_ctl', {op: 'close', width: 'wide'});
    for (const op of ['frameless', 'framed', 'maximize', 'fullscreen', 'front'])
      r[op] = await call('kavro_window_ctl', {op});
    r.after = await call('kavro_window_ctl', {op: 'size', height: 600});
    r.afterDims = await dims();
    report('ops', r);
    await sleep(200);
    await call('kavro_window_ctl', {op: 'close'});
  )"));
  // The main window waits for the test before closing, so the further window is not the last one
  // when it closes itself.
  run.start("window-ops", R"(
    const r = {};
    r.open = await call('kavro_open_window', {
        url: 'https://panel.kavro.test/app/internet/t/ops', label: 'kavro-battle-ops',
        title: 'ops window'});
    report('opened', r);
    await waitGo('close-main');
    await call('kavro_window_ctl', {op: 'close'});
  )");
  EXPECT_EQ(run.wait_report("opened")["open"], ok_null());
  auto r = run.wait_report("ops");
  EXPECT_EQ(r["size"], ok_null());
  EXPECT_EQ(r["sizeDims"], json::parse("[1280,800]"));
  EXPECT_EQ(r["small"], ok_null());
  EXPECT_EQ(r["smallDims"], json::parse("[320,240]"));
  EXPECT_EQ(r["oddDims"], json::parse("[1000,700]"));
  // Without this check a short or empty list would let the loop below pass with nothing compared.
  ASSERT_EQ(r["unknown"].size(), 7u);
  // Op names must match exactly: neither letter case nor spaces nor a line break is forgiven.
  for (const auto& u : r["unknown"]) EXPECT_EQ(u, err("kavro_window_ctl: unknown op"));
  EXPECT_EQ(r["unknownDims"], json::parse("[1000,700]"));
  EXPECT_TRUE(r["noOp"].contains("err")) << r["noOp"];
  // The width is checked before the op runs: the window stays open.
  ASSERT_TRUE(r["closeBadWidth"].contains("err")) << r["closeBadWidth"];
  // The message has to name the argument, which shows that the width caused the error and not the
  // op.
  EXPECT_NE(r["closeBadWidth"]["err"].get<std::string>().find("width"), std::string::npos);
  for (const char* op : {"frameless", "framed", "maximize", "fullscreen", "front"})
    EXPECT_EQ(r[op], ok_null()) << op;
  // Only a height of 600 was given. The width falls back to 1280 and not to the 1000 set earlier,
  // and the size holds although maximize and fullscreen were called in between.
  EXPECT_EQ(r["afterDims"], json::parse("[1280,600]"));

  // "close" on a window that is not the last one closes it alone.
  auto ops_window_open = [] {
    // Asked afresh on each call, so the loop below sees the window go.
    auto titles = commands_test::window_titles();
    return std::find(titles.begin(), titles.end(), "ops window") != titles.end();
  };
  // Gives the window up to 4 s to disappear.
  for (int i = 0; i < 40 && ops_window_open(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(ops_window_open());
  // No exit status within 100 ms means that the process is still running.
  EXPECT_EQ(run.shell().wait_exit(std::chrono::milliseconds(100)), std::nullopt);

  // Closing the only window ends the process.
  run.go("close-main");
  EXPECT_EQ(run.shell().wait_exit(std::chrono::seconds(10)), 0);
}

// Waits until the window of `pid` titled `title` is width x height at about (x, y) on the
// root window, as the X server has it; fails with what it saw when that never comes.
void expect_placed(int pid, const std::string& title, int width, int height, int x, int y,
                   std::size_t call) {
  // The size has to match exactly, while the position may be off by 3 pixels either way.
  auto placed = [&](const spine_test::TopLevel& t) {
    return t.width == width && t.height == height && std::abs(t.x - x) <= 3 &&
           std::abs(t.y - y) <= 3;
  };
  // Keeps the latest look at the window, so a failure can print what was there.
  std::optional<spine_test::TopLevel> seen;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Looks at least once, then every 50 ms for up to 10 s. The title is looked up first, so placed
  // is not called on an empty result.
  while (!((seen = spine_test::toplevel_titled(pid, title)) && placed(*seen)) &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // The next check reads the window's fields, so it must not run without one. This leaves only the
  // helper; the caller carries on.
  ASSERT_TRUE(seen) << "no window titled \"" << title << "\"";
  EXPECT_TRUE(placed(*seen)) << title << ", call " << call << ": " << width << " x " << height
                             << " wanted at (" << x << ", " << y << "), seen " << seen->width
                             << " x " << seen->height << " at (" << seen->x << ", " << seen->y
                             << ")";
}

// "size" centres the window for the size it has just asked for, not for the size the
// windowing system last reported. Sizes alternate, so centring for the previous size is
// off by hundreds of pixels every time; the X server's own idea of the window is read.
TEST(WindowCtlInShell, SizeCentresForTheNewSize) {
  // The position is half of what the screen has left over: for 1600 x 1000 that is (1920 - 1600) /
  // 2 = 160 and (1080 - 1000) / 2 = 40.
  struct Case {
    int width, height;  // asked for; 0 x 0 leaves both out
    int x, y;           // centred on the 1920 x 1080 screen
  };
  // The 0 x 0 case stands for the default of 1280 x 800, hence (1920 - 1280) / 2 = 320 and (1080 -
  // 800) / 2 = 140.
  const Case cases[] = {
      {1600, 1000, 160, 40}, {600, 400, 660, 340}, {1600, 1000, 160, 40},
      {600, 400, 660, 340},  {0, 0, 320, 140},     {600, 400, 660, 340},
  };
  // Writes the table as a script array, for example [{width: 1600, height: 1000},{},]. The comma
  // after the last element is legal there and adds no element.
  std::string sizes = "[";
  for (const auto& c : cases)
    sizes += (c.width ? "{width: " + std::to_string(c.width) +
                            ", height: " + std::to_string(c.height) + "}"
                      : std::string("{}")) +
             ",";
  sizes += "]";
  ShellRun run;
  // After each resize the page reports and then waits for its number, so the window holds still
  // while it is measured. After the last case it closes itself.
  harness::put_page(commands_test::kHost, commands_test::page_path("centre"),
                    commands_test::test_page("const sizes = " + sizes + R"(;
    for (let i = 0; i < sizes.length; ++i) {
      report('sized-' + i, await call('kavro_window_ctl', Object.assign({op: 'size'}, sizes[i])));
      await waitGo('next-' + i);
    }
    await call('kavro_window_ctl', {op: 'close'});
  )"));
  // The main page opens the window and then waits, so its own resize comes only after the other
  // window's cases are done.
  run.start("window-centre", R"(
    report('opened', await call('kavro_open_window', {
        url: 'https://panel.kavro.test/app/internet/t/centre', label: 'kavro-battle-centre',
        title: 'centre window'}));
    await waitGo('main');
    report('main-sized', await call('kavro_window_ctl', {op: 'size', width: 100, height: 100}));
  )");
  ASSERT_EQ(run.wait_report("opened"), ok_null());
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    ASSERT_EQ(run.wait_report("sized-" + std::to_string(i)), ok_null()) << i;
    // Fills in the size the shell uses when the page sends none.
    const int width = c.width ? c.width : 1280, height = c.height ? c.height : 800;
    expect_placed(run.shell().pid(), "centre window", width, height, c.x, c.y, i);
    run.go("next-" + std::to_string(i));
  }

  // The main window keeps a 480 x 360 minimum: it is centred for the size it can take.
  auto main_only = [&] {
    auto titles = commands_test::window_titles();
    return std::find(titles.begin(), titles.end(), "centre window") == titles.end();
  };
  // Up to 10 s for the other window to go. The lookup that follows takes no title, so the main
  // window should be the only one left by then.
  for (int i = 0; i < 100 && !main_only(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  auto main_window = spine_test::wait_for_toplevel(run.shell().pid(), std::chrono::seconds(10));
  ASSERT_TRUE(main_window);
  run.go("main");
  ASSERT_EQ(run.wait_report("main-sized"), ok_null());
  // 100 x 100 is raised to 480 x 360, so the place is (1920 - 480) / 2 = 720 and (1080 - 360) / 2
  // = 360. Centring for the size asked for would give 910 and 490. The final 0 is just the call
  // number for the message.
  expect_placed(run.shell().pid(), main_window->title, 480, 360, 720, 360, 0);
}

TEST(OpenWindowInShell, AddressRulesLabelsAndTitles) {
  ShellRun run;
  // This page stays open after its report. The later open with the same label depends on that
  // window still being there.
  harness::put_page(commands_test::kHost, commands_test::page_path("battle"),
                    commands_test::test_page(std::string(kDescribeWindow) + R"(
    self.speech = await call('tts_available');
    report('battle', self);
  )"));
  // The calls cover speech, window, update and app-window commands, so a grant given to this label
  // by mistake would show as a reply without an error.
  harness::put_page(commands_test::kHost, commands_test::page_path("game"),
                    commands_test::test_page(std::string(kDescribeWindow) + R"(
    self.calls = [
      await call('tts_available'),
      await call('tts_stop'),
      await call('kavro_window_ctl', {op: 'size'}),
      await call('kavro_open_window', {url: location.href, label: 'kavro-battle-9'}),
      await call('kavro_update_begin', {filename: 'k.deb'}),
      await call('kavro_open_app_window', {url: location.href}),
    ];
    report('game', self);
  )"));
  // An empty page shared by the three title cases; their labels differ, so each gets a window of
  // its own.
  harness::put_page(commands_test::kHost, commands_test::page_path("titled"),
                    commands_test::test_page(""));
  // The first group tries addresses, the later ones labels and titles. The waits in between let
  // the test see one page's report before the next window is opened.
  run.start("open-window", R"(
    const u = (name) => 'https://panel.kavro.test/app/internet/t/' + name;
    const r = {};
    r.http = await call('kavro_open_window', {url: 'http://panel.kavro.test/app/internet/t/x'});
    r.foreign = await call('kavro_open_window', {url: 'https://evil.example/app/internet/t/x'});
    r.sub = await call('kavro_open_window', {url: 'https://a.b.kavro.test/app/internet/t/x'});
    r.relative = await call('kavro_open_window', {url: '/app/internet/t/x'});
    r.junk = await call('kavro_open_window', {url: 'not an address'});
    r.noUrl = await call('kavro_open_window', {label: 'x'});
    r.port = await call('kavro_open_window', {
        url: 'https://panel.kavro.test:8443/app/internet/t/x', label: 'private-port'});
    r.battle = await call('kavro_open_window', {
        url: 'https://PANEL.kavro.test:443/app/internet/t/battle', label: 'kavro-battle-1!',
        width: 100, height: 100});
    report('opened', r);
    await waitGo('game');
    r.game = await call('kavro_open_window', {url: u('game'), label: '\u0628\u0627\u0632\u06cc'});
    await waitGo('again');
    r.again = await call('kavro_open_window', {url: u('never-a'), label: 'kavro-battle-1'});
    r.main = await call('kavro_open_window', {url: u('never-b'), label: 'main'});
    r.titleEmpty = await call('kavro_open_window', {url: u('titled'), label: 'private-1', title: ''});
    r.titleNone = await call('kavro_open_window', {url: u('titled'), label: 'private-2'});
    r.titleSet = await call('kavro_open_window', {url: u('titled'), label: 'private-3', title: 'Named'});
    report('more', r);
  )");
  auto r = run.wait_report("opened");
  const std::string refused = "kavro_open_window: foreign host refused";
  // Plain http is refused even on the right host, and with the same message as a foreign host or a
  // deeper subdomain.
  EXPECT_EQ(r["http"], err(refused));
  EXPECT_EQ(r["foreign"], err(refused));
  EXPECT_EQ(r["sub"], err(refused));
  // A relative address isn't resolved against the calling page; it fails like text that is no
  // address.
  EXPECT_EQ(r["relative"], err("kavro_open_window: bad address"));
  EXPECT_EQ(r["junk"], err("kavro_open_window: bad address"));
  EXPECT_TRUE(r["noUrl"].contains("err")) << r["noUrl"];
  // Upper-case letters in the host and an explicit port 443 don't matter.
  EXPECT_EQ(r["battle"], ok_null());
  EXPECT_EQ(r["port"], ok_null());  // the port is not part of the host rule

  // The cleaned label "kavro-battle-1" is granted; the window keeps the 480 x 360 minimum
  // and its page sees the panel address, not its own, and no boot language.
  auto battle = run.wait_report("battle");
  EXPECT_EQ(battle["panel"], commands_test::kPanelUrl);
  EXPECT_EQ(battle["bootLang"], "undefined");
  // 100 x 100 was asked for, so the size seen is the minimum and not the request.
  EXPECT_EQ(battle["size"], json::parse("[480,360]"));
  // Either answer about speech will do; what counts is that the call was allowed.
  EXPECT_EQ(battle["speech"].contains("ok"), true) << battle["speech"];

  // A Persian label falls back to "kavro-game", which may call nothing at all.
  run.go("game");
  auto game = run.wait_report("game");
  // No size was given, so the window has the default one.
  EXPECT_EQ(game["size"], json::parse("[1280,800]"));
  // Makes sure the loop below really has six replies to look at.
  ASSERT_EQ(game["calls"].size(), 6u);
  for (const auto& c : game["calls"]) EXPECT_TRUE(c.contains("err")) << c;

  run.go("again");
  r = run.wait_report("more");
  EXPECT_EQ(r["game"], ok_null());
  EXPECT_EQ(r["again"], ok_null());
  EXPECT_EQ(r["main"], ok_null());
  // An ok reply alone would not tell raising a window from loading the new address in it. The two
  // addresses must not have been asked for at all.
  EXPECT_FALSE(was_requested(commands_test::page_path("never-a")));
  EXPECT_FALSE(was_requested(commands_test::page_path("never-b")));
  EXPECT_EQ(r["titleEmpty"], ok_null());
  EXPECT_EQ(r["titleNone"], ok_null());
  EXPECT_EQ(r["titleSet"], ok_null());

  // Titles may reach the X server after the reply, so they are read once after a pause.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  auto titles = commands_test::window_titles();
  auto has = [&](const std::string& t) {
    return std::find(titles.begin(), titles.end(), t) != titles.end();
  };
  EXPECT_TRUE(has("Named")) << json(titles);
  // A title left out gives the shell's default name, written here as UTF-8 bytes.
  EXPECT_TRUE(has("\xDA\xA9\xD8\xA7\xD9\x88\xD8\xB1\xD9\x88"));
  EXPECT_TRUE(has(""));
}

// Concurrent calls with one label: one of them builds the window, every other raises it.
TEST(OpenWindowInShell, ConcurrentOpensWithOneLabelMakeOneWindow) {
  ShellRun run;
  harness::put_page(commands_test::kHost, commands_test::page_path("twin"),
                    commands_test::test_page(""));
  // The calls are started without awaiting them one by one, so many are under way at once. The
  // report goes out when all thirty have been answered.
  run.start("open-concurrent", R"(
    const opens = [];
    for (let i = 0; i < 30; i++) {
      opens.push(call('kavro_open_window', {
          url: 'https://panel.kavro.test/app/internet/t/twin', label: 'private-twin',
          title: 'twin window'}));
    }
    report('opened', await Promise.all(opens));
  )");
  auto r = run.wait_report("opened");
  ASSERT_EQ(r.size(), 30u) << r;
  // The caller can't tell which call built the window: the replies are the same.
  for (const auto& reply : r) EXPECT_EQ(reply, ok_null());
  auto twins = [] {
    auto titles = commands_test::window_titles();
    return std::count(titles.begin(), titles.end(), "twin window");
  };
  // Waits up to 5 s for the first window with this title; the count after it then has to be
  // exactly one.
  for (int i = 0; i < 50 && twins() == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(twins(), 1);
}

TEST(OpenAppWindowInShell, StartsACopyOnTheSerializedAddress) {
  ShellRun run;
  // Loaded by the second process, which reports to the same origin and then closes its only window
  // after a short pause.
  harness::put_page(commands_test::kHost, commands_test::page_path("copy"),
                    commands_test::test_page(R"(
    report('copy', {panel: window.__KV_PANEL_URL, href: location.href});
    await sleep(200);
    await call('kavro_window_ctl', {op: 'close'});
  )"));
  // The host of the accepted address is in capitals, so the copy can show whether it got the text
  // as typed or the parsed form. The query has to survive as well.
  run.start("open-app", R"(
    const r = {};
    r.http = await call('kavro_open_app_window', {url: 'http://panel.kavro.test/app/internet/t/copy'});
    r.foreign = await call('kavro_open_app_window', {url: 'https://evil.example/app/internet/t/copy'});
    r.junk = await call('kavro_open_app_window', {url: 'no address'});
    r.noUrl = await call('kavro_open_app_window', {});
    r.copy = await call('kavro_open_app_window', {url: 'https://PANEL.KAVRO.TEST/app/internet/t/copy?x=1'});
    report('asked', r);
  )");
  auto r = run.wait_report("asked");
  // These messages carry no command name in front, unlike those of kavro_open_window.
  EXPECT_EQ(r["http"], err("foreign host refused"));
  EXPECT_EQ(r["foreign"], err("foreign host refused"));
  EXPECT_EQ(r["junk"], err("bad address"));
  EXPECT_TRUE(r["noUrl"].contains("err")) << r["noUrl"];
  EXPECT_EQ(r["copy"], ok_null());
  // The copy's start address is the argument it was given: the lower-cased serialization.
  auto copy = run.wait_report("copy", std::chrono::seconds(30));
  // Compared with the page's panel address: the host is in lower case and ?x=1 is still there.
  EXPECT_EQ(copy["panel"], "https://panel.kavro.test/app/internet/t/copy?x=1");
  // The copy closes its own window and ends; the first shell is still running.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  // No exit status here means that the first process is still running after the copy closed its
  // window.
  EXPECT_EQ(run.shell().wait_exit(std::chrono::milliseconds(100)), std::nullopt);
}

}  // namespace
