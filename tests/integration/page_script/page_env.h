// Helpers of the page-script tests: the test-build shell started on pages of the harness
// origin, a recording stand-in for spd-say, and the page-side helper script.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "harness/process.h"

namespace page_test {

inline constexpr std::string_view kPanelOrigin = "https://panel.kavro.test";
// The test build's panel address.
inline constexpr std::string_view kPanelUrl =
    "https://panel.kavro.test/app/internet?standalone=1&sv=1.0.0.13";

// A directory removed with everything in it when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// A directory for PATH holding an `spd-say` that records its arguments, one file a run, and
// `which`, so the shell finds the stand-in and nothing else. Without the stand-in the
// directory holds `which` only: the shell then has no speech program.
class SpeechPath {
 public:
  explicit SpeechPath(bool with_speech = true);
  // The value for PATH: the directory, then (with the stand-in) the test's own PATH.
  std::string path_env() const { return path_env_; }
  // The arguments of every run so far (program name left out), in no particular order.
  std::vector<std::vector<std::string>> runs() const;
  // The speaking runs only (every run but the stop run "-C").
  std::vector<std::vector<std::string>> speaking_runs() const;
  int stop_runs() const;
  // Waits until a speaking run's last argument is `text`.
  bool wait_for_text(const std::string& text, std::chrono::milliseconds timeout) const;

 private:
  TempDir dir_;
  std::filesystem::path bin_;
  std::filesystem::path log_;
  std::string path_env_;
};

// The test-build shell with shared sign-in off, `args` after the program name and PATH set to
// `path_env`.
std::unique_ptr<harness::ChildProcess> start_shell(const std::vector<std::string>& args,
                                                   const std::string& path_env);

// An HTML page whose one script is the page helpers followed by `script`.
std::string html_page(std::string_view script);

// Serves `script` as an HTML page at https://<host><path>, with extra response headers.
void serve(const std::string& host, const std::string& path, std::string_view script,
           const std::map<std::string, std::string>& headers = {});

// The first report whose "test" member is `test` and that satisfies `pred`.
std::optional<nlohmann::json> wait_report(
    const std::string& test, const std::function<bool(const nlohmann::json&)>& pred = {},
    std::chrono::milliseconds timeout = std::chrono::seconds(20));

// Every report whose "test" member is `test`.
std::vector<nlohmann::json> reports_of(const std::string& test);

}  // namespace page_test
