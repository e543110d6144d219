// What the sign-in's integration tests share: a scratch sign-in directory, the shared record
// in the sandbox's Secret Service, scripted sign-in answers of the harness origin, and a
// page that runs the commands the test hands it one at a time. Test code only.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "harness/origin.h"
#include "harness/process.h"
#include "shared_signin/record.h"
#include "shell_fixture.h"

namespace signin_test {

using namespace std::chrono_literals;
using nlohmann::json;
using Env = std::map<std::string, std::optional<std::string>>;

inline const std::string kRefreshToken = "refresh-token-0123456789";
inline const std::string kTicket = "ticket-0123456789abcdef";
inline const std::string kSigninLine = "[kavro-signin] ";
inline const std::string kElsewhereLine =
    "[kavro-signin] signed out elsewhere: clearing this app's cookies and showing the sign-in "
    "wall";

// A sign-in directory of the test's own (not yet created: the shell makes it), removed at
// the end, with its marker and lock file.
class SigninDir {
 public:
  SigninDir();
  ~SigninDir();
  SigninDir(const SigninDir&) = delete;
  SigninDir& operator=(const SigninDir&) = delete;

  const std::string& path() const { return path_; }
  std::int64_t marker() const;  // 0 when missing
  void set_marker(std::int64_t value);
  void remove_marker();
  // A lock file with a fresh time: to the shell, another process holds the lock.
  void plant_fresh_lock();
  void remove_lock();
  bool exists() const;

 private:
  std::string root_, path_;
};

// The shared record as any shell sees it; the Secret Service is the sandbox's one store.
void erase_record();
void store_record(const std::string& user_id, const std::string& refresh_token = kRefreshToken);
void store_text(const std::string& text);
std::optional<kavro::signin::SharedRecord> stored_record();

// One scripted answer for POST `path`, used once.
void answer_once(const std::string& path, int status, const std::string& body, int delay_ms = 0);
std::string ticket_body(const std::string& ticket = kTicket);
std::string session_body(const std::string& user_id,
                         const std::string& refresh_token = kRefreshToken);
// The sign-in API requests (POSTs to paths under /api/) received so far.
std::vector<harness::RecordedRequest> api_requests();

// The environment of a shell with sharing on (unless `sharing` says otherwise) and this
// sign-in directory.
Env signin_env(const SigninDir& dir, std::optional<std::string> sharing = std::nullopt);

// A test page that runs case after case: for case i it waits for the test's case page,
// calls its command and reports tag "c<i>" with {r: reply, ms: duration, cookie}. Cases
// already run are skipped when the page is loaded again.
std::string case_runner_page();
// Hands case `index` to a running case runner and waits for its report.
json run_case(commands_test::ShellRun& run, int index, const std::string& command,
              const json& args = json::object());

// One run of the shell's command-line sign-in mode, without a display.
struct CliRun {
  std::optional<int> exit_code;
  std::string out, err;
};
CliRun run_cli(const std::vector<std::string>& args, Env env);

// The reports tagged `tag` so far (their data).
std::vector<json> reports_tagged(const std::string& tag);
// Waits until there are at least `n` reports tagged `tag`; false when the time ran out.
bool wait_reports(const std::string& tag, std::size_t n, std::chrono::milliseconds timeout);

// Lines of standard error containing `needle`.
std::size_t count_lines(const std::string& text, const std::string& needle);

}  // namespace signin_test
