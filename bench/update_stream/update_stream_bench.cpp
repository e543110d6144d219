// Prints the page -> shell rate of kavro_update_chunk for a 64 MiB installer sent in 1 MiB
// pieces, beside the floor program's page -> native string rate. Needs the sandbox.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "harness/origin.h"
#include "harness/process.h"

namespace update_stream {
extern const std::string_view kStreamPage;
}

namespace {

// A default value means a failed run: ok turns true only in from_json, and the early returns of
// both run functions rely on that.
struct Figures {
  double ms = 0, raw = 0, text = 0;
  bool ok = false;
};

// Anything but an object with "ms" yields a failed result. When "ms" is there, "raw_bytes" and
// "text_bytes" are expected beside it.
Figures from_json(const nlohmann::json& j) {
  Figures f;
  if (!j.is_object() || !j.contains("ms")) return f;
  f.ms = j["ms"].get<double>();
  f.raw = j["raw_bytes"].get<double>();
  f.text = j["text_bytes"].get<double>();
  // A time of zero or less counts as failure, because later code divides by it.
  f.ok = f.ms > 0;
  return f;
}

// Waits for the program to exit before reading its output, so the result line is complete.
Figures run_floor() {
  harness::ChildProcess floor({FLOOR_PROGRAM});
  if (floor.wait_exit(std::chrono::seconds(120)) != 0) return {};
  std::string out = floor.stdout_text();
  auto at = out.find("floor ");
  if (at == std::string::npos) return {};
  // Skips the six characters of "floor " and takes the rest of the line: with the word at 0 and
  // the newline at 50, 44 characters are parsed. Without a newline the length is huge and substr
  // stops at the end of the text.
  return from_json(nlohmann::json::parse(out.substr(at + 6, out.find('\n', at) - at - 6)));
}

Figures run_shell() {
  harness::reset_origin();
  // finish awaits the report's fetch before it asks the window to close, so closing cannot cut the
  // report off.
  std::string page =
      "<!doctype html><meta charset=utf-8><script>"
      "const invoke = (c, a) => window.__APPFRAME__.invoke(c, a);"
      "const prepare = (total) => invoke('kavro_update_begin', {filename: 'bench.AppImage', "
      "total});"
      "const sendChunk = (data) => invoke('kavro_update_chunk', {data});"
      "const finish = async (r) => { await fetch('/report', {method: 'POST', body: "
      "JSON.stringify({tag: 'bench', data: r})});"
      "invoke('kavro_window_ctl', {op: 'close'}); };\n";
  page += update_stream::kStreamPage;
  page += "</script>";
  harness::put_page("panel.kavro.test", "/app/internet/bench/stream", page);

  // mkdtemp writes the final name over the X characters, so this must be a writable array.
  char tmpl[] = "/tmp/kavro-bench-XXXXXX";
  if (!mkdtemp(tmpl)) return {};
  // Declared outside the block so that it outlives the child process object, which is gone before
  // the temporary directory is removed.
  Figures f;
  {
    harness::ChildProcess shell(
        {SHELL_PROGRAM, "https://panel.kavro.test/app/internet/bench/stream"},
        {{"TMPDIR", std::string(tmpl)}, {"KAVRO_SHARED_SIGNIN", "0"}});
    // Reports with another tag are passed over. The is_object test comes first because value()
    // throws on anything else.
    auto report = harness::wait_for_report(
        [](const nlohmann::json& r) { return r.is_object() && r.value("tag", "") == "bench"; },
        std::chrono::seconds(120));
    if (report) f = from_json((*report)["data"]);
    if (!f.ok)
      std::fprintf(stderr, "shell run failed: %s\n%s\n",
                   report ? report->dump().c_str() : "no report", shell.stderr_text().c_str());
    shell.wait_exit(std::chrono::seconds(10));
  }
  std::filesystem::remove_all(tmpl);
  return f;
}

// Takes a copy because it sorts. The list must not be empty; five values give index 2, the third
// smallest.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Megabytes are decimal: 67108864 bytes in 500 ms is 67.1 / 0.5, about 134.2 MB/s.
double mb_per_s(double bytes, double ms) {
  return bytes / 1e6 / (ms / 1e3);
}

}  // namespace

int main() {
  // The machine may be shared: alternate the two programs and take medians.
  constexpr int kPairs = 5;
  std::vector<double> floor_ms, shell_ms, ratios;
  Figures floor, shell;
  for (int i = 0; i < kPairs; ++i) {
    if (i % 2 == 0) {
      floor = run_floor();
      shell = run_shell();
    } else {
      shell = run_shell();
      floor = run_floor();
    }
    if (!floor.ok || !shell.ok) {
      std::fprintf(stderr, "update_stream: a run failed (floor %d, shell %d)\n", floor.ok,
                   shell.ok);
      return 1;
    }
    floor_ms.push_back(floor.ms);
    shell_ms.push_back(shell.ms);
    // A ratio of times within one pair: 400 ms for the floor and 500 ms for the shell give 0.80.
    // Load that slows both runs alike largely cancels out.
    ratios.push_back(floor.ms / shell.ms);
  }
  const double f = median(floor_ms), s = median(shell_ms);
  std::printf(
      "update_stream: 64 MiB installer in 64 chunks of 1 MiB (base64 on the wire);\n"
      "medians of %d alternating pairs\n",
      kPairs);
  std::printf("  %-28s %9s %14s %14s\n", "", "ms", "installer MB/s", "base64 MB/s");
  // The byte counts come from the last pair, the time from the median.
  std::printf("  %-28s %9.0f %14.1f %14.1f\n", "shell kavro_update_chunk", s,
              mb_per_s(shell.raw, s), mb_per_s(shell.text, s));
  std::printf("  %-28s %9.0f %14.1f %14.1f\n", "floor (bare page -> native)", f,
              mb_per_s(floor.raw, f), mb_per_s(floor.text, f));
  std::printf("  shell / floor: %.2f, median of the pairs' ratios (goal: at least 0.85)\n",
              median(ratios));
  return 0;
}
