// The page script's speech bridge in the real test-build shell: panel pages post speech
// messages, the shell's speech commands run a recording spd-say stand-in.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "harness/origin.h"
#include "page_env.h"

namespace page_test {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using Args = std::vector<std::string>;

// JSON text safe to place inside a <script> element.
std::string script_json(const json& value) {
  // "</" can only occur inside a JSON string, where "\/" is just another way to write "/", so the
  // script reads back the same value. Without this a "</script>" in the data, as in the whole HTML
  // page passed as OPAQUE, would end the surrounding script element early.
  std::string text = value.dump();
  // The two characters become three, so the search goes on three further, just behind the
  // replacement.
  for (size_t at = 0; (at = text.find("</", at)) != std::string::npos; at += 3) {
    text.replace(at, 2, "<\\/");
  }
  return text;
}

std::string repeat(std::string_view unit, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += unit;
  return out;
}

// One line per run, long arguments shortened to their start, end and size.
std::string describe(const Args& args) {
  std::string line;
  for (const auto& a : args) {
    line += line.empty() ? "[" : ", ";
    // Sizes and cuts are in bytes, not characters. 200 emoji of 4 bytes each show as the first
    // two, the last two and "(800 bytes)".
    line += a.size() <= 24 ? "\"" + a + "\""
                           : "\"" + a.substr(0, 8) + "..." + a.substr(a.size() - 8) + "\" (" +
                                 std::to_string(a.size()) + " bytes)";
  }
  return line + "]";
}

// The runs missing from `got` and those it has too many, as text; empty when they match.
std::string difference(std::vector<Args> want, std::vector<Args> got) {
  // set_difference needs both ranges sorted, and the runs come in no fixed order. The vectors are
  // taken by value, so the caller's order stays as it was. Duplicates count: a text wanted once
  // but spoken twice leaves one "unexpected" line.
  std::sort(want.begin(), want.end());
  std::sort(got.begin(), got.end());
  std::vector<Args> missing, extra;
  std::set_difference(want.begin(), want.end(), got.begin(), got.end(),
                      std::back_inserter(missing));
  std::set_difference(got.begin(), got.end(), want.begin(), want.end(), std::back_inserter(extra));
  std::string text;
  for (const auto& a : missing) text += "missing " + describe(a) + "\n";
  for (const auto& a : extra) text += "unexpected " + describe(a) + "\n";
  return text;
}

json speak(json members) {
  // Sets "type" last, so it would replace a "type" among the members. Cases that need another
  // type, or a message that is no object, are written without this helper.
  members["type"] = "kavro.tts.speak";
  return members;
}

class PageSpeechBridge : public testing::Test {
 protected:
  void SetUp() override { harness::reset_origin(); }
};

TEST_F(PageSpeechBridge, ForwardsTextLangAndRateAsTheBridgeCleansThem) {
  struct Case {
    json message;
    std::optional<Args> spoken;  // the speaking run's arguments; none when nothing is spoken
  };
  const std::string emoji = "\xF0\x9F\x98\x80";  // two UTF-16 units
  // The expected -r value is (rate - 1) * 100: 1.5 gives 50, 2 gives 100, and 0.05 raised to 0.1
  // gives -90. A lang keeps the part before "-" or "_", and one that is not a string becomes "fa".
  // The 300 emoji are 600 UTF-16 units, so the cut at 400 leaves 200 whole ones. "--" ends the
  // options, which lets "-mu" through as text.
  const std::vector<Case> cases = {
      {speak({{"text", "  alpha \n"}}), Args{"-r", "0", "-l", "fa", "--", "alpha"}},
      // cut to 400 units first, then trimmed: the tail beyond the cut never arrives
      {speak({{"text", "beta" + std::string(396, ' ') + "tail"}}),
       Args{"-r", "0", "-l", "fa", "--", "beta"}},
      {speak({{"text", std::string(500, 'c')}}),
       Args{"-r", "0", "-l", "fa", "--", std::string(400, 'c')}},
      {speak({{"text", repeat(emoji, 300)}}),
       Args{"-r", "0", "-l", "fa", "--", repeat(emoji, 200)}},
      {speak({{"text", "gamma"}, {"lang", "en-US"}, {"rate", 1.5}}),
       Args{"-r", "50", "-l", "en", "--", "gamma"}},
      {speak({{"text", "delta"}, {"lang", ""}}), Args{"-r", "0", "-l", "", "--", "delta"}},
      {speak({{"text", "epsilon"}, {"lang", 7}}), Args{"-r", "0", "-l", "fa", "--", "epsilon"}},
      {speak({{"text", "sigma"}, {"lang", "en_GB"}}), Args{"-r", "0", "-l", "en", "--", "sigma"}},
      {speak({{"text", "zeta"}, {"rate", 2}}), Args{"-r", "100", "-l", "fa", "--", "zeta"}},
      // 0.05 is passed on; the shell then clamps it to 0.1
      {speak({{"text", "eta"}, {"rate", 0.05}}), Args{"-r", "-90", "-l", "fa", "--", "eta"}},
      // out of the bridge's range: 1.0, where the shell alone would give 100 or -90
      {speak({{"text", "theta"}, {"rate", 2.5}}), Args{"-r", "0", "-l", "fa", "--", "theta"}},
      {speak({{"text", "iota"}, {"rate", 0}}), Args{"-r", "0", "-l", "fa", "--", "iota"}},
      {speak({{"text", "kappa"}, {"rate", -1}}), Args{"-r", "0", "-l", "fa", "--", "kappa"}},
      {speak({{"text", "lambda"}, {"rate", "1.5"}}), Args{"-r", "0", "-l", "fa", "--", "lambda"}},
      {speak({{"text", "-mu"}}), Args{"-r", "0", "-l", "fa", "--", "-mu"}},
      {speak({{"text", " \n\t "}}), std::nullopt},
      {speak({{"text", 42}}), std::nullopt},
      {"kavro.tts.speak", std::nullopt},
      {json{{"type", 5}, {"text", "nu"}}, std::nullopt},
      {json{{"type", "kavro.tts.speakx"}, {"text", "xi"}}, std::nullopt},
  };
  json messages = json::array();
  std::vector<Args> expected;
  for (const auto& c : cases) {
    messages.push_back(c.message);
    if (c.spoken) expected.push_back(*c.spoken);
  }
  // The page waits for a pong before it posts the cases, so they meet a bridge whose probe has
  // already succeeded and a missing run is down to the message itself. The end marker is posted
  // last, which tells the test that the bridge has been given everything before it.
  serve("panel.kavro.test", "/app/internet", "const CASES = " + script_json(messages) + R"JS(;
(async () => {
  speech({type: 'kavro.tts.ping'});
  if (!(await waitFor(() => pongs.length > 0, 8000))) return report({test: 'forward', ready: false});
  for (const m of CASES) window.postMessage(m, '*');
  speech({type: 'kavro.tts.speak', text: 'end-of-cases'});
  report({test: 'forward', ready: true});
})();
)JS");
  // Declared before the shell and so destroyed after it: the directory named in the shell's PATH
  // has to outlast the shell object. The same order is kept in the other tests.
  SpeechPath speech;
  auto shell = start_shell({}, speech.path_env());

  // The default wait of 20 seconds is longer than the page's own 8 second wait for a pong, so a
  // silent bridge normally arrives here as "ready": false and not as a missing report.
  auto ready = wait_report("forward");
  ASSERT_TRUE(ready) << shell->stderr_text();
  ASSERT_TRUE(ready->value("ready", false)) << "no pong to the first ping";
  ASSERT_TRUE(speech.wait_for_text("end-of-cases", 10s));
  std::this_thread::sleep_for(500ms);  // speaking runs are started, not waited for

  auto spoken = speech.speaking_runs();
  // The marker is not among the expected runs, so it is taken out before comparing. The check for
  // empty arguments comes first because back() needs at least one element.
  std::erase_if(spoken, [](const Args& a) { return !a.empty() && a.back() == "end-of-cases"; });
  EXPECT_EQ(difference(expected, spoken), "");
}

// Each sender is a frame in the panel page that pings its parent and asks it to speak. The answer
// is checked on two sides: the pongs the frame itself received, and the texts that reached the
// speech program.
TEST_F(PageSpeechBridge, AnswersSendersOfItsOwnOriginTheMakersDomainAndLocalHostsOnly) {
  struct Sender {
    std::string host;  // "" for a sandboxed frame with an opaque origin
    bool trusted;
  };
  // "evilkavro.test" ends with the letters of the maker's domain but has no dot before them, so it
  // tells a plain suffix comparison from a match on whole host labels.
  const std::vector<Sender> senders = {
      {"panel.kavro.test", true}, {"kavro.test", true},
      {"play.kavro.test", true},  {"a.b.kavro.test", true},
      {"www.kavro.test", true},   {"localhost", true},
      {"127.0.0.1", true},        {"evilkavro.test", false},
      {"evil.example", false},    {"", false},
  };
  // A srcdoc frame has no host name, hence the fallback name "opaque". The report is sent after a
  // fixed 2 seconds whether or not a pong came, so that no answer is a result that can be checked
  // and not a timeout.
  const std::string frame_script = R"JS(
const name = location.hostname || 'opaque';
parent.postMessage({type: 'kavro.tts.ping'}, '*');
parent.postMessage({type: 'kavro.tts.speak', text: 'from ' + name}, '*');
setTimeout(() => report({test: 'trust-frame', name, pongs: pongs.map((p) => p.origin)}), 2000);
)JS";
  json frames = json::array();
  for (const auto& s : senders) {
    // The opaque sender has no address to serve; the panel page builds it from the OPAQUE text.
    if (s.host.empty()) continue;
    serve(s.host, "/frame", frame_script);
    frames.push_back("https://" + s.host + "/frame");
  }
  // The page's own ping comes first, so the probe is done before a frame asks. "allow-scripts"
  // without "allow-same-origin" is what gives the last frame its opaque origin. The page reports
  // only after 2.5 seconds, so a pong meant for a frame but posted to the page itself would show
  // up in ownPongs.
  serve("panel.kavro.test", "/app/internet",
        "const FRAMES = " + script_json(frames) +
            ";\nconst OPAQUE = " + script_json(html_page(frame_script)) + R"JS(;
(async () => {
  speech({type: 'kavro.tts.ping'});
  if (!(await waitFor(() => pongs.length > 0, 8000))) return report({test: 'trust', ready: false});
  for (const src of FRAMES) {
    const f = document.createElement('iframe');
    f.src = src;
    document.body.appendChild(f);
  }
  const o = document.createElement('iframe');
  o.sandbox = 'allow-scripts';
  o.srcdoc = OPAQUE;
  document.body.appendChild(o);
  await sleep(2500);
  report({test: 'trust', ready: true, ownPongs: pongs.map((p) => [p.origin, Object.keys(p.data)])});
})();
)JS");
  SpeechPath speech;
  auto shell = start_shell({}, speech.path_env());

