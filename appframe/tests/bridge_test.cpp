// Page -> command -> reply through real web views.
#include <gtest/gtest.h>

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
      plugin_command_unknown: await call('plugin:path|resolve', {}),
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
  EXPECT_EQ(r["plugin_command_unknown"], json({{"err", "command plugin:path|resolve not found"}}));
  EXPECT_EQ(r["plugin_ungranted"],
            json({{"err", "command plugin:event|nope is not allowed by the access rules"}}));
}

}  // namespace
