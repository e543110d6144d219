// Page -> command -> reply through real web views.
#include <gtest/gtest.h>

#include <glib.h>

#include "app_runner.h"

using appframe_test::run_app;
using appframe_test::test_page;
using nlohmann::json;

namespace {

json one_page_plan(const std::string& script, const std::string& label = "main") {
  return {{"assets", {{"/index.html", test_page(script)}}},
          {"windows", json::array({json{{"label", label}}})}};
}

// The only report of a run that must end by itself with code 0.
json single_report(const json& plan) {
  auto run = run_app(plan);
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_EQ(run.reports.size(), 1u) << run.output;
  return run.reports.empty() ? json() : run.reports[0];
}

TEST(Bridge, RoundTripsKeepEveryReplyKind) {
  json r = single_report(one_page_plan(R"(
    const values = [null, true, false, 0, -12.5, 9007199254740991, '', 'text é ✓',
                    {a: [1, {b: 'c'}], d: null}, [1, 2, 3]];
    const out = [];
    for (const v of values) out.push(await call('echo', {value: v}));
    out.push(await call('async_echo', {value: {x: 'later'}}));
    out.push(await call('echo_json_text', {text: '{"n": 1.5, "s": "t"}'}));
    out.push(await call('echo_json_text', {text: '{not json'}));
    out.push(await call('fail', {text: 'busy'}));
    await report({out});
  )"));
  json expected = json::array();
  for (json v : json::array({nullptr,
                             true,
                             false,
                             0,
                             -12.5,
                             9007199254740991LL,
                             "",
                             "text é ✓",
                             {{"a", {1, {{"b", "c"}}}}, {"d", nullptr}},
                             {1, 2, 3}})) {
    expected.push_back({{"ok", v}});
  }
  expected.push_back({{"ok", {{"x", "later"}}}});
  expected.push_back({{"ok", {{"n", 1.5}, {"s", "t"}}}});
  expected.push_back({{"err", "the command's reply is not JSON"}});
  expected.push_back({{"err", "busy"}});
  EXPECT_EQ(r["out"], expected);
}

TEST(Bridge, LayerTextsTellRefusalNotFoundAndDroppedApart) {
  json r = single_report(one_page_plan(R"(
    await report({
      decline: await call('decline', {}),
      ungranted: await call('no_such_command', {}),
      denied: await call('denied_cmd', {}),
      dropped_in_task: await call('drop', {}),
      dropped_inline: await call('drop_inline', {}),
      plugin_unknown: await call('plugin:nosuch|run', {}),
      plugin_command_unknown: await call('plugin:path|nosuch', {}),
      plugin_ungranted: await call('plugin:event|nope', {}),
    });
  )"));
  EXPECT_EQ(r["decline"], json({{"err", "command decline not found"}}));
  EXPECT_EQ(r["ungranted"],
            json({{"err", "command no_such_command is not allowed by the access rules"}}));
  EXPECT_EQ(r["denied"], json({{"err", "command denied_cmd is not allowed by the access rules"}}));
  EXPECT_EQ(r["dropped_in_task"], json({{"err", "command drop ended without a reply"}}));
  EXPECT_EQ(r["dropped_inline"], json({{"err", "command drop_inline ended without a reply"}}));
  EXPECT_EQ(r["plugin_unknown"],
            json({{"err", "plugin nosuch not found (command plugin:nosuch|run)"}}));
  EXPECT_EQ(r["plugin_command_unknown"], json({{"err", "command plugin:path|nosuch not found"}}));
  EXPECT_EQ(r["plugin_ungranted"],
            json({{"err", "command plugin:event|nope is not allowed by the access rules"}}));
}

}  // namespace

namespace {

// The description's switch puts the application's own commands under the access check; the
// layer's plugin commands are checked whatever it says. "outsider" is granted nothing.
TEST(Bridge, AppCommandsAreCheckedWhileTheDescriptionSaysSo) {
  for (bool checked : {true, false}) {
    SCOPED_TRACE(checked ? "checked" : "not checked");
    json plan = one_page_plan(R"(
      await report({
        echo: await call('echo', {value: 7}),
        unlisted: await call('no_such_command', {}),
        plugin: await call('plugin:path|join', {paths: ['a', 'b']}),
      });
    )",
                              "outsider");
    plan["app_commands_checked"] = checked;
    json r = single_report(plan);
    auto refused = [](const std::string& command) {
      return json({{"err", "command " + command + " is not allowed by the access rules"}});
    };
    EXPECT_EQ(r["echo"], checked ? refused("echo") : json({{"ok", 7}}));
    EXPECT_EQ(r["unlisted"], checked ? refused("no_such_command")
                                     : json({{"err", "command no_such_command not found"}}));
    EXPECT_EQ(r["plugin"], refused("plugin:path|join"));
  }
}

TEST(Bridge, MessagesOfAnyShapeAreAnsweredNeverCrash) {
  json r = single_report(one_page_plan(R"(
    let deep = {}; let cur = deep;
    for (let i = 0; i < 5000; i++) { cur.n = {}; cur = cur.n; }
    let deepName = []; for (let i = 0; i < 200000; i++) deepName = [deepName];
    const big = 'x'.repeat(3 * 1024 * 1024) + '\u00e9';
    const bigReply = await call('echo', {value: big});
    await report({
      surrogate: await call('echo', {value: 'ab\ud800cd'}),
      surrogate_nested: await call('echo', {value: {k: ['\udc00z']}}),
      surrogate_key: await call('echo', {value: {['k\ud800']: 1}}),
      cut_pair: await call('echo', {value: '\ud83d\ude00'.slice(0, 1)}),
      nul_inside: await call('echo', {value: 'a\u0000b'}),
      big_nul_inside: (await call('echo', {value: big + '\u0000' + big})).ok === big + '\u0000' + big,
      number: await call('echo', 5),
      text: await call('echo', 'str'),
      array: await call('echo', [1, 2]),
      null_args: await call('echo', null),
      no_args: await call('echo'),
      numeric_name: await call(42, {}),
      deep_name: await call(deepName, {}),
      function_arg: await call('echo', {f: () => 1}),
      deep: await call('echo', {value: deep}),
      bigint: await call('echo', {value: 10n}),
      big_same: bigReply.ok === big,
      body_bytes: await call('body_size', new Uint8Array([1, 2, 3, 4])),
      body_buffer: await call('body_size', new ArrayBuffer(10)),
      body_view: await call('body_size', new Uint8Array(new ArrayBuffer(16), 4, 8)),
      body_all_bytes: await call('body_sum', Uint8Array.from({length: 256}, (_, i) => i)),
      body_keyed: await call('probe', new Uint8Array([1])),
      json_args: await call('body_size', {}),
    });
  )"));
  const std::pair<const char*, json> expected[] = {
      {"surrogate",
       {{"ok",
         "ab\xEF\xBF\xBD"
         "cd"}}},
      {"surrogate_nested", {{"ok", {{"k", {"\xEF\xBF\xBDz"}}}}}},
      {"surrogate_key", {{"ok", {{"k\xEF\xBF\xBD", 1}}}}},
      {"cut_pair", {{"ok", "\xEF\xBF\xBD"}}},
      {"nul_inside", {{"ok", std::string("a\0b", 3)}}},
      {"big_nul_inside", true},
      {"number", {{"err", "the arguments of command echo must be an object"}}},
      {"text", {{"err", "the arguments of command echo must be an object"}}},
      {"array", {{"err", "the arguments of command echo must be an object"}}},
      {"null_args", {{"ok", nullptr}}},
      {"no_args", {{"ok", nullptr}}},
      {"numeric_name", {{"err", "malformed command message"}}},
      {"function_arg", {{"err", "command echo could not be sent: its arguments cannot be copied"}}},
      {"deep", {{"err", "the arguments of command echo are nested too deeply"}}},
      {"bigint", {{"err", "the arguments of command echo hold a value JSON cannot carry"}}},
      {"big_same", true},
      {"body_bytes", {{"ok", 4}}},
      {"body_buffer", {{"ok", 10}}},
      {"body_view", {{"ok", 8}}},
      {"body_all_bytes", {{"ok", 255 * 256 / 2}}},
      {"body_keyed", {{"err", "command probe: invalid argument kind: the body is raw bytes"}}},
      {"json_args", {{"ok", "json"}}},
  };
  for (const auto& [key, value] : expected) EXPECT_EQ(r[key], value) << key;
  // A name that cannot even be turned into text still settles the call, with an error.
  EXPECT_TRUE(r["deep_name"].contains("err")) << r["deep_name"];
}

TEST(Bridge, ArgumentHelpersReachThePageAsRejections) {
  json r = single_report(one_page_plan(R"(
    await report({
      rate_string: await call('probe', {kind: 'float', v: 'fast'}),
      rate_null: await call('probe', {kind: 'float', v: null}),
      total_negative: await call('probe', {kind: 'u64', v: -1}),
      total_fraction: await call('probe', {kind: 'u64', v: 2.5}),
      total_whole: await call('probe', {kind: 'u64', v: 4096}),
      missing: await call('probe', {kind: 'string'}),
    });
  )"));
  EXPECT_EQ(r["rate_string"],
            json({{"err", "command probe: invalid argument v: expected a number"}}));
  EXPECT_EQ(r["rate_null"], json({{"ok", nullptr}}));
  EXPECT_EQ(r["total_negative"],
            json({{"err", "command probe: invalid argument v: expected a non-negative integer"}}));
  EXPECT_EQ(r["total_fraction"], r["total_negative"]);
  EXPECT_EQ(r["total_whole"], json({{"ok", 4096}}));
  EXPECT_EQ(r["missing"], json({{"err", "command probe: invalid argument v: missing"}}));
}

// What a sub-frame reports about its reach to the message handler.
constexpr const char* kFrameProbe = R"(
  const r = {handler: typeof (window.webkit && window.webkit.messageHandlers &&
                              window.webkit.messageHandlers.appframe_bridge),
             api: typeof window.__APPFRAME__};
  try {
    window.webkit.messageHandlers.appframe_bridge.postMessage(
        {c: 'decline', a: {}, u: 'appframe://localhost/index.html'});
    r.post = 'sent';
  } catch (e) { r.post = 'threw'; }
  parent.postMessage({frame: NAME, r}, '*');
)";

std::string frame_script(const std::string& name) {
  std::string s = kFrameProbe;
  s.replace(s.find("NAME"), 4, "'" + name + "'");
  return s;
}

TEST(CallerIdentity, SubFramesCannotReachTheHandler) {
  // A JavaScript string literal that may sit inside the top page's own <script>.
  std::string srcdoc = json("<script>" + frame_script("sandboxed") + "</script>").dump();
  for (std::size_t at; (at = srcdoc.find("</")) != std::string::npos;)
    srcdoc.replace(at, 2, "<\\/");
  std::string top = test_page(R"(
    const got = {};
    const all = new Promise((resolve) => addEventListener('message', (e) => {
      got[e.data.frame] = e.data.r;
      if (Object.keys(got).length === 2) resolve();
    }));
    const same = document.createElement('iframe');
    same.src = '/frame.html';
    const sandboxed = document.createElement('iframe');
    sandboxed.sandbox = 'allow-scripts';
    sandboxed.srcdoc = )" + srcdoc +
                              R"(;
    document.body.append(same, sandboxed);
    await all;
    await sleep(300);
    // The top page's own world has no handler either; only the layer's world does.
    got.top = {handler: typeof (window.webkit && window.webkit.messageHandlers &&
                                window.webkit.messageHandlers.appframe_bridge)};
    await report(got);
  )");
  json plan = {
      {"assets",
       {{"/index.html", top}, {"/frame.html", "<script>" + frame_script("same") + "</script>"}}},
      {"windows", json::array({json{{"label", "main"}}})}};
  auto run = run_app(plan);
  ASSERT_EQ(run.reports.size(), 1u) << run.output;
  json r = run.reports[0];
  for (const char* frame : {"same", "sandboxed"}) {
    EXPECT_EQ(r[frame]["handler"], "undefined") << frame;
    EXPECT_EQ(r[frame]["post"], "threw") << frame;
    EXPECT_EQ(r[frame]["api"], "undefined") << frame << ": the page API is top-frame only";
  }
  EXPECT_EQ(r["top"]["handler"], "undefined");
  for (const auto& call : run.calls) EXPECT_EQ(call, "report main") << "only the report reached";
}

TEST(CallerIdentity, AClaimedAddressDoesNotChangeTheJudgedOne) {
  // A data: page is no granted origin. It claims a granted local address in a forged
  // event and in its arguments; both are ignored.
  std::string page = R"(<!doctype html><title>wait</title><script>
    (async () => {
      const r = {};
      const forged = new CustomEvent('appframe:call', {cancelable: true, detail:
          {id: 1, cmd: 'decline', args: {u: 'appframe://localhost/index.html'},
           u: 'appframe://localhost/index.html'}});
      r.forged_taken = !document.dispatchEvent(forged);
      try { await window.__APPFRAME__.invoke('decline', {u: 'appframe://localhost/'}); r.call = 'ok'; }
      catch (e) { r.call = String(e); }
      document.title = 'DONE:' + JSON.stringify(r);
    })();
  </script>)";
  g_autofree char* escaped = g_uri_escape_string(page.c_str(), nullptr, FALSE);
  std::string url = std::string("data:text/html,") + escaped;
  json plan = {{"windows", json::array({json{{"label", "main"}, {"url", url}}})},
               {"watch_titles", {"main"}}};
  auto run = run_app(plan);
  EXPECT_EQ(run.exit_code, 0) << run.output;
  ASSERT_EQ(run.natives.size(), 1u) << run.output;
  json title = run.natives[0]["title"];
  EXPECT_EQ(title["forged_taken"], true) << "the layer's world takes the event, judging it itself";
  EXPECT_EQ(title["call"], "command decline is not allowed by the access rules");
  EXPECT_TRUE(run.calls.empty()) << run.output;
}

}  // namespace