  auto top = wait_report("trust");
  ASSERT_TRUE(top) << shell->stderr_text();
  ASSERT_TRUE(top->value("ready", false)) << "no pong to the page's own ping";
  // exactly one pong, holding its type only, for the page's one ping
  EXPECT_EQ(top->at("ownPongs"), json::parse(R"([["https://panel.kavro.test", ["type"]]])"));

  for (const auto& s : senders) {
    const std::string name = s.host.empty() ? "opaque" : s.host;
    SCOPED_TRACE(name);
    // Frames finish in any order, so each report is picked by the name the frame gave itself.
    auto r = wait_report(
        "trust-frame", [&](const json& j) { return j.value("name", "") == name; }, 10s);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->at("pongs"),
              s.trusted ? json::array({"https://panel.kavro.test"}) : json::array());
  }
  std::this_thread::sleep_for(500ms);
  std::vector<std::string> spoken;
  for (const auto& args : speech.speaking_runs()) spoken.push_back(args.back());
  std::vector<std::string> expected;
  for (const auto& s : senders) {
    if (s.trusted) expected.push_back("from " + s.host);
  }
  // The runs have no fixed order, so both lists are sorted. Comparing them whole also catches a
  // text from a refused sender and one that was spoken twice.
  std::sort(spoken.begin(), spoken.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(spoken, expected);
}

TEST_F(PageSpeechBridge, ProbesOncePerPageLoadAndStopsOnlyAfterAPositiveProbe) {
  // The early counts are copied through JSON because seen.calls goes on counting in place. The 300
  // ms after the first pong leave time for a wrong second one. The report is awaited before the
  // page navigates, since leaving the page could cut the request off.
  serve("panel.kavro.test", "/app/internet", R"JS(
const seen = watchInvokes();
(async () => {
  speech({type: 'kavro.tts.stop'});
  await sleep(500);
  const before = JSON.parse(JSON.stringify(seen.calls));
  speech({type: 'kavro.tts.ping'});
  speech({type: 'kavro.tts.ping'});  // arrives while the probe is out: not answered
  await waitFor(() => pongs.length >= 1, 8000);
  await sleep(300);
  const afterFirst = pongs.length;
  speech({type: 'kavro.tts.ping'});
  speech({type: 'kavro.tts.speak', text: 'probe-once'});
  await waitFor(() => pongs.length > afterFirst, 5000);
  speech({type: 'kavro.tts.stop'});
  await sleep(800);
  await report({test: 'probe', page: 'first', before, calls: seen.calls, afterFirst, pongs: pongs.length});
  location.href = '/app/internet/next';
})();
)JS");
  // Stays below the panel's own path, where the scope guard leaves the window alone. The page has
  // its own call counter, so its counts start from nothing.
  serve("panel.kavro.test", "/app/internet/next", R"JS(
const seen = watchInvokes();
(async () => {
  speech({type: 'kavro.tts.ping'});
  await waitFor(() => pongs.length >= 1, 8000);
  await sleep(300);
  report({test: 'probe', page: 'next', calls: seen.calls, pongs: pongs.length});
})();
)JS");
  SpeechPath speech;
  auto shell = start_shell({}, speech.path_env());

  auto first = wait_report("probe", [](const json& j) { return j.value("page", "") == "first"; });
  ASSERT_TRUE(first) << shell->stderr_text();
  auto next = wait_report("probe", [](const json& j) { return j.value("page", "") == "next"; });
  ASSERT_TRUE(next);

  EXPECT_EQ(first->at("before"), json::object()) << "a stop before any probe calls nothing";
  EXPECT_EQ(first->at("calls"), json::parse(R"({"tts_available":1,"tts_speak":1,"tts_stop":1})"));
  // Three pings give two pongs: the first is answered by the probe, the second falls into the
  // running probe and gets nothing, and the third is answered from the kept result, which is why
  // tts_available still stands at 1.
  EXPECT_EQ(first->at("afterFirst"), 1);
  EXPECT_EQ(first->at("pongs"), 2);
  // a new page load probes again
  EXPECT_EQ(next->at("calls"), json::parse(R"({"tts_available":1})"));
  EXPECT_EQ(next->at("pongs"), 1);

  // one stop run made by tts_speak, one by the stop after the probe; none for the early stop
  EXPECT_EQ(speech.stop_runs(), 2);
  EXPECT_EQ(speech.speaking_runs(),
            (std::vector<Args>{{"-r", "0", "-l", "fa", "--", "probe-once"}}));
}

TEST_F(PageSpeechBridge, StaysSilentWhenTheShellHasNoSpeechProgram) {
  // No pong is expected, so the page sleeps for fixed times where other tests wait for one. The
  // second ping comes after the failed probe has ended and must not start another.
  serve("panel.kavro.test", "/app/internet", R"JS(
const seen = watchInvokes();
(async () => {
  speech({type: 'kavro.tts.ping'});
  await sleep(1000);
  speech({type: 'kavro.tts.ping'});
  speech({type: 'kavro.tts.speak', text: 'unheard'});
  speech({type: 'kavro.tts.stop'});
  await sleep(1000);
  report({test: 'silent', desktop: window.__KAVRO_DESKTOP__ === true, pongs: pongs.length,
          calls: seen.calls, outcomes: seen.outcomes});
})();
)JS");
  SpeechPath no_speech(false);
  auto shell = start_shell({}, no_speech.path_env());

  auto r = wait_report("silent");
  ASSERT_TRUE(r) << shell->stderr_text();
  // Shows that the page script did run, so the silence below comes from the failed probe and not
  // from a missing bridge.
  EXPECT_TRUE(r->value("desktop", false));
  EXPECT_EQ(r->at("pongs"), 0);
  EXPECT_EQ(r->at("calls"), json::parse(R"({"tts_available":1})"));
  // The command answered false; it was not refused. A refusal is recorded under "error", as in the
  // game window test.
  EXPECT_EQ(r->at("outcomes"), json::parse(R"({"tts_available":{"ok":false}})"));
}

TEST_F(PageSpeechBridge, IsRefusedInAGameWindowAndServedInABattleWindow) {
  // Failures are turned into text and reported, so the check on "ok" prints the reason. The battle
  // window differs from the game window in being opened with a label.
  serve("panel.kavro.test", "/app/internet", R"JS(
(async () => {
  const open = async (args) => {
    try {
      await window.__APPFRAME__.invoke('kavro_open_window', args);
      return 'ok';
    } catch (e) {
      return String(e && e.message !== undefined ? e.message : e);
    }
  };
  const game = await open({url: 'https://panel.kavro.test/app/internet/game'});
  const battle = await open({url: 'https://panel.kavro.test/app/internet/battle', label: 'kavro-battle-1'});
  report({test: 'windows', game, battle});
})();
)JS");
  // Both windows run the same script and take their name from the last part of the path. It asks
  // for speech even when no pong came within 3 seconds, so the refused window really tries to
  // speak.
  const char* window_page = R"JS(
const seen = watchInvokes();
const name = location.pathname.split('/').pop();
(async () => {
  speech({type: 'kavro.tts.ping'});
  await waitFor(() => pongs.length > 0, 3000);
  speech({type: 'kavro.tts.speak', text: 'from ' + name});
  await sleep(800);
  report({test: 'window-page', name, desktop: window.__KAVRO_DESKTOP__ === true,
          pongs: pongs.length, outcomes: seen.outcomes});
})();
)JS";
  serve("panel.kavro.test", "/app/internet/game", window_page);
  serve("panel.kavro.test", "/app/internet/battle", window_page);
  SpeechPath speech;
  auto shell = start_shell({}, speech.path_env());

  auto opened = wait_report("windows");
  ASSERT_TRUE(opened) << shell->stderr_text();
  ASSERT_EQ(opened->at("game"), "ok");
  ASSERT_EQ(opened->at("battle"), "ok");
  // The inner lambda may hold the name by reference because wait_report is done with it before
  // this call returns.
  auto page = [](const std::string& name) {
    return wait_report("window-page", [&](const json& j) { return j.value("name", "") == name; });
  };
  auto game = page("game");
  auto battle = page("battle");
  ASSERT_TRUE(game);
  ASSERT_TRUE(battle);

  EXPECT_TRUE(game->value("desktop", false)) << "the bridge runs in every shell window";
  EXPECT_EQ(game->at("pongs"), 0);
  // The default object makes a probe that was never recorded fail this check instead of throwing.
  EXPECT_TRUE(game->at("outcomes").value("tts_available", json::object()).contains("error"))
      << game->dump();
  EXPECT_EQ(battle->at("pongs"), 1);

  std::this_thread::sleep_for(500ms);
  std::vector<std::string> spoken;
  for (const auto& args : speech.speaking_runs()) spoken.push_back(args.back());
  EXPECT_EQ(spoken, std::vector<std::string>{"from battle"});
}

TEST(PageScriptFrames, SetsItsGlobalsInTheTopFrameAndLeavesSubFramesAlone) {
  // This test does not use the fixture, so it resets the origin itself.
  harness::reset_origin();
  // The frame is given the launcher entry on purpose: in the top window the guard would send this
  // address back to the panel.
  serve("panel.kavro.test", "/", R"JS(
report({test: 'subframe', top: window.top === window, href: location.href,
        desktop: typeof window.__KAVRO_DESKTOP__, scopeTarget: typeof window.__kvScopeTarget});
)JS");
  // Each row calls the guard's decision function with the panel address, the current address and
  // the referrer. The launcher root gives the panel address, and so does another panel reached
  // from /home; a page below the own panel stays even when reached from the root. Addresses that
  // cannot be parsed and missing arguments must give an empty result, and an exception would show
  // as "threw". The frame is of the same origin, so its address can be read after the wait.
  serve("panel.kavro.test", "/app/internet", R"JS(
const T = window.__kvScopeTarget;
const P = window.__KV_PANEL_URL;
const O = location.origin;
const table = [
  [P, O + '/', ''],
  [P, O + '/app/internet/x', O + '/'],
  [P, O + '/app/games', O + '/home'],
  [P, O + '/app/games', 'http://['],
  ['not a url', O + '/', ''],
  [P, '::', ''],
  ['', '', ''],
  [],
].map((args) => {
  try {
    return T(...args);
  } catch (e) {
    return 'threw';
  }
});
const f = document.createElement('iframe');
f.src = '/';
document.body.appendChild(f);
(async () => {
  await sleep(1500);
  let frameHref = null;
  try { frameHref = f.contentWindow.location.href; } catch (e) {}
  report({test: 'globals', bridge: window.__KAVRO_DESKTOP_BRIDGE_INSTALLED__,
          desktop: window.__KAVRO_DESKTOP__, guard: window.__KV_SCOPE_GUARD__, fn: typeof T,
          panelUrl: P, table, href: location.href, frameHref});
})();
)JS");
  SpeechPath speech;
  auto shell = start_shell({}, speech.path_env());

  auto r = wait_report("globals");
  ASSERT_TRUE(r) << shell->stderr_text();
  EXPECT_EQ(r->at("bridge"), true);
  EXPECT_EQ(r->at("desktop"), true);
  EXPECT_EQ(r->at("guard"), true);
  EXPECT_EQ(r->at("fn"), "function");
  EXPECT_EQ(r->at("panelUrl"), kPanelUrl);
  EXPECT_EQ(r->at("table"), json::array({kPanelUrl, "", kPanelUrl, "", "", "", "", ""}));
  EXPECT_EQ(r->at("href"), kPanelUrl);
  EXPECT_EQ(r->at("frameHref"), "https://panel.kavro.test/") << "a launcher page in a frame stays";

  auto frame = wait_report("subframe");
  ASSERT_TRUE(frame);
  // Proves that the report came from inside the frame and not from the main window landing on "/".
  EXPECT_EQ(frame->at("top"), false);
  EXPECT_EQ(frame->at("desktop"), "undefined") << "the page script runs in the top frame only";
  // A second report would mean that the frame had been loaded again.
  EXPECT_EQ(reports_of("subframe").size(), 1u);
}

}  // namespace
}  // namespace page_test
