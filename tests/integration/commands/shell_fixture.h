// Runs the test-build shell on a test page of the harness origin, with a private temporary
// directory and recording stand-ins for the speech program and the opener on PATH.
#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "harness/origin.h"
#include "harness/process.h"

namespace commands_test {

inline constexpr const char* kHost = "panel.kavro.test";
inline constexpr const char* kPanelUrl =
    "https://panel.kavro.test/app/internet?standalone=1&sv=1.0.0.13";

// A page whose script runs `body` inside an async function. The body may use:
//   call(cmd, args) -> {ok: value} or {err: text}
//   report(tag, data)          POSTs {tag, data} to the origin
//   sleep(ms)
//   waitGo(name)               waits until the test calls ShellRun::go(name)
std::string test_page(const std::string& body);

// What the page's call() reports: {ok: value} or {err: text}.
inline nlohmann::json ok(nlohmann::json v) {
  return nlohmann::json{{"ok", std::move(v)}};
}
inline nlohmann::json err(const std::string& text) {
  return nlohmann::json{{"err", text}};
}

// The path under which test pages are served; inside the panel, so the page script's
// scope guard leaves them alone.
std::string page_path(const std::string& name);
std::string page_url(const std::string& name);

class ShellRun {
 public:
  ShellRun();
  ~ShellRun();

  // Writes a recording stand-in named `program` into the PATH directory.
  void add_stand_in(const std::string& program);
  // The argument vectors (argv[0] left out) the stand-in has recorded so far.
  std::vector<std::vector<std::string>> recorded(const std::string& program) const;

  // Serves `body` as test page `name` and starts the shell on it.
  void start(const std::string& name, const std::string& body,
             std::map<std::string, std::optional<std::string>> env = {});
  // Lets a page that waits in waitGo(name) go on.
  void go(const std::string& name);

  nlohmann::json wait_report(const std::string& tag,
                             std::chrono::milliseconds timeout = std::chrono::seconds(20));

  harness::ChildProcess& shell() { return *shell_; }
  const std::filesystem::path& tmpdir() const { return tmpdir_; }
  const std::filesystem::path& bin() const { return bin_; }
  const std::filesystem::path& root() const { return root_; }

 private:
  std::filesystem::path root_, bin_, tmpdir_;
  std::unique_ptr<harness::ChildProcess> shell_;
};

// The `_NET_WM_NAME` of every top-level window of the display that has one.
std::vector<std::string> window_titles();

}  // namespace commands_test
