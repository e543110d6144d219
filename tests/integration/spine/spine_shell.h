// Starting the test-build shell on pages of the harness origin: test code only.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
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

// GET https://<host><path> redirects to `target_path` on the panel's host, whose page comes
// only after `delay`. A window sent there goes on showing the page that left, and running its
// scripts, while the web view's address already names the panel. Gives the target's address.
inline std::string script_slow_redirect(const std::string& host, const std::string& path,
                                        const std::string& target_path,
                                        std::chrono::milliseconds delay = 30s) {
  const std::string target = "https://" + kPanelHost + target_path;
  harness::ScriptedAnswer redirect;
  redirect.status = 302;
  redirect.content_type = "text/html";
  redirect.headers = {{"Location", target}};
  redirect.host = host;
  harness::script_answer("GET", path, redirect);
  harness::ScriptedAnswer slow;
  slow.body = "<!doctype html><p>late";
  slow.content_type = "text/html";
  slow.delay_ms = static_cast<int>(delay.count());
  slow.host = kPanelHost;
  harness::script_answer("GET", target_path, slow);
  return target;
}

// A page that has started to leave goes on running its scripts until the next page commits,
// but its fetches wait for that; beacons still go: `kBeacon` gives a page `beacon(obj)`,
// which sends obj to the origin's /report.
inline const std::string kBeacon =
    "const beacon = (obj) => navigator.sendBeacon('/report', JSON.stringify(obj));\n";

// Such a page, unable to hear from the test, reports one round after another. Waits until the
// load of `path` has reached the origin and `more` further rounds have come in, so that rounds
// made while that load was under way are among them; gives every round so far (empty when the
// load or the rounds did not come). `pause` runs between looks.
inline std::vector<nlohmann::json> rounds_during_load(
    const std::string& path, const std::function<bool(const nlohmann::json&)>& is_round,
    const std::function<void()>& pause = [] { std::this_thread::sleep_for(50ms); },
    std::size_t more = 3, std::chrono::milliseconds timeout = 20s) {
  auto rounds = [&] {
    std::vector<nlohmann::json> out;
    for (auto& r : harness::reports()) {
      if (is_round(r)) out.push_back(std::move(r));
    }
    return out;
  };
  auto loading = [&] {
    for (const auto& r : harness::requests()) {
      if (r.method == "GET" && r.path == path) return true;
    }
    return false;
  };
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::optional<std::size_t> before;
  while (std::chrono::steady_clock::now() < deadline) {
    if (!before && loading()) before = rounds().size();
    if (before) {
      auto now = rounds();
      if (now.size() >= *before + more) return now;
    }
    pause();
  }
  return {};
}

// The first report that has key `key`.
inline std::optional<nlohmann::json> report_with(const std::string& key,
                                                 std::chrono::milliseconds timeout = 15s) {
  return harness::wait_for_report(
      [&](const nlohmann::json& r) { return r.contains(key) || r.contains("page_error"); },
      timeout);
}

}  // namespace spine_test
