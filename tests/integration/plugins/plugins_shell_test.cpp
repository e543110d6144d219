// The core plugin commands as the shell's pages meet them: answered where the access table
// grants them, refused where it does not.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <fstream>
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

// A PNG of width x height black pixels, one bit each: a few dozen kilobytes even when the
// picture it claims would take gigabytes once decoded.
std::string black_png(std::uint32_t width, std::uint32_t height) {
  auto be32 = [](std::string& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>(v >> shift));
  };
  auto chunk = [&](std::string& out, const char* type, const std::string& data) {
    be32(out, static_cast<std::uint32_t>(data.size()));
    std::string body = std::string(type, 4) + data;
    out += body;
    be32(out, static_cast<std::uint32_t>(
                  crc32(0, reinterpret_cast<const Bytef*>(body.data()), body.size())));
  };
  std::string header;
  be32(header, width);
  be32(header, height);
  header += std::string("\x01\x00\x00\x00\x00", 5);  // 1-bit grey, no interlace

  z_stream z{};
  EXPECT_EQ(deflateInit(&z, 9), Z_OK);
  const std::string row(1 + (width + 7) / 8, '\0');  // filter byte, then the bits
  std::string compressed;
  char buf[65536];
  auto pump = [&](int flush) {
    do {
      z.next_out = reinterpret_cast<Bytef*>(buf);
      z.avail_out = sizeof buf;
      deflate(&z, flush);
      compressed.append(buf, sizeof buf - z.avail_out);
    } while (z.avail_out == 0);
  };
  for (std::uint32_t y = 0; y < height; ++y) {
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(row.data()));
    z.avail_in = static_cast<uInt>(row.size());
    pump(Z_NO_FLUSH);
  }
  pump(Z_FINISH);
  deflateEnd(&z);

  std::string png = "\x89PNG\r\n\x1a\n";
  chunk(png, "IHDR", header);
  chunk(png, "IDAT", compressed);
  chunk(png, "IEND", "");
  return png;
}

// A /proc/<pid>/status figure in bytes ("VmRSS", "VmHWM").
std::uint64_t status_bytes(int pid, const std::string& key) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with(key + ":")) return std::stoull(line.substr(key.size() + 1)) * 1024;
  }
  ADD_FAILURE() << "no " << key << " for " << pid;
  return 0;
}

// Images are judged by the size their header claims before any pixel is decoded, and one
// application's images hold at most 256 MiB of pixels between them.
TEST(PluginsInShell, ImagesAreBoundedBeforeTheirPixelsAreDecoded) {
  ShellRun run;
  const std::pair<const char*, std::string> pngs[] = {
      {"bomb.png", black_png(20000, 20000)},
      {"over.png", black_png(4097, 4096)},
      {"max.png", black_png(4096, 4096)},
      {"small.png", black_png(3, 2)},
  };
  for (const auto& [name, bytes] : pngs)
    harness::put_page(commands_test::kHost, commands_test::page_path(name), bytes, "image/png");
  ASSERT_LT(pngs[0].second.size(), 64u << 10);
  const std::string bomb_file = (run.root() / "bomb.png").string();
  std::ofstream(bomb_file, std::ios::binary) << pngs[0].second;
  run.start("images", "const bombFile = " + json(bomb_file).dump() + ";\n" + R"(
    const png = async (name) => new Uint8Array(
        await (await fetch('/app/internet/t/' + name, {cache: 'no-store'})).arrayBuffer());
    const bomb = await png('bomb.png');
    report('fetched', {});
    await waitGo('bomb');
    const r = {};
    r.bomb = await call('plugin:image|from_bytes', bomb);
    r.bombFile = await call('plugin:image|from_path', {path: bombFile});
    report('bomb', r);
    r.over = await call('plugin:image|from_bytes', await png('over.png'));
    r.newHuge = await call('plugin:image|new', {rgba: [], width: 5000, height: 5000});
    const small = await call('plugin:image|from_bytes', await png('small.png'));
    r.smallSize = await call('plugin:image|size', {rid: small.ok});
    r.smallFirst = (await call('plugin:image|rgba', {rid: small.ok})).ok.slice(0, 4);
    const made = await call('plugin:image|new', {rgba: [1, 2, 3, 4], width: 1, height: 1});
    r.madeRgba = await call('plugin:image|rgba', {rid: made.ok});
    await call('plugin:resources|close', {rid: small.ok});
    await call('plugin:resources|close', {rid: made.ok});

    const max = await png('max.png');
    r.loop = [];
    for (let i = 0; i < 8; i++) {
      const image = await call('plugin:image|from_bytes', max);
      r.loop.push(image);
      if (image.err) break;
    }
    r.newOver = await call('plugin:image|new', {rgba: [], width: 1, height: 1});
    await call('plugin:resources|close', {rid: r.loop[0].ok});
    r.afterClose = await call('plugin:image|from_bytes', max);
    report('images', r);
  )");
  run.wait_report("fetched");
  const int pid = run.shell().pid();
  const std::uint64_t before = status_bytes(pid, "VmRSS");
  std::ofstream("/proc/" + std::to_string(pid) + "/clear_refs") << "5";  // restarts VmHWM
  run.go("bomb");
  json r = run.wait_report("bomb", std::chrono::seconds(60));
  const std::uint64_t peak = status_bytes(pid, "VmHWM");
  const std::string key = "plugin:image|from_bytes";
  EXPECT_EQ(r["bomb"], err("command " + key +
                           ": an image of 20000 x 20000 pixels is larger than "
                           "the 16777216 pixels an image may have"));
  EXPECT_EQ(r["bombFile"], err("command plugin:image|from_path: " + bomb_file +
                               ": an image of 20000 x 20000 pixels is larger than the 16777216 "
                               "pixels an image may have"));
  EXPECT_LT(peak, before + (64u << 20))
      << "peak " << (peak >> 20) << " MiB, before " << (before >> 20) << " MiB";

  r = run.wait_report("images", std::chrono::seconds(60));
  EXPECT_EQ(r["over"], err("command " + key +
                           ": an image of 4097 x 4096 pixels is larger than "
                           "the 16777216 pixels an image may have"));
  EXPECT_EQ(r["newHuge"], err("command plugin:image|new: an image of 5000 x 5000 pixels is larger "
                              "than the 16777216 pixels an image may have"));
  EXPECT_EQ(r["smallSize"], ok({{"width", 3}, {"height", 2}}));
  EXPECT_EQ(r["smallFirst"], json({0, 0, 0, 255}));
  EXPECT_EQ(r["madeRgba"], ok({1, 2, 3, 4}));
  // Four images of 4096 x 4096 fill the 256 MiB; the fifth, and any more, wait for a close.
  ASSERT_EQ(r["loop"].size(), 5u) << r["loop"];
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(r["loop"][i].contains("ok")) << r["loop"][i];
  EXPECT_EQ(r["loop"][4], err("command " + key +
                              ": the application's images hold 256 MiB of "
                              "pixels; an image of 4096 x 4096 would pass the "
                              "256 MiB they may hold (close some first)"));
  EXPECT_TRUE(r["newOver"].contains("err")) << r["newOver"];
  EXPECT_TRUE(r["afterClose"].contains("ok")) << r["afterClose"];
}

}  // namespace
