#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "shell_fixture.h"

using commands_test::ShellRun;
using Argv = std::vector<std::string>;

namespace {

// Counts whole strings, not bytes: 400 copies of a four-byte emoji make 1600 bytes.
std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// Children of `pid` that have ended and were never reaped.
int zombie_children(int pid) {
  int zombies = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::ifstream in(entry.path() / "stat");
    std::string line;
    // Entries of /proc that are not processes, and processes that end during the walk, give no
    // line and are passed over.
    if (!std::getline(in, line)) continue;
    // The program name stands in parentheses and may itself hold spaces or parentheses, so the
    // fields are read from after the last one. In "42 (a) b) Z 7" the rest is "Z 7", which gives
    // state Z and parent 7.
    auto close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 2));
    char state = 0;
    int ppid = 0;
    rest >> state >> ppid;
    if (ppid == pid && state == 'Z') ++zombies;
  }
  return zombies;
}

// Waits until the stand-in has recorded `count` runs (the speaking runs are not waited for).
std::vector<Argv> wait_for_runs(ShellRun& run, const std::string& program, std::size_t count) {
  // Gives up after 100 rounds of 50 ms, about five seconds, and returns what there is, so a
  // missing run shows up in the caller's comparison and not as a hang.
  for (int i = 0; i < 100 && run.recorded(program).size() < count; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // The extra pause gives a surplus run time to be recorded; returning as soon as the count is
  // reached could miss it.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  return run.recorded(program);
}

TEST(SpeechInShell, ArgumentVectors) {
  ShellRun run;
  run.add_stand_in("spd-say");
  run.start("speech", R"(
    const r = {};
    r.available = await call('tts_available');
    r.rate3 = await call('tts_speak', {text: 'rate-3', rate: 3});
    r.rate0 = await call('tts_speak', {text: 'rate-0', rate: 0});
    r.rateNeg = await call('tts_speak', {text: 'rate-neg', rate: -5});
    r.rate075 = await call('tts_speak', {text: 'rate-075', rate: 0.75});
    r.rateNone = await call('tts_speak', {text: 'rate-none'});
    r.rateNull = await call('tts_speak', {text: 'rate-null', rate: null});
    r.rateText = await call('tts_speak', {text: 'rate-text', rate: 'fast'});
    r.noText = await call('tts_speak', {lang: 'fa'});
    r.fa = await call('tts_speak', {text: 'lang-fa', lang: 'fa-IR'});
    r.en = await call('tts_speak', {text: 'lang-en', lang: 'en_US'});
    r.empty = await call('tts_speak', {text: 'lang-empty', lang: ''});
    r.long = await call('tts_speak', {text: 'L'.repeat(500)});
    r.emoji = await call('tts_speak', {text: '\u{1F600}'.repeat(400)});
    r.blank = await call('tts_speak', {text: ' \n\t \r\n'});
    r.dash = await call('tts_speak', {text: '-C spoken'});
    r.stop = await call('tts_stop');
    report('speech', r);
  )");
  auto r = run.wait_report("speech");
  EXPECT_EQ(r["available"], (nlohmann::json{{"ok", true}}));
  for (const char* key : {"rate3", "rate0", "rateNeg", "rate075", "rateNone", "rateNull", "fa",
                          "en", "empty", "long", "emoji", "blank", "dash", "stop"})
    EXPECT_EQ(r[key], (nlohmann::json{{"ok", nullptr}})) << key;
  // Mistyped and missing arguments are refused by the layer before anything runs.
  EXPECT_TRUE(r["rateText"].contains("err")) << r["rateText"];
  // The text has no default, unlike rate and lang, which other calls here leave out.
  EXPECT_TRUE(r["noText"].contains("err")) << r["noText"];

  // The expected rates fit (rate - 1) * 100 held between -90 and 100: 0.75 gives -25, 3 gives 200
  // and is cut to 100, and 0 gives -100 and is raised to -90. A language keeps only the part
  // before - or _, and an empty one is still passed. Of 500 letters 400 remain, while 400 emoji
  // pass whole, so the limit counts characters and not bytes. The -- keeps a text like "-C spoken"
  // from being read as an option.
  std::vector<Argv> spoken = {
      {"-r", "100", "--", "rate-3"},
      {"-r", "-90", "--", "rate-0"},
      {"-r", "-90", "--", "rate-neg"},
      {"-r", "-25", "--", "rate-075"},
      {"-r", "0", "--", "rate-none"},
      {"-r", "0", "--", "rate-null"},
      {"-r", "0", "-l", "fa", "--", "lang-fa"},
      {"-r", "0", "-l", "en", "--", "lang-en"},
      {"-r", "0", "-l", "", "--", "lang-empty"},
      {"-r", "0", "--", std::string(400, 'L')},
      {"-r", "0", "--", repeat("\xF0\x9F\x98\x80", 400)},
      {"-r", "0", "--", "-C spoken"},
  };
  // Each spoken text is preceded by a stop run; tts_stop adds one more; the blank text and
  // the refused calls run nothing.
  auto runs = wait_for_runs(run, "spd-say", spoken.size() * 2 + 1);
  // Twelve spoken texts make 25 runs, 13 of them stops.
  EXPECT_EQ(runs.size(), spoken.size() * 2 + 1);
  EXPECT_EQ(std::count(runs.begin(), runs.end(), Argv{"-C"}), static_cast<long>(spoken.size() + 1));
  // Runs are counted and not compared in order, because a speaking run can write its record later
  // than the stop run that follows it.
  for (const auto& argv : spoken)
    EXPECT_EQ(std::count(runs.begin(), runs.end(), argv), 1) << argv.back().substr(0, 20);
  // The speaking runs are not waited for, yet none is left behind unreaped.
  EXPECT_EQ(zombie_children(run.shell().pid()), 0);
}

// A NUL would cut what the speech program is given: such a call is refused and runs nothing.
// Texts the page gets back carry a NUL of the call's name visibly instead of ending there.
TEST(SpeechInShell, NulCharactersAreRefusedAndShownInFull) {
  ShellRun run;
  run.add_stand_in("spd-say");
  run.start("speech-nul", R"(
    const r = {};
    r.text = await call('tts_speak', {text: 'spoken\u0000hidden'});
    r.lang = await call('tts_speak', {text: 'spoken', lang: 'fa\u0000-IR'});
    r.name = await call('tts_stop\u0000');
    r.uncopied = await call('tts_stop', {f: () => 1});
    // A page listener that swallows the call: nothing receives it.
    const swallow = (e) => e.stopImmediatePropagation();
    window.addEventListener('appframe:call', swallow, true);
    r.unreceived = await call('tts_stop');
    window.removeEventListener('appframe:call', swallow, true);
    r.after = await call('tts_stop');
    report('nul', r);
  )");
  auto r = run.wait_report("nul");
  using commands_test::err;
  EXPECT_EQ(r["text"], err("tts_speak: text holds a NUL character"));
  EXPECT_EQ(r["lang"], err("tts_speak: lang holds a NUL character"));
  EXPECT_EQ(r["name"], err("command tts_stop\\u0000 is not allowed by the access rules"));
  EXPECT_EQ(r["uncopied"],
            err("command tts_stop could not be sent: its arguments cannot be copied"));
  EXPECT_EQ(r["unreceived"], err("command tts_stop could not be sent: nothing received the call"));
  // With the swallowing listener removed the same call succeeds, which shows that the refused
  // calls before it left the page able to send commands.
  EXPECT_EQ(r["after"], commands_test::ok(nullptr));
  // Only the last call's stop run reached the speech program.
  EXPECT_EQ(wait_for_runs(run, "spd-say", 1), std::vector<Argv>{{"-C"}});
}

TEST(SpeechInShell, ProbeIsCachedWhileSpeakLooksAgain) {
  ShellRun run;
  run.start("speech-probe", R"(
    const r = {};
    r.before = await call('tts_available');
    r.speakBefore = await call('tts_speak', {text: 'nobody hears this'});
    r.stopBefore = await call('tts_stop');
    report('absent', r);
    await waitGo('installed');
    r.after = await call('tts_available');
    r.speakAfter = await call('tts_speak', {text: 'now spoken'});
    report('installed', r);
  )");
  auto absent = run.wait_report("absent");
  EXPECT_EQ(absent["before"], (nlohmann::json{{"ok", false}}));
  EXPECT_EQ(absent["speakBefore"], (nlohmann::json{{"err", "no tts backend"}}));
  // Stopping succeeds even with no speech program, while speaking reports an error.
  EXPECT_EQ(absent["stopBefore"], (nlohmann::json{{"ok", nullptr}}));

  // The script has to be written before go(), or the page could speak before the program is there.
  // Its directory has been on the shell's PATH since the start, so no restart is needed.
  run.add_stand_in("spd-say");
  run.go("installed");
  auto installed = run.wait_report("installed");
  // Still false although the program now exists, as the first answer is kept; the speak call looks
  // again and succeeds.
  EXPECT_EQ(installed["after"], (nlohmann::json{{"ok", false}}));
  EXPECT_EQ(installed["speakAfter"], (nlohmann::json{{"ok", nullptr}}));
  auto runs = wait_for_runs(run, "spd-say", 2);
  // The whole list is compared in order here: one stop run, then the one spoken text. The calls
  // made before the installation left no record.
  EXPECT_EQ(runs, (std::vector<Argv>{{"-C"}, {"-r", "0", "--", "now spoken"}}));
}

}  // namespace
