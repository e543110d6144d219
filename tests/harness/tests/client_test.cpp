// The harness client and the origin together: what a test scripts is what a client gets,
// byte for byte, and what a client sends is what the test reads back.
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "harness/origin.h"
#include "harness/process.h"

namespace {

using namespace std::chrono_literals;

// `status` stays 0 when no response came, which `code` then explains. `headers` holds the raw
// lines, line ends and status line included.
struct Answer {
  CURLcode code = CURLE_OK;
  long status = 0;
  std::string body;
  std::string content_type;
  std::vector<std::string> headers;
};

size_t collect(char* data, size_t size, size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}
size_t collect_header(char* data, size_t size, size_t count, void* out) {
  static_cast<std::vector<std::string>*>(out)->emplace_back(data, size * count);
  return size * count;
}

// Makes one blocking request with a fresh handle. CURLOPT_CUSTOMREQUEST changes only the method
// word; a body is attached for POST and PUT and otherwise ignored. A failed transfer does not
// throw but shows in `code`.
Answer call(const std::string& method, const std::string& url, const std::string& body = "",
            const std::vector<std::string>& headers = {}) {
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
  Answer a;
  curl_slist* list = nullptr;
  for (const auto& h : headers) list = curl_slist_append(list, h.c_str());
  curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl.get(), CURLOPT_CUSTOMREQUEST, method.c_str());
  curl_easy_setopt(curl.get(), CURLOPT_HTTPHEADER, list);
  if (method == "POST" || method == "PUT") {
    curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
  }
  curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &a.body);
  curl_easy_setopt(curl.get(), CURLOPT_HEADERFUNCTION, collect_header);
  curl_easy_setopt(curl.get(), CURLOPT_HEADERDATA, &a.headers);
  curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT_MS, 20000L);
  curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
  a.code = curl_easy_perform(curl.get());
  curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &a.status);
  char* ctype = nullptr;
  curl_easy_getinfo(curl.get(), CURLINFO_CONTENT_TYPE, &ctype);
  if (ctype) a.content_type = ctype;
  curl_slist_free_all(list);
  return a;
}

// A zombie still answers kill(pid, 0); only a running process counts here.
bool running(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (!std::getline(stat, text)) return false;
  // The state letter follows the program name in parentheses, and that name may itself hold ')',
  // so the last one counts: in "12 (sleep) S 1" it is at index 9 and the state at 11.
  const auto paren = text.rfind(')');
  return paren != std::string::npos && paren + 2 < text.size() && text[paren + 2] != 'Z';
}

// A prefix test, since the stored lines still end in CR LF. Case matters in names, and a longer
// value with the same beginning also matches.
bool has_header(const Answer& a, const std::string& line) {
  for (const auto& h : a.headers) {
    if (h.rfind(line, 0) == 0) return true;
  }
  return false;
}

// The origin keeps its state from test to test, so each one starts with a reset.
class HarnessOrigin : public testing::Test {
 protected:
  void SetUp() override { harness::reset_origin(); }
};

TEST_F(HarnessOrigin, ServesTheFolderPagesOnEveryHost) {
  struct Case {
    std::string url;
    long status;
    std::string contains;
  };
  const std::vector<Case> cases = {
      {"https://panel.kavro.test/", 200, "data-page=\"index\""},
      {"https://panel.kavro.test/index.html", 200, "data-page=\"index\""},
      {"https://play.kavro.test/home", 200, "data-page=\"home\""},
      {"https://panel.kavro.test/app/internet?standalone=1&sv=1.0.0.13", 200,
       "data-page=\"panel\""},
      {"https://panel.kavro.test/no/such/page", 404, ""},
      {"https://panel.kavro.test/../../../etc/passwd", 404, ""},
      {"https://panel.kavro.test/%2e%2e/sandbox", 404, ""},
  };
  for (const auto& c : cases) {
    const Answer a = call("GET", c.url);
    ASSERT_EQ(a.code, CURLE_OK) << c.url;
    EXPECT_EQ(a.status, c.status) << c.url;
    // An empty `contains` is found in any body, so the 404 rows check the status alone.
    EXPECT_NE(a.body.find(c.contains), std::string::npos) << c.url;
  }
}

TEST_F(HarnessOrigin, ScriptedAnswersAreExactAndCountedInOrder) {
  // The length is given because the first byte is NUL, which would otherwise end the string at
  // once. 0xff and 0x80 are not valid UTF-8 here, so the body only survives if it is carried as
  // bytes.
  const std::string binary("\x00\xff{\"a\":1}\r\n\x80", 12);
  harness::ScriptedAnswer first;
  first.status = 201;
  first.body = binary;
  first.content_type = "application/octet-stream";
  first.headers = {{"X-Test", "one"}};
  first.times = 1;
  harness::script_answer("POST", "/api/sso/ticket", first);
  harness::ScriptedAnswer then;
  // `times` keeps its default of -1, so this answers from the second request on, however many
  // come.
  then.status = 503;
  then.body = R"({"error":"later"})";
  harness::script_answer("POST", "/api/sso/ticket", then);

  Answer a = call("POST", "https://panel.kavro.test/api/sso/ticket", "{}");
  EXPECT_EQ(a.status, 201);
  EXPECT_EQ(a.body, binary);
  EXPECT_EQ(a.content_type, "application/octet-stream");
  EXPECT_TRUE(has_header(a, "X-Test: one"));
  for (int i = 0; i < 2; ++i) {
    a = call("POST", "https://panel.kavro.test/api/sso/ticket", "{}");
    EXPECT_EQ(a.status, 503);
    EXPECT_EQ(a.body, R"({"error":"later"})");
    EXPECT_EQ(a.content_type, "application/json");
  }
  // Another method on the same path is not scripted.
  EXPECT_EQ(call("GET", "https://panel.kavro.test/api/sso/ticket").status, 404);

  harness::reset_origin();
  EXPECT_EQ(call("POST", "https://panel.kavro.test/api/sso/ticket", "{}").status, 404);
}

