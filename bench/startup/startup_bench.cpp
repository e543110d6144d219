// Start-up of the test-build shell against a bare GTK + WebKitGTK program (the floor), both
// loading the same panel page from the sandbox's origin. For each start it takes the wall
// clock just before the spawn, the origin's arrival time of the page's request and the
// page's own wall clock at its load event, so all three are on one clock. Pairs alternate
// which program goes first. Needs the sandbox:
//   tests/harness/sandbox build/main/bench/startup/startup_bench [PAIRS]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "harness/origin.h"
#include "harness/process.h"

namespace {

using namespace std::chrono_literals;

constexpr int kWarmUpPairs = 2;
constexpr int kDefaultPairs = 21;
constexpr const char* kPanelPath = "/app/internet";
constexpr const char* kPanelAddress =
    "https://panel.kavro.test/app/internet?standalone=1&sv=1.0.0.13";

// The panel page of the benchmark: it reports its load event with the page's wall clock.
constexpr const char* kPanelPage =
    "<!doctype html><html><head><meta charset=utf-8><title>Internet panel</title></head>"
    "<body><h1>Internet panel</h1><script>"
    "addEventListener('load', () => { const t = Date.now();"
    " fetch('/report', {method: 'POST', body: JSON.stringify({tag: 'startup', load_ms: t})}); });"
    "</script></body></html>";

struct Start {
  double to_request_ms = 0;
  double to_load_ms = 0;
  // Peak resident memory (VmHWM, KiB) of the UI process and of WebKit's two helpers.
  double ui_kib = 0, web_kib = 0, network_kib = 0;
  int libraries = 0;  // shared objects mapped by the UI process at the load event
  bool http_library = false;
};

double now_ms() {
  return std::chrono::duration<double, std::milli>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Plain reads: a process may end between listing /proc and reading its files.
std::string read_text(const std::filesystem::path& path) {
  std::string text;
  if (FILE* f = std::fopen(path.c_str(), "r")) {
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    std::fclose(f);
  }
  return text;
}

double peak_kib(int pid) {
  const std::string status = read_text("/proc/" + std::to_string(pid) + "/status");
  const auto at = status.find("\nVmHWM:");
  return at == std::string::npos ? 0 : std::atof(status.c_str() + at + 7);
}

struct ProcessInfo {
  int parent = 0;
  std::string name;
};

std::map<int, ProcessInfo> process_table() {
  std::map<int, ProcessInfo> table;
  std::error_code error;
  for (std::filesystem::directory_iterator it("/proc", error), end; !error && it != end;
       it.increment(error)) {
    const std::filesystem::path& path = it->path();
    const std::string name = path.filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string stat = read_text(path / "stat");
    const auto open = stat.find('('), close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    ProcessInfo info;
    info.name = stat.substr(open + 1, close - open - 1);
    std::sscanf(stat.c_str() + close + 2, "%*c %d", &info.parent);
    table[std::stoi(name)] = info;
  }
  return table;
}

// Sums the peak memory of the helpers below `root` by kind (the web process runs under the
// sandbox's own launcher processes, so it is a grandchild or deeper).
void measure_helpers(int root, Start& s) {
  const auto table = process_table();
  for (const auto& [pid, info] : table) {
    int up = info.parent;
    while (up > 1 && up != root) {
      auto it = table.find(up);
      up = it == table.end() ? 0 : it->second.parent;
    }
    if (up != root) continue;
    if (info.name.rfind("WebKitWebProces", 0) == 0) s.web_kib += peak_kib(pid);
    if (info.name.rfind("WebKitNetworkPr", 0) == 0) s.network_kib += peak_kib(pid);
  }
}

void measure_libraries(int pid, Start& s) {
  std::istringstream in(read_text("/proc/" + std::to_string(pid) + "/maps"));
  std::set<std::string> paths;
  std::string line;
  while (std::getline(in, line)) {
    const auto slash = line.find('/');
    if (slash == std::string::npos) continue;
    const std::string path = line.substr(slash);
    if (path.find(".so") != std::string::npos) paths.insert(path);
  }
  s.libraries = static_cast<int>(paths.size());
  s.http_library = std::any_of(paths.begin(), paths.end(), [](const std::string& p) {
    return p.find("libcurl") != std::string::npos;
  });
}

// WebKit's helpers of the previous start must be gone before the next one begins.
void wait_for_helpers_to_end() {
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (std::chrono::steady_clock::now() < deadline) {
    bool any = false;
    for (const auto& [pid, info] : process_table()) {
      if (info.name.rfind("WebKit", 0) == 0) any = true;
    }
    if (!any) return;
    std::this_thread::sleep_for(20ms);
  }
}

std::optional<Start> start_once(const std::vector<std::string>& argv,
                                std::map<std::string, std::optional<std::string>> env,
                                const char* expected_stderr) {
  harness::reset_origin();
  harness::put_page("panel.kavro.test", kPanelPath, kPanelPage);
  Start s;
  const double exec_ms = now_ms();
  std::optional<Start> result;
  {
    harness::ChildProcess child(argv, std::move(env));
    auto report = harness::wait_for_report(
        [](const nlohmann::json& r) { return r.is_object() && r.value("tag", "") == "startup"; },
        30s);
    auto request = harness::wait_for_request(
        [](const harness::RecordedRequest& r) { return r.method == "GET" && r.path == kPanelPath; },
        1s);
    if (report && request) {
      // Peak memory a little after the load event, when both programs have settled.
      std::this_thread::sleep_for(300ms);
      s.to_request_ms = request->time * 1000 - exec_ms;
      s.to_load_ms = (*report)["load_ms"].get<double>() - exec_ms;
      s.ui_kib = peak_kib(child.pid());
      measure_helpers(child.pid(), s);
      measure_libraries(child.pid(), s);
      result = s;
    }
    if (expected_stderr && !child.wait_for_stderr(expected_stderr, 1s)) result.reset();
    if (!result) {
      std::fprintf(stderr, "startup_bench: %s gave no figures; its standard error:\n%s\n",
                   argv[0].c_str(), child.stderr_text().c_str());
    }
    child.kill();
    child.wait_exit(10s);
  }
  wait_for_helpers_to_end();
  return result;
}

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

struct Pair {
  Start floor, shell;
};

// One figure of every pair: the floor's and the shell's median and the median of the
// per-pair ratios.
void print_row(const char* what, const std::vector<Pair>& pairs, double Start::*field,
               double scale = 1) {
  std::vector<double> floors, shells, ratios;
  for (const auto& p : pairs) {
    floors.push_back(p.floor.*field / scale);
    shells.push_back(p.shell.*field / scale);
    if (p.floor.*field > 0) ratios.push_back(p.shell.*field / p.floor.*field);
  }
  std::printf("  %-34s %10.1f %10.1f %8.3f\n", what, median(floors), median(shells),
              median(ratios));
}

bool run_mode(const char* title, std::optional<std::string> signin, const char* expected_line,
              int pairs) {
  const std::map<std::string, std::optional<std::string>> switches = {
      {"WEBKIT_DISABLE_DMABUF_RENDERER", "1"}, {"WEBKIT_DISABLE_COMPOSITING_MODE", "1"}};
  auto shell_env = switches;
  shell_env["KAVRO_SHARED_SIGNIN"] = signin;
  const std::vector<std::string> floor_argv = {FLOOR_PROGRAM, kPanelAddress};
  const std::vector<std::string> shell_argv = {SHELL_PROGRAM};

  std::vector<Pair> measured;
  for (int i = 0; i < kWarmUpPairs + pairs; ++i) {
    Pair p;
    std::optional<Start> floor, shell;
    if (i % 2 == 0) {
      floor = start_once(floor_argv, switches, nullptr);
      shell = start_once(shell_argv, shell_env, expected_line);
    } else {
      shell = start_once(shell_argv, shell_env, expected_line);
      floor = start_once(floor_argv, switches, nullptr);
    }
    if (!floor || !shell) return false;
    if (i >= kWarmUpPairs) measured.push_back({*floor, *shell});
  }

  std::printf("%s: %d pairs after %d warm-up pairs, alternating which starts first\n", title, pairs,
              kWarmUpPairs);
  std::printf("  %-34s %10s %10s %8s\n", "", "floor", "shell", "ratio");
  print_row("exec -> page request (ms)", measured, &Start::to_request_ms);
  print_row("exec -> load event (ms)", measured, &Start::to_load_ms);
  print_row("peak RSS, UI process (MiB)", measured, &Start::ui_kib, 1024);
  print_row("peak RSS, web process (MiB)", measured, &Start::web_kib, 1024);
  print_row("peak RSS, network process (MiB)", measured, &Start::network_kib, 1024);
  const Start& last = measured.back().shell;
  std::printf(
      "  shared objects mapped by the UI process: floor %d, shell %d; shell maps the "
      "HTTP client library: %s\n",
      measured.back().floor.libraries, last.libraries, last.http_library ? "yes" : "no");
  std::fflush(stdout);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (std::getenv("KAVRO_HARNESS") == nullptr) {
    std::fprintf(stderr, "startup_bench: run it inside tests/harness/sandbox\n");
    return 64;
  }
  const int pairs = argc > 1 ? std::max(1, std::atoi(argv[1])) : kDefaultPairs;
  std::printf("start-up: exec -> the panel page's request at the origin and -> its load event\n");
  std::fflush(stdout);
  if (!run_mode("sign-in off", "0", "[kavro-signin] start: off", pairs)) return 1;
  // The sandbox's keyring is new and empty, so the sign-in start-up finds no record.
  if (!run_mode("sign-in on, empty keyring", std::nullopt, "own sign-in (no-record)", pairs))
    return 1;
  return 0;
}
