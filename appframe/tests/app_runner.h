// Runs the test application on a plan and collects what it printed.
#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace appframe_test {

struct AppRun {
  std::optional<int> exit_code;         // nullopt: killed after the time ran out
  std::vector<std::string> calls;       // "command window" of each handler call
  std::vector<nlohmann::json> reports;  // page reports, in order
  std::vector<nlohmann::json> natives;  // native-side findings, in order
  std::string output;                   // all of stdout and stderr
};

// Environment changes for a run: a value sets the variable, nullopt removes it.
using EnvChanges = std::map<std::string, std::optional<std::string>>;

// Starts the test application with `plan` in a fresh data directory (or `data_dir`). A
// sanitizer report in its output fails the running test.
AppRun run_app(const nlohmann::json& plan,
               std::chrono::milliseconds timeout = std::chrono::seconds(20),
               const std::string& data_dir = {}, const EnvChanges& env = {});

// An HTML page whose script runs `body` inside an async function with helpers:
// `call(cmd, args)` gives {ok: value} or {err: text}; `report(obj)` sends a report.
std::string test_page(const std::string& body);

// A fresh empty directory under the test's temporary directory.
std::string fresh_dir();

}  // namespace appframe_test