TEST_F(HarnessOrigin, CountedAnswersComeFirstThenTheNewestUnlimited) {
  struct Case {
    std::vector<std::pair<int, int>> scripted;  // (status, times), in the order scripted
    std::vector<long> answered;                 // statuses of the following requests
  };
  // In the second row the counted 201 goes first although it was scripted last; in the third the
  // newer of two unlimited answers wins; in the last the count is used up and nothing is left,
  // hence 404.
  const std::vector<Case> cases = {
      {{{201, 1}, {500, -1}}, {201, 500, 500}},
      {{{500, -1}, {201, 1}}, {201, 500, 500}},
      {{{500, -1}, {503, -1}}, {503, 503}},
      {{{201, 2}, {202, 1}, {500, -1}}, {201, 201, 202, 500}},
      {{{201, 1}}, {201, 404}},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    // SetUp runs once for the whole test, so each row needs its own reset, or the unlimited
    // answers of the row before would still apply.
    harness::reset_origin();
    for (const auto& [status, times] : cases[i].scripted) {
      harness::ScriptedAnswer a;
      a.status = status;
      a.times = times;
      harness::script_answer("GET", "/api/x", a);
    }
    for (const long expected : cases[i].answered) {
      EXPECT_EQ(call("GET", "https://panel.kavro.test/api/x").status, expected) << "case " << i;
    }
  }
}

TEST_F(HarnessOrigin, ScriptedAnswerCanBeLimitedToOneHost) {
  harness::ScriptedAnswer only_play;
  only_play.body = "\"play\"";
  only_play.host = "play.kavro.test";
  // The method "*" covers both the GET and the PUT below. On the panel host the path still leads
  // to whatever is served there, so the last check only excludes this body.
  harness::script_answer("*", "/app/internet", only_play);
  EXPECT_EQ(call("GET", "https://play.kavro.test/app/internet").body, "\"play\"");
  EXPECT_EQ(call("PUT", "https://play.kavro.test/app/internet").body, "\"play\"");
  EXPECT_NE(call("GET", "https://panel.kavro.test/app/internet").body, "\"play\"");
}

TEST_F(HarnessOrigin, SlowAnswerDoesNotHoldUpOthers) {
  harness::ScriptedAnswer slow;
  // The limits below leave room on both sides: the quick call gets 2 s of the 3 s delay, and the
  // total is held to 2.5 s because the slow request may have started slightly before the clock
  // did.
  slow.delay_ms = 3000;
  slow.body = "{}";
  harness::script_answer("GET", "/slow", slow);
  auto pending =
      std::async(std::launch::async, [] { return call("GET", "https://panel.kavro.test/slow"); });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(call("GET", "https://panel.kavro.test/").status, 200);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
  const Answer late = pending.get();
  EXPECT_EQ(late.status, 200);
  EXPECT_GE(std::chrono::steady_clock::now() - start, 2500ms);
}

TEST_F(HarnessOrigin, PagesAreRegisteredPerHost) {
  harness::put_page("play.kavro.test", "/game", "<p>game</p>", "text/html; charset=utf-8",
                    {{"Cross-Origin-Opener-Policy", "same-origin"}});
  const Answer a = call("GET", "https://play.kavro.test/game?x=1");
  EXPECT_EQ(a.status, 200);
  EXPECT_EQ(a.body, "<p>game</p>");
  EXPECT_TRUE(has_header(a, "Cross-Origin-Opener-Policy: same-origin"));
  EXPECT_EQ(call("GET", "https://panel.kavro.test/game").status, 404);
}

TEST_F(HarnessOrigin, RecordsRequestsButNotControlCalls) {
  // Eleven bytes, with a line break and control characters, to show that the body comes back
  // unchanged. The host has an extra label and a port, and the port is gone from the record.
  const std::string body("line one\n\x01\x02", 11);
  call("POST", "https://a.b.kavro.test:443/api/auth/refresh?x=1&y=2", body,
       {"X-Kavro-Probe: yes", "Content-Type: application/json"});
  harness::reports();  // a control call: not recorded
  const auto seen = harness::requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "POST");
  EXPECT_EQ(seen[0].host, "a.b.kavro.test");
  EXPECT_EQ(seen[0].path, "/api/auth/refresh");
  EXPECT_EQ(seen[0].query, "x=1&y=2");
  EXPECT_EQ(seen[0].headers.at("x-kavro-probe"), "yes");
  EXPECT_EQ(seen[0].headers.at("content-type"), "application/json");
  EXPECT_EQ(seen[0].body, body);
}

