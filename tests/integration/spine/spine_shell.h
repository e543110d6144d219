// Starting the test-build shell on pages of the harness origin: test code only.
#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "harness/origin.h"
#include "harness/process.h"

namespace spine_test {

using namespace std::chrono_literals;
using Env = std::map<std::string, std::optional<std::string>>;

inline const std::string kPanelHost = "panel.kavro.test";
inline const std::string kPanelPath = "/app/internet";
inline const std::string kPanelUrl =
    "https://panel.kavro.test/app/internet?standalone=1&sv=1.0.0.13";

// A page whose script has `call(cmd, args)` (resolves to {ok, value} or {ok, error}) and
// `report(obj)` (POSTs obj, tagged with the page's address, to the origin's /report).
// `report_to` is where reports go; pages off the harness origin send them to its https /report.
inline std::string test_page(const std::string& script, const std::string& report_to = "/report") {
  return R"(<!doctype html><html><head><meta charset="utf-8"><title>t</title></head><body>
<script>
async function call(cmd, args) {
  try {
    const v = await window.__APPFRAME__.invoke(cmd, args || {});
    return {ok: true, value: v === undefined ? null : v};
  } catch (e) {
    return {ok: false, error: String(e && typeof e === 'object' && 'message' in e ? e.message : e)};
  }
}
function report(obj) {
  obj.href = location.href;
  return fetch(')" +
         report_to + R"(', {method: 'POST', mode: 'no-cors', body: JSON.stringify(obj)});
}
(async () => {
)" + script +
         R"(
})().catch((e) => report({page_error: String(e)}));
</script></body></html>)";
}

// The shell's environment for a test: sharing off (no sign-in traffic), English unless told.
inline Env shell_env(Env extra = {}) {
  Env env = {{"KAVRO_SHARED_SIGNIN", "0"},
             {"LANG", "en_US.UTF-8"},
             {"LC_ALL", std::nullopt},
             {"LC_MESSAGES", std::nullopt},
             {"LANGUAGE", std::nullopt}};
  for (auto& [k, v] : extra) env[k] = v;
  return env;
}

inline std::unique_ptr<harness::ChildProcess> start_shell(std::vector<std::string> args = {},
                                                          Env env = shell_env()) {
  std::vector<std::string> argv = {harness::built_program("kavro-internet-testbuild")};
  argv.insert(argv.end(), args.begin(), args.end());
  return std::make_unique<harness::ChildProcess>(std::move(argv), std::move(env));
}

// The first report that has key `key`.
inline std::optional<nlohmann::json> report_with(const std::string& key,
                                                 std::chrono::milliseconds timeout = 15s) {
  return harness::wait_for_report(
      [&](const nlohmann::json& r) { return r.contains(key) || r.contains("page_error"); },
      timeout);
}

}  // namespace spine_test
