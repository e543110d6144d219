/*
 * Starts a shell on test pages that call the update commands, then checks the replies, the
 * progress events, the download directory and how the process ends. A page script gathers replies
 * in one object and sends it with report under a name, and wait_report on the C++ side picks it up
 * by that name. Where the disk has to change between two commands, the script stops at waitGo and
 * the test calls go once the change is made. Expected paths are built from the run's own temporary
 * directory, in which the shell keeps its downloads under kavro-update.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "shell_fixture.h"

namespace fs = std::filesystem;
using commands_test::err;
using commands_test::ok;
using commands_test::ShellRun;
using nlohmann::json;

namespace {

// Reads the file byte for byte. A file that can't be opened gives an empty string, so a missing
// record shows up as a failed comparison and not as an exception.
std::string read_text(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The page's listener gets the layer's event object; the figures are its payload.
constexpr const char* kListen = R"(
    const events = [];
    await window.__APPFRAME__.event.listen('kavro://update-progress',
        (e) => events.push(e && e.payload !== undefined ? e.payload : e));
)";

// The panel leaves for another page and comes back with history.back(): restored from the
// back/forward cache, it still gets each progress event of its download, once.
TEST(UpdateInShell, ProgressReachesAPanelBackFromTheCache) {
  ShellRun run;
  // The page the panel leaves for. It has to be served before the panel navigates, and it goes
  // back by itself once loaded, so the test needs no further step for the return.
  harness::put_page(commands_test::kHost, commands_test::page_path("away"),
                    commands_test::test_page(R"(
    if (document.readyState !== 'complete') await new Promise((r) => addEventListener('load', r));
    history.back();
  )"));
  // The chunks decode to 1, 1, 2 and 3 bytes, so the running counts are 1 before leaving and 2, 4
  // and 7 after coming back. The pageshow event also fires on ordinary loads with persisted false,
  // which the handler ignores; a page that was reloaded and not restored sends no "back" report.
  // Awaiting the "first" report gets it out before the navigation.
  run.start("restored", std::string(kListen) + R"(
    // Resolves true once the event for `received` bytes is in, false after 5 s without it.
    const until = (received) => new Promise((resolve) => {
      const t0 = Date.now();
      const look = () => events.some((p) => p.received === received) ? resolve(true)
          : Date.now() - t0 > 5000 ? resolve(false) : setTimeout(look, 20);
      look();
    });
    addEventListener('pageshow', async (e) => {
      if (!e.persisted) return;
      const from = events.length;
      for (const data of ['QQ', 'QUI=', 'QUJD']) await call('kavro_update_chunk', {data});
      report('back', {came: await until(7), events: events.slice(from)});
    });
    await call('kavro_update_begin', {filename: 'k.deb', total: 10});
    await call('kavro_update_chunk', {data: 'QQ'});
    await report('first', {came: await until(1), events});
    location.href = 'away';
  )");
  // The whole array is compared, so an event delivered twice by then fails as surely as a missing
  // one.
  EXPECT_EQ(run.wait_report("first"), json::parse(R"({"came": true,
      "events": [{"received":1,"total":10,"percent":10}]})"));
  // The slice starts at the number of events held on return, so the one for 1 byte is absent. With
  // a total of 10, counts 2, 4 and 7 give 20, 40 and 70 percent.
  EXPECT_EQ(run.wait_report("back"), json::parse(R"({"came": true, "events": [
      {"received":2,"total":10,"percent":20}, {"received":4,"total":10,"percent":40},
      {"received":7,"total":10,"percent":70}]})"));
}

// Takes one shell through refused begins and three accepted downloads in a row. The order of the
// calls matters: a reply depends on the download begun last and on the bytes it has so far.
TEST(UpdateInShell, ChunksProgressAndRefusals) {
  ShellRun run;
  // Takes the place of the desktop's opener and records its arguments, which the end of the test
  // compares with the path of the .deb.
  run.add_stand_in("xdg-open");
  // Replies are collected first and checked later in C++. The 500 ms pause lets the last progress
  // events arrive before the list is copied into the report. After that the page waits twice, so
  // that the test can spoil the finished file and then repair it.
  run.start("update", std::string(kListen) + R"(
    const r = {};
    r.chunkFirst = await call('kavro_update_chunk', {data: 'QQ'});
    r.installFirst = await call('kavro_update_install');
    r.badName = await call('kavro_update_begin', {filename: '!!!'});
    r.kind = await call('kavro_update_begin', {filename: '...exe'});
    r.totalNeg = await call('kavro_update_begin', {filename: 'a.deb', total: -1});
    r.totalFrac = await call('kavro_update_begin', {filename: 'a.deb', total: 2.5});
    r.begin = await call('kavro_update_begin', {filename: '../../tmp/x/Setup 1.2.EXE', total: 3});
    r.early = await call('kavro_update_install');
    r.c1 = await call('kavro_update_chunk', {data: 'QQ'});
    r.bad = await call('kavro_update_chunk', {data: 'Q!'});
    r.c2 = await call('kavro_update_chunk', {data: 'Q\nQ'});
    r.c3 = await call('kavro_update_chunk', {data: 'QQ==!!'});
    r.exe = await call('kavro_update_install');
    r.begin2 = await call('kavro_update_begin', {filename: 'k.deb', total: 10});
    r.c4 = await call('kavro_update_chunk', {data: 'QUJD'});
    r.mismatch = await call('kavro_update_install');
    r.begin3 = await call('kavro_update_begin', {filename: 'k.deb'});
    r.c5 = await call('kavro_update_chunk', {data: 'QUJD'});
    r.c6 = await call('kavro_update_chunk', {data: ''});
    await sleep(500);
    r.events = events;
    r.keyOrder = events.map((e) => Object.keys(e).join(','));
    report('update', r);
    await waitGo('changed');
    r.changed = await call('kavro_update_install');
    report('changed', r);
    await waitGo('restored');
    r.deb = await call('kavro_update_install');
    report('deb', r);
  )");
  auto r = run.wait_report("update");
  std::string dir = (run.tmpdir() / "kavro-update").string();
  // Without a begin there is nothing to add to or to install, and both commands say so in the same
  // words.
  EXPECT_EQ(r["chunkFirst"], err("no download in progress"));
  EXPECT_EQ(r["installFirst"], err("no download in progress"));
  EXPECT_EQ(r["badName"], err("bad installer name"));
  EXPECT_EQ(r["kind"], err("unsupported installer kind"));
  // Just the presence of an error is checked for the negative and the fractional total; the
  // wording is left open.
  EXPECT_TRUE(r["totalNeg"].contains("err")) << r["totalNeg"];
  EXPECT_TRUE(r["totalFrac"].contains("err")) << r["totalFrac"];
  // The directories in the asked name are dropped and the space is removed, while the upper-case
  // extension is accepted and kept.
  EXPECT_EQ(r["begin"], ok(dir + "/Setup1.2.EXE"));
  EXPECT_EQ(r["early"], err("incomplete download"));
  // A chunk replies with the bytes received so far, not with its own size.
  EXPECT_EQ(r["c1"], ok(1));
  // The refused chunk adds nothing: the count is 1 before it and 2 after the next good one.
  EXPECT_EQ(r["bad"], err("bad base64"));
  // The line break inside the data is skipped, and in the next chunk the characters after the
  // padding are ignored, so both decode to one byte.
  EXPECT_EQ(r["c2"], ok(2));
  EXPECT_EQ(r["c3"], ok(3));
  // Created 0666 before the mask, the .exe is not executable here.
  EXPECT_EQ(r["exe"], err("Failed to start installer: Permission denied (os error 13)"));
  // 3 bytes have come of the 10 announced. With no byte at all, the early install above is refused
  // with another message.
  EXPECT_EQ(r["mismatch"], err("size mismatch"));
  EXPECT_EQ(r["c5"], ok(3));
  // An empty chunk succeeds and leaves the count at 3, yet it still sends an event, the last one
  // in the list below.
  EXPECT_EQ(r["c6"], ok(3));
  // The refused chunk sent no event. Percentages are rounded: 1 of 3 is 33 and 2 of 3 is 67.
  // Without a total the event carries total 0 and percent -1. Parsed objects compare equal
  // whatever their key order, so the order is checked separately from strings made in the page.
  EXPECT_EQ(r["events"], json::parse(R"([
      {"received":1,"total":3,"percent":33}, {"received":2,"total":3,"percent":67},
      {"received":3,"total":3,"percent":100}, {"received":3,"total":10,"percent":30},
      {"received":3,"total":0,"percent":-1}, {"received":3,"total":0,"percent":-1}])"));
  // The payload reaches the page with its keys in this order.
  EXPECT_EQ(r["keyOrder"], json(std::vector<std::string>(6, "received,total,percent")));
  // lstat doesn't follow links, so a link standing in for the directory could not pass on the mode
  // of its target.
  struct stat st {};
  ASSERT_EQ(lstat(dir.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  fs::path deb = dir + "/k.deb";
  // The temporary stream closes at the end of the statement, so the file has 7 bytes on disk,
  // against 3 received, before the page is told to go on.
  std::ofstream(deb, std::ios::app) << "more";
  run.go("changed");
  EXPECT_EQ(run.wait_report("changed")["changed"], err("incomplete download"));

  // Back to the 3 bytes that were sent. Install now succeeds without a new begin, so the refusal
  // before it kept the download.
  std::ofstream(deb, std::ios::trunc) << "ABC";
  run.go("restored");
  EXPECT_EQ(run.wait_report("deb")["deb"], ok(deb.string()));
  EXPECT_EQ(run.shell().wait_exit(std::chrono::seconds(5)), 0);
  // One run with one argument: the refused installs opened nothing.
  EXPECT_EQ(run.recorded("xdg-open"), (std::vector<std::vector<std::string>>{{deb.string()}}));
}

TEST(UpdateInShell, AppImageRunsAndTheShellLeaves) {
  ShellRun run;
  fs::path record = run.root() / "installer.record";
  // The installer writes its argument count and its own file mode, so the record proves both that
  // it ran and how it was started.
  std::string installer = "#!/bin/sh\necho \"$# $(stat -c %a \"$0\")\" > " + record.string() + "\n";
  // Dumping the string as JSON turns it into a valid script literal with quotes and line breaks
  // escaped. The text is plain ASCII, so its length in characters is also its size in bytes.
  run.start("update-appimage", R"(
    const script = )" + json(installer).dump() +
                                   R"(;
    const r = {};
    r.begin = await call('kavro_update_begin', {filename: 'Kavro-2.0.AppImage', total: script.length});
    r.chunk = await call('kavro_update_chunk', {data: btoa(script)});
    r.install = await call('kavro_update_install');
    report('installed', r);
    await sleep(300);
    report('alive', {});
  )");
  auto r = run.wait_report("installed");
  // Timed from the moment the install reply is known here. The shell has to live on for over 500
  // ms, long enough for the page to send its "alive" report after 300 ms.
  auto seen = std::chrono::steady_clock::now();
  std::string path = (run.tmpdir() / "kavro-update" / "Kavro-2.0.AppImage").string();
  EXPECT_EQ(r["install"], ok(path));
  run.wait_report("alive", std::chrono::seconds(2));
  EXPECT_EQ(run.shell().wait_exit(std::chrono::seconds(5)), 0);
  auto lived = std::chrono::steady_clock::now() - seen;
  EXPECT_GT(lived, std::chrono::milliseconds(500));
  // The installer runs on its own, so its record may come after the shell has ended; this waits up
  // to 2 s.
  for (int i = 0; i < 40 && !fs::exists(record); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // No arguments, and mode 755: the AppImage is made executable, unlike the .exe in the test
  // above.
  EXPECT_EQ(read_text(record), "0 755\n");
}

// A pipe at the download's name, there before begin or swapped in before a chunk, fails the
// command at once: the window keeps answering. Nobody reads the pipe, so an open that waited
// for a reader would hold the main thread for good.
TEST(UpdateInShell, PipeAtTheDownloadsNameIsRefusedWhileTheWindowAnswers) {
  ShellRun run;
  // Made here with mode 0700 so that begin accepts the directory and gets as far as the pipe
  // inside it.
  fs::path dir = run.tmpdir() / "kavro-update";
  fs::create_directory(dir);
  chmod(dir.c_str(), 0700);
  ASSERT_EQ(mkfifo((dir / "k.deb").c_str(), 0600), 0);
  // A try sends the command that should be refused and, without waiting, an unrelated one whose
  // delay is timed from before the first. Both race a 5 s timer, so a blocked window yields
  // 'stuck' in the report and not a silent wait, and the tries end there.
  run.start("update-fifo", R"(
    // The best of three tries, so that one slow moment of a busy machine does not count.
    const tryOnce = async (cmd, args) => {
      const t0 = performance.now();
      const refused = call(cmd, args);
      const other = call('plugin:path|join', {paths: ['/a', 'b']}).then(
          (v) => ({v, ms: performance.now() - t0}));
      const stuck = sleep(5000).then(() => 'stuck');
      return {refused: await Promise.race([refused, stuck]), other: await Promise.race([other, stuck])};
    };
    const tries = async (cmd, args) => {
      const all = [];
      for (let i = 0; i < 3; i++) {
        const t = await tryOnce(cmd, args);
        all.push(t);
        if (t.other === 'stuck') break;
      }
      return all;
    };
    const r = {};
    r.begin = await tries('kavro_update_begin', {filename: 'k.deb'});
    if (r.begin.some((t) => t.other === 'stuck')) return report('before', r);
    r.beginOther = await call('kavro_update_begin', {filename: 'a.deb'});
    report('before', r);
    await waitGo('swapped');
    r.chunk = await tries('kavro_update_chunk', {data: 'QUJD'});
    report('swapped', r);
  )");
  // Refusal is required of every try, but the 100 ms limit applies to the fastest one. A failed
  // ASSERT in here leaves just the lambda, and the test goes on.
  auto check = [](const json& tries, const std::string& refusal) {
    ASSERT_TRUE(tries.is_array() && !tries.empty()) << tries;
    double best = 1e9;
    for (const auto& t : tries) {
      EXPECT_EQ(t["refused"], err(refusal));
      ASSERT_TRUE(t["other"].is_object()) << "the window stopped answering: " << t;
      EXPECT_EQ(t["other"]["v"], ok("/a/b"));
      best = std::min(best, t["other"]["ms"].get<double>());
    }
    EXPECT_LT(best, 100.0) << tries;
  };
  auto r = run.wait_report("before");
  check(r["begin"], (dir / "k.deb").string() + " is not a regular file");
  // The chunk half needs this download in progress, so the test stops if it did not start.
  ASSERT_EQ(r["beginOther"], ok((dir / "a.deb").string()));

  // The regular file made by begin is swapped for a pipe while the page waits, so the chunk has to
  // look at the file again and can't rely on what begin found.
  fs::remove(dir / "a.deb");
  ASSERT_EQ(mkfifo((dir / "a.deb").c_str(), 0600), 0);
  run.go("swapped");
  r = run.wait_report("swapped");
  check(r["chunk"], (dir / "a.deb").string() + " is not a regular file");
}

TEST(UpdateInShell, PlantedOrForeignDirectoryIsRefused) {
  ShellRun run;
  // The link leads to an ordinary directory made by the test itself, so the link is the one thing
  // wrong with it.
  fs::path elsewhere = run.root() / "elsewhere";
  fs::create_directory(elsewhere);
  fs::path dir = run.tmpdir() / "kavro-update";
  fs::create_directory_symlink(elsewhere, dir);
  run.start("update-unsafe", R"(
    const r = {};
    r.link = await call('kavro_update_begin', {filename: 'k.deb'});
    report('link', r);
    await waitGo('foreign');
    r.foreign = await call('kavro_update_begin', {filename: 'k.deb'});
    r.chunk = await call('kavro_update_chunk', {data: 'QUJD'});
    report('foreign', r);
  )");
  auto r = run.wait_report("link");
  EXPECT_EQ(r["link"], err("unsafe update directory"));
  // Nothing was written through the link.
  EXPECT_TRUE(fs::is_empty(elsewhere));

  // Removes the link itself, not the directory it leads to.
  fs::remove(dir);
  fs::create_directory(dir);
  chmod(dir.c_str(), 0700);
  // Giving a directory away takes privileges the test may not have. The page is released before
  // skipping, so it isn't left at waitGo.
  if (chown(dir.c_str(), 65534, 65534) != 0) {
    run.go("foreign");
    GTEST_SKIP() << "cannot give a directory to another user here";
  }
  run.go("foreign");
  r = run.wait_report("foreign");
  EXPECT_EQ(r["foreign"], err("unsafe update directory"));
  // A refused begin leaves no download behind.
  EXPECT_EQ(r["chunk"], err("no download in progress"));
  EXPECT_TRUE(fs::is_empty(dir));
}

}  // namespace