TEST_F(HarnessOrigin, ReportsAreParsedAndWaitedFor) {
  // Sent after 300 ms, so that wait_for_report normally has to poll for it.
  auto later = std::async(std::launch::async, [] {
    std::this_thread::sleep_for(300ms);
    call("POST", "https://evil.example/report", R"({"step":2})");
  });
  call("POST", "https://panel.kavro.test/report", R"({"step":1,"ok":true})");
  call("POST", "https://panel.kavro.test/report", "not json");
  // is_object() comes first because value() throws on anything else, and the report that is not
  // JSON is kept as a plain string.
  const auto second = harness::wait_for_report(
      [](const nlohmann::json& r) { return r.is_object() && r.value("step", 0) == 2; }, 5s);
  later.get();
  ASSERT_TRUE(second);
  const auto all = harness::reports();
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0], nlohmann::json({{"step", 1}, {"ok", true}}));
  EXPECT_EQ(all[1], "not json");
  EXPECT_FALSE(
      harness::wait_for_report([](const nlohmann::json& r) { return r == "never"; }, 200ms));
}

TEST(HarnessProcess, ReadsBothStreamsAndTheExitCode) {
  // One line checks both kinds of environment change: KAVRO_PROBE is added, and HOME is removed,
  // so the shell falls back on "nohome".
  harness::ChildProcess child(
      {"/bin/sh", "-c", "echo out; echo \"err $KAVRO_PROBE ${HOME:-nohome}\" >&2; exit 3"},
      {{"KAVRO_PROBE", "set"}, {"HOME", std::nullopt}});
  const auto line = child.wait_for_stderr("err", 5s);
  ASSERT_TRUE(line);
  EXPECT_EQ(*line, "err set nohome");
  EXPECT_EQ(child.wait_exit(5s), 3);
  EXPECT_EQ(child.stdout_text(), "out\n");
}

TEST(HarnessProcess, UnfinishedLastLineIsSeenOnceTheChildEnds) {
  harness::ChildProcess child({"/bin/sh", "-c", "printf 'no newline' >&2"});
  EXPECT_EQ(child.wait_for_stderr("newline", 5s), "no newline");
  EXPECT_FALSE(child.wait_for_stderr("absent", 5s));  // the pipe has closed: no waiting
}

TEST(HarnessProcess, KillEndsTheChildAndWhatItStarted) {
  // The shell ignores SIGTERM and the background sleep inherits that, so only SIGKILL ends them
  // early. The sleep's pid is printed because it is a child of the shell, which the test could not
  // learn from pid().
  auto child = std::make_unique<harness::ChildProcess>(std::vector<std::string>{
      "/bin/sh", "-c",
      "trap '' TERM; sleep 60 & echo \"started $!\" >&2; while :; do sleep 1; done"});
  const auto line = child->wait_for_stderr("started", 5s);
  ASSERT_TRUE(line);
  // "started " is 8 characters long; the pid follows.
  const pid_t grandchild = std::stoi(line->substr(8));
  EXPECT_FALSE(child->wait_exit(100ms));
  const auto start = std::chrono::steady_clock::now();
  child.reset();  // both ignore TERM: KILL follows
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  EXPECT_FALSE(running(grandchild));
}

TEST(HarnessProcess, ATestProcessThatDiesTakesItsProgramAlong) {
  // A test process that crashes or is ended by CTest's time-out runs no destructor; what it
  // started must not go on talking to the origin during the next tests.
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const pid_t test_process = fork();
  ASSERT_GE(test_process, 0);
  if (test_process == 0) {
    harness::ChildProcess* left = new harness::ChildProcess({"/bin/sleep", "600"});
    const pid_t program = left->pid();
    [[maybe_unused]] const ssize_t n = write(fds[1], &program, sizeof program);
    _exit(1);  // no destructor runs
  }
  // With this copy open, the read below would wait forever if the forked process ended before
  // writing; closed, it gets end of file and the test fails.
  close(fds[1]);
  pid_t program = -1;
  ASSERT_EQ(read(fds[0], &program, sizeof program), static_cast<ssize_t>(sizeof program));
  close(fds[0]);
  waitpid(test_process, nullptr, 0);
  // The program is not a child of this process and cannot be waited for, and the kernel ends it
  // shortly after its parent, so its state is polled.
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (running(program) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_FALSE(running(program));
  // Cleans up after a failed expectation, so that the ten-minute sleep does not outlive the test.
  if (running(program)) kill(program, SIGKILL);
}

TEST(HarnessProcess, MissingProgramThrows) {
  // The failure happens in the forked child, whose errno comes back through a pipe, so it can be
  // thrown from the constructor rather than show up later as exit code 127.
  EXPECT_THROW(harness::ChildProcess({"/nonexistent/program"}), std::runtime_error);
}

}  // namespace
