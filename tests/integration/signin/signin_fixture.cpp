/*
 * Prepares and inspects the state a sign-in test shares with the processes it starts: files under
 * a temporary root, one record in the vault, and the harness origin's scripts, pages, requests and
 * reports. signin_env hands the directory's path to a child process, so the marker and lock
 * written here are the ones that process looks at. The record lives outside that directory and
 * outlasts a SigninDir, so tests have to erase it themselves. Answers and planted files must be in
 * place before the step that consumes them.
 */
#include "signin_fixture.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "shared_signin/vault.h"

namespace fs = std::filesystem;

namespace signin_test {

// mkdtemp rewrites the X's in place, so the template has to be a writable array. path_ is a child
// that is not created here, which lets exists() tell whether something has made it since.
SigninDir::SigninDir() {
  char tmpl[] = "/tmp/kavro-signin-test-XXXXXX";
  if (!mkdtemp(tmpl)) throw std::runtime_error("mkdtemp failed");
  root_ = tmpl;
  path_ = root_ + "/signin";
}

SigninDir::~SigninDir() {
  std::error_code ec;
  // The error_code overload keeps a failed clean-up from throwing out of the destructor.
  fs::remove_all(root_, ec);
}

std::int64_t SigninDir::marker() const {
  std::ifstream in(path_ + "/signed-out-at");
  std::int64_t value = 0;
  in >> value;
  // A missing file and unreadable text both fail the extraction and give 0, so a stored 0 looks
  // the same as no marker.
  return in ? value : 0;
}

void SigninDir::set_marker(std::int64_t value) {
  fs::create_directories(path_);
  chmod(path_.c_str(), 0700);
  // Written beside and renamed, as a writer that never shows a half-written marker.
  const std::string tmp = path_ + "/.marker-tmp";
  // The unnamed stream is destroyed at the end of this statement, so the value is flushed and the
  // file closed before the rename.
  std::ofstream(tmp, std::ios::trunc) << value << "\n";
  fs::rename(tmp, path_ + "/signed-out-at");
}

void SigninDir::remove_marker() {
  std::error_code ec;
  fs::remove(path_ + "/signed-out-at", ec);
}

void SigninDir::plant_fresh_lock() {
  fs::create_directories(path_);
  chmod(path_.c_str(), 0700);
  std::ofstream(path_ + "/device.lock", std::ios::trunc) << "1\n";
}

void SigninDir::remove_lock() {
  std::error_code ec;
  fs::remove(path_ + "/device.lock", ec);
}

bool SigninDir::exists() const {
  return fs::exists(path_);
}

void erase_record() {
  ASSERT_TRUE(kavro::signin::vault_erase(kavro::signin::vault_target()));
}

void store_text(const std::string& text) {
  ASSERT_TRUE(kavro::signin::vault_store(kavro::signin::vault_target(), text));
}

// A failed ASSERT leaves only this helper: the calling test goes on, without the record.
void store_record(const std::string& user_id, const std::string& refresh_token) {
  auto record = kavro::signin::new_shared_record(user_id, refresh_token);
  ASSERT_TRUE(record);
  store_text(kavro::signin::shared_record_to_json(*record));
}

std::optional<kavro::signin::SharedRecord> stored_record() {
  auto loaded = kavro::signin::load_shared_record(kavro::signin::vault_target());
  // A vault error also returns nullopt, so this failure is what tells it from an absent record.
  EXPECT_TRUE(loaded) << loaded.error();
  return loaded ? *loaded : std::nullopt;
}

void answer_once(const std::string& path, int status, const std::string& body, int delay_ms) {
  harness::ScriptedAnswer answer;
  answer.status = status;
  answer.body = body;
  answer.delay_ms = delay_ms;
  answer.times = 1;
  harness::script_answer("POST", path, answer);
}

std::string ticket_body(const std::string& ticket) {
  return json{{"ticket", ticket}}.dump();
}

std::string session_body(const std::string& user_id, const std::string& refresh_token) {
  return json{{"user", {{"id", user_id}}},
              {"token", "access-of-the-session"},
              {"refreshToken", refresh_token}}
      .dump();
}

// Keeps the order of harness::requests(), which tests rely on when they index the result or take
// its last element.
std::vector<harness::RecordedRequest> api_requests() {
  std::vector<harness::RecordedRequest> api;
  for (auto& r : harness::requests()) {
    if (r.method == "POST" && r.path.starts_with("/api/")) api.push_back(std::move(r));
  }
  return api;
}

Env signin_env(const SigninDir& dir, std::optional<std::string> sharing) {
  return {{"KAVRO_SHARED_SIGNIN", std::move(sharing)},
          {"KAVRO_SIGNIN_DIR", dir.path()},
          {"LANG", "en_US.UTF-8"},
          {"LC_ALL", std::nullopt},
          {"LC_MESSAGES", std::nullopt},
          {"LANGUAGE", std::nullopt}};
}

// Polls with no-store so that a case page put up later is seen, and retries every 50 ms on an
// error or a missing page. If the page is loaded again after cases 0 and 1, both answer done and
// it waits at case 2.
std::string case_runner_page() {
  return R"(
    const nextCase = async (i) => {
      for (;;) {
        try {
          const r = await fetch('/app/internet/t/case/' + i, {cache: 'no-store'});
          if (r.ok) return await r.json();
        } catch (e) {}
        await sleep(50);
      }
    };
    for (let i = 0; ; i++) {
      const c = await nextCase(i);
      if (c.done) continue;  // run before this page was loaded again
      const t0 = Date.now();
      const r = await call(c.cmd, c.args);
      await report('c' + i, {r, ms: Date.now() - t0, cookie: document.cookie});
    }
  )";
}