namespace {

TEST(PageScripts, InitializationScriptsRunFirstInTheTopFrameOnly) {
  std::string top = test_page(R"(
    const frame = await new Promise((resolve) => {
      addEventListener('message', (e) => resolve(e.data));
      const f = document.createElement('iframe');
      f.src = '/frame.html';
      document.body.append(f);
    });
    await report({top: window.__INIT_SEEN, frame});
  )");
  std::string frame = R"(<script>
    parent.postMessage({init: typeof window.__INIT_SEEN, api: typeof window.__APPFRAME__}, '*');
  </script>)";
  json plan = {{"assets", {{"/index.html", top}, {"/frame.html", frame}}},
               {"windows",
                {{{"label", "main"},
                  {"scripts",
                   {"window.__INIT_SEEN = {api: typeof window.__APPFRAME__, state: "
                    "document.readyState};"}}}}}};
  json r = single_report(plan);
  EXPECT_EQ(r["top"], json({{"api", "object"}, {"state", "loading"}}))
      << "after the page API, before the page's own scripts";
  EXPECT_EQ(r["frame"], json({{"init", "undefined"}, {"api", "undefined"}}));
}

TEST(PageScripts, WithTheGlobalApiOffNoCallGetsThrough) {
  std::string page = R"(<!doctype html><title>wait</title><script>
    const forged = new CustomEvent('appframe:call', {cancelable: true,
        detail: {id: 1, cmd: 'decline', args: {}}});
    const r = {api: typeof window.__APPFRAME__, taken: !document.dispatchEvent(forged)};
    document.title = 'DONE:' + JSON.stringify(r);
  </script>)";
  json plan = {{"assets", {{"/index.html", page}}},
               {"windows", {{{"label", "main"}}}},
               {"inject_global_api", false},
               {"watch_titles", {"main"}}};
  auto run = run_app(plan);
  ASSERT_EQ(run.natives.size(), 1u) << run.output;
  EXPECT_EQ(run.natives[0]["title"], json({{"api", "undefined"}, {"taken", false}}));
  EXPECT_TRUE(run.calls.empty());
}

}  // namespace