// Indexes must start at 0 and leave no gap, since the page waits at the first one it cannot fetch.
// The done page replaces the case only after its report, so a reload does not run the command
// twice.
json run_case(commands_test::ShellRun& run, int index, const std::string& command,
              const json& args) {
  const std::string path = "/app/internet/t/case/" + std::to_string(index);
  harness::put_page(commands_test::kHost, path, json{{"cmd", command}, {"args", args}}.dump(),
                    "application/json");
  json report = run.wait_report("c" + std::to_string(index));
  harness::put_page(commands_test::kHost, path, R"({"done":true})", "application/json");
  return report;
}

CliRun run_cli(const std::vector<std::string>& args, Env env) {
  // try_emplace fills in only what is absent, so a display passed by the caller is kept.
  env.try_emplace("DISPLAY", std::nullopt);
  env.try_emplace("WAYLAND_DISPLAY", std::nullopt);
  std::vector<std::string> argv = {harness::built_program("kavro-internet-testbuild")};
  argv.insert(argv.end(), args.begin(), args.end());
  harness::ChildProcess cli(std::move(argv), std::move(env));
  CliRun run;
  run.exit_code = cli.wait_exit(20s);
  run.out = cli.stdout_text();
  run.err = cli.stderr_text();
  return run;
}

std::vector<json> reports_tagged(const std::string& tag) {
  std::vector<json> tagged;
  for (auto& r : harness::reports()) {
    if (r.is_object() && r.value("tag", "") == tag) tagged.push_back(r["data"]);
  }
  return tagged;
}

bool wait_reports(const std::string& tag, std::size_t n, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (reports_tagged(tag).size() < n) {
    // The count is taken before the deadline is looked at, so reports that arrive during the last
    // sleep still succeed.
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(50ms);
  }
  return true;
}

std::size_t count_lines(const std::string& text, const std::string& needle) {
  std::istringstream lines(text);
  std::size_t n = 0;
  // Adds at most one per line: needle "a" in "a a" counts 1, not 2.
  for (std::string line; std::getline(lines, line);) n += line.find(needle) != std::string::npos;
  return n;
}

}  // namespace signin_test
