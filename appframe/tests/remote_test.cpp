// The access check and caller identity against real HTTPS pages of the test hosts.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <thread>

#include "app_runner.h"
#include "harness/origin.h"

using appframe_test::run_app;
using nlohmann::json;

namespace {

// The two answers show how far a call got: kRefused means the access rules stopped it, kNotFound
// means it passed them and found no handler. A granted call can thus be proved without a handler
// having to run.
const std::string kRefused = "command decline is not allowed by the access rules";
const std::string kNotFound = "command decline not found";

// Calls a granted-but-unhandled command and reports the answer with the window label that
// the page was opened for.
const std::string kProbePage = R"(<!doctype html><meta charset="utf-8"><script>
(async () => {
  const A = window.__APPFRAME__;
  let r;
  try { r = {ok: await A.invoke('decline', {})}; } catch (e) { r = {err: String(e)}; }
  await A.invoke('report', {label: new URLSearchParams(location.search).get('label'),
                            href: location.href, r});
})();
</script>)";

// A plain-HTTP server for one page, on port 80 of the sandbox's loopback.
class PlainHttp {
 public:
  // The page is stored as m.html, the same path the HTTPS hosts use, so one window path fits every
  // origin. It is written before the fork, so the file exists by the time the child starts serving
  // the directory.
  explicit PlainHttp(const std::string& page) {
    dir_ = appframe_test::fresh_dir();
    std::ofstream(dir_ + "/m.html") << page;
    pid_ = fork();
    if (pid_ == 0) {
      execlp("python3", "python3", "-m", "http.server", "80", "--bind", "127.0.0.1", "--directory",
             dir_.c_str(), static_cast<char*>(nullptr));
      // Reached only when execlp fails. _exit ends the child at once, without flushing stdio
      // buffers copied from the parent or running its exit handlers, and the child never returns
      // into the test run.
      _exit(127);
    }
    // The server gives no signal when it is ready, so this pause leaves it time to start listening
    // before the first window asks for the page.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
  }
  ~PlainHttp() {
    kill(pid_, SIGTERM);
    // Waiting reaps the child and keeps the destructor from returning until the server process,
    // and with it its hold on port 80, is gone.
    waitpid(pid_, nullptr, 0);
  }

 private:
  std::string dir_;
  pid_t pid_ = -1;
};

// One origin to open the windows from. `granted` speaks of the origin alone; the window's label
// must be granted too before a call passes.
struct OriginRow {
  const char* name;
  std::string base;  // "" for the layer's local page
  bool granted;
};

// Crosses seven origins with six labels, one app run per origin and one window per label. Three
// granted origins times three granted labels give 9 pairs that expect kNotFound; the other 33
// expect kRefused.
TEST(AccessMatrix, WindowLabelsByPageOrigins) {
  harness::reset_origin();
  for (const char* host :
       {"panel.kavro.test", "a.b.kavro.test", "kavro.test", "evil.example", "evilkavro.test"}) {
    harness::put_page(host, "/m.html", kProbePage);
  }
  // Serves only the "plain http" row, which names the granted host and differs from its row in the
  // scheme alone. The object lives until the test ends, so the server stays up through all the
  // runs.
  PlainHttp http(kProbePage);
  const OriginRow origins[] = {
      {"local page", "", true},
      {"granted host", "https://panel.kavro.test", true},
      {"deeper subdomain", "https://a.b.kavro.test", true},
      {"bare maker domain", "https://kavro.test", false},
      {"plain http of the granted host", "http://panel.kavro.test", false},
      {"foreign host", "https://evil.example", false},
      {"look-alike host", "https://evilkavro.test", false},
  };
  // The refused labels are near misses: "Main" shows that case counts and "mainx" that a granted
  // name followed by more text does not match. "win-" shows that the prefix is enough with nothing
  // after it.
  const std::pair<const char*, bool> labels[] = {{"main", true},   {"win-7", true},
                                                 {"win-", true},   {"Main", false},
                                                 {"mainx", false}, {"other", false}};
  for (const auto& origin : origins) {
    json windows = json::array();
    for (auto [label, granted] : labels) {
      std::string path = std::string("m.html?label=") + label;
      if (origin.base.empty()) {
        // The local page is named by a path, which matches the "/m.html" asset of the plan below,
        // while the other origins need a full address.
        windows.push_back({{"label", label}, {"page", path}});
      } else {
        windows.push_back({{"label", label}, {"url", origin.base + "/" + path + "#frag"}});
      }
    }
    // One report is expected per window, the refused ones included: `report` has to get through
    // from every origin and label, or the outcome of a refusal could not be seen.
    json plan = {
        {"assets", {{"/m.html", kProbePage}}}, {"windows", windows}, {"reports", windows.size()}};
    auto run = run_app(plan, std::chrono::seconds(30));
    EXPECT_EQ(run.exit_code, 0) << origin.name << "\n" << run.output;
    for (auto [label, label_granted] : labels) {
      // The windows load side by side and may report in any order, so a report is found by the
      // label the page read from its own query, not by its position.
      auto report = std::find_if(run.reports.begin(), run.reports.end(),
                                 [&](const json& r) { return r["label"] == label; });
      ASSERT_NE(report, run.reports.end()) << origin.name << " / " << label << "\n" << run.output;
      std::string expected = origin.granted && label_granted ? kNotFound : kRefused;
      // The whole object is compared, so an `ok` answer fails the check as surely as the wrong
      // error text.
      EXPECT_EQ((*report)["r"], json({{"err", expected}})) << origin.name << " / " << label;
    }
  }
}

// What a sub-frame can reach; it tells its parent.
const std::string kFramePage = R"(<!doctype html><script>
  const r = {handler: typeof (window.webkit && window.webkit.messageHandlers &&
                              window.webkit.messageHandlers.appframe_bridge),
             api: typeof window.__APPFRAME__};
  try {
    window.webkit.messageHandlers.appframe_bridge.postMessage(
        {c: 'decline', a: {}, u: 'https://panel.kavro.test/top.html'});
    r.post = 'sent';
  } catch (e) { r.post = 'threw'; }
  parent.postMessage({frame: location.host, r}, '*');
</script>)";

// Loads the same probing frame from a foreign host and from the granted one. A frame must find
// neither the message handler nor the API, even when it shares the origin of a top page that has
// both.
TEST(CallerIdentity, HttpsSubFramesNeverReachTheHandler) {
  harness::reset_origin();
  harness::put_page("evil.example", "/frame.html", kFramePage);
  harness::put_page("panel.kavro.test", "/frame.html", kFramePage);
  // The top page collects one answer per frame, keyed by host, and reports only once both are in.
  // The extra 300 ms let a message posted by a frame arrive and show up in the recorded calls
  // before the run ends.
  harness::put_page("panel.kavro.test", "/top.html", R"(<!doctype html><body><script>
    const got = {};
    addEventListener('message', async (e) => {
      got[e.data.frame] = e.data.r;
      if (Object.keys(got).length < 2) return;
      await new Promise((r) => setTimeout(r, 300));
      await window.__APPFRAME__.invoke('report', got);
    });
    for (const src of ['https://evil.example/frame.html', 'https://panel.kavro.test/frame.html']) {
      const f = document.createElement('iframe');
      f.src = src;
      document.body.append(f);
    }
  </script>)");
  json plan = {{"windows", {{{"label", "main"}, {"url", "https://panel.kavro.test/top.html"}}}}};
  auto run = run_app(plan);
  ASSERT_EQ(run.reports.size(), 1u) << run.output;
  for (const char* frame : {"evil.example", "panel.kavro.test"}) {
    json r = run.reports[0][frame];
    EXPECT_EQ(r["handler"], "undefined") << frame;
    // With no handler there, reaching through it to postMessage raises a TypeError, which the
    // frame's catch turns into "threw".
    EXPECT_EQ(r["post"], "threw") << frame;
    EXPECT_EQ(r["api"], "undefined") << frame;
  }
  // Covers the native side of the same rule: a `decline` that got through from a frame would
  // appear here beside the top page's own report.
  for (const auto& call : run.calls) EXPECT_EQ(call, "report main");
}

TEST(CallerIdentity, AForeignPageClaimingAGrantedOriginIsJudgedByItsOwn) {
  harness::reset_origin();
  // The reply listener is registered before the forged event goes out, so even an immediate answer
  // is caught. The id 777 is the page's own choice and serves to pick out the reply to that event.
  harness::put_page("evil.example", "/claim.html", R"(<!doctype html><script>
  (async () => {
    const A = window.__APPFRAME__;
    const answer = (id) => new Promise((resolve) => document.addEventListener('appframe:reply',
        (e) => { if (e.detail && e.detail.id === id) resolve(e.detail); }));
    const forgedReply = answer(777);
    document.dispatchEvent(new CustomEvent('appframe:call', {cancelable: true, detail:
        {id: 777, cmd: 'decline', args: {}, u: 'https://panel.kavro.test/app',
         origin: 'https://panel.kavro.test'}}));
    const r = {forged: await forgedReply};
    try { await A.invoke('decline', {u: 'https://panel.kavro.test/', origin: 'https://panel.kavro.test'}); }
    catch (e) { r.claimed = String(e); }
    history.replaceState(null, '', '/panel.kavro.test/app');
    try { await A.invoke('decline', {}); } catch (e) { r.after_replace = String(e); }
    await A.invoke('report', r);
  })();
  </script>)");
  json plan = {{"windows", {{{"label", "main"}, {"url", "https://evil.example/claim.html"}}}}};
  auto run = run_app(plan);
  ASSERT_EQ(run.reports.size(), 1u) << run.output;
  json r = run.reports[0];
  // The forged call bypasses invoke, so its refusal is read from the raw reply's `error` field;
  // the other two are texts of rejected promises.
  EXPECT_EQ(r["forged"]["error"], kRefused);
  EXPECT_EQ(r["claimed"], kRefused);
  EXPECT_EQ(r["after_replace"], kRefused);
  // The refused `decline` calls must leave no entry here; only the final report may.
  for (const auto& call : run.calls) EXPECT_EQ(call, "report main");
}

// https://panel.kavro.test/slow.html answers only after `delay_ms`.
void script_slow_page(int delay_ms) {
  harness::ScriptedAnswer slow;
  slow.body = "<!doctype html><p>late";
  slow.content_type = "text/html";
  slow.delay_ms = delay_ms;
  slow.host = "panel.kavro.test";
  harness::script_answer("GET", "/slow.html", slow);
}

// A page that has started leaving for another host is still the page on screen: the
// window's address must not be the pending load's target, whether the page or the native
// side started the load.
TEST(CallerIdentity, APendingNavigationDoesNotLendItsTargetsAddress) {
  harness::reset_origin();
  // The page sleeps twice for 800 ms, about 1.6 s in all, so 5 s keep each load unanswered while
  // the address is read.
  script_slow_page(5000);
  // Reads the address four times: after loading, after a history change, during a load started by
  // the page, and during one started through `navigate_self`. The history change makes the
  // expected address differ from the one the window was opened with.
  harness::put_page("a.b.kavro.test", "/start.html", appframe_test::test_page(R"(
    const r = {loaded: await call('window_url', {})};
    history.pushState(null, '', '/moved.html');
    r.moved = await call('window_url', {});
    location.href = 'https://panel.kavro.test/slow.html';
    await sleep(800);
    r.pending = await call('window_url', {});
    await call('navigate_self', {url: 'https://panel.kavro.test/slow.html'});
    await sleep(800);
    r.pending_native = await call('window_url', {});
    await report(r);
  )"));
  json plan = {{"windows", {{{"label", "main"}, {"url", "https://a.b.kavro.test/start.html"}}}}};
  auto run = run_app(plan);
  ASSERT_EQ(run.reports.size(), 1u) << run.output;
  const auto requests = harness::requests();  // both loads really were under way
  // One request comes from location.href and one from `navigate_self`. Without this check the
  // address comparisons would also hold if no load had ever started.
  ASSERT_EQ(std::count_if(requests.begin(), requests.end(),
                          [](const auto& q) { return q.path == "/slow.html"; }),
            2);
  json r = run.reports[0];
  EXPECT_EQ(r["loaded"], json({{"ok", "https://a.b.kavro.test/start.html"}}));
  EXPECT_EQ(r["moved"], json({{"ok", "https://a.b.kavro.test/moved.html"}}));
  EXPECT_EQ(r["pending"], json({{"ok", "https://a.b.kavro.test/moved.html"}}));
  EXPECT_EQ(r["pending_native"], json({{"ok", "https://a.b.kavro.test/moved.html"}}));
}

// A redirect turns the web view's own address to its target while the page that left is still
// on screen; the window's address stays the page's own (after its history change) for every
// round the page reports until the slow target arrives.
TEST(CallerIdentity, ARedirectDoesNotLendItsTargetsAddress) {
  harness::reset_origin();
  harness::ScriptedAnswer redirect;
  redirect.status = 302;
  redirect.content_type = "text/html";
  redirect.headers = {{"Location", "https://panel.kavro.test/slow.html"}};
  redirect.host = "a.b.kavro.test";
  harness::script_answer("GET", "/to-panel", redirect);
  // Twenty rounds with 100 ms of sleep each take at least 2 s, so the target has to stay silent
  // far longer for the page to survive all of them.
  script_slow_page(20000);
  // The address with "#here" differs from the opening address, from the redirecting path and from
  // the redirect's target, so a mismatch shows which of them was taken.
  harness::put_page("a.b.kavro.test", "/start.html", appframe_test::test_page(R"(
    history.pushState(null, '', '/moved.html#here');
    location.href = '/to-panel';
    for (let round = 0; round < 20; round++) {
      await report({round, url: await call('window_url', {})});
      await sleep(100);
    }
  )"));
  json plan = {{"windows", {{{"label", "main"}, {"url", "https://a.b.kavro.test/start.html"}}}},
               {"reports", 20}};
  auto run = run_app(plan);
  ASSERT_EQ(run.reports.size(), 20u) << run.output;
  const auto requests = harness::requests();
  // Proves that the redirect was followed to its target; otherwise the rounds would have watched a
  // page that was going nowhere.
  ASSERT_TRUE(std::any_of(requests.begin(), requests.end(),
                          [](const auto& q) { return q.path == "/slow.html"; }));
  for (const auto& r : run.reports) {
    EXPECT_EQ(r["url"], json({{"ok", "https://a.b.kavro.test/moved.html#here"}})) << r.dump();
  }
}

// Listeners belong to the document that registered them: once the window has moved on to a
// page the access rules do not grant (here one of the same site), that page hears nothing,
// even while events keep coming through the navigation.
TEST(CallerIdentity, EventsForALeftPageDoNotReachTheNextOne) {
  harness::reset_origin();
  // The stream is asked to run for 3000 ms and the page leaves after about 300 ms, so events are
  // still being sent while the next page loads.
  harness::put_page("panel.kavro.test", "/listen.html", appframe_test::test_page(R"(
    let heard = 0;
    await A.event.listen('tick', () => { heard++; });
    await call('emit_stream', {event: 'tick', ms: 3000});
    await sleep(300);
    await report({page: 'granted', heard: heard > 0});
    location.href = 'https://kavro.test/next.html';
  )"));
  // Listens on the document in the capture phase, so it sees raw events without registering
  // through the API. Its 3500 ms timer outlasts what remains of the stream.
  harness::put_page("kavro.test", "/next.html", R"(<!doctype html><script>
    let leaked = 0;
    document.addEventListener('appframe:event', () => { leaked++; }, true);
    setTimeout(() => window.__APPFRAME__.invoke('report', {page: 'next', leaked}), 3500);
  </script>)");
  json plan = {{"windows", {{{"label", "main"}, {"url", "https://panel.kavro.test/listen.html"}}}},
               {"reports", 2}};
  auto run = run_app(plan, std::chrono::seconds(30));
  ASSERT_EQ(run.reports.size(), 2u) << run.output;
  // Shows that events really flowed before the move; without it, a count of zero on the next page
  // would prove nothing.
  EXPECT_EQ(run.reports[0], json({{"page", "granted"}, {"heard", true}}));
  EXPECT_EQ(run.reports[1], json({{"page", "next"}, {"leaked", 0}}));
}

// A page that comes back from the back/forward cache still holds its listeners: each event
// reaches it once, while the page it came back from (whose own listener took the window's
// over) never hears an event it did not ask for. The events are sent by the pages themselves
// and each batch ends with one its listener waits for, so no count depends on time.
TEST(CallerIdentity, APageBackFromTheCacheHearsItsEventsOnce) {
  harness::reset_origin();
  // A batch returns the difference in `ticks`, so earlier batches do not count. The pageshow
  // handler acts only when `persisted` is set, that is on a return from the cache; a fresh load
  // would run the script again and report "first" instead.
  harness::put_page("panel.kavro.test", "/listen.html", appframe_test::test_page(R"(
    let ticks = 0;
    let ended = null;
    await A.event.listen('tick', () => { ticks++; });
    await A.event.listen('end', () => { if (ended) ended(); });
    // Sends `n` ticks and the end; gives the ticks heard meanwhile (null: the end never came).
    const batch = async (n) => {
      const before = ticks;
      const end = new Promise((resolve) => { ended = () => resolve(true); });
      for (let i = 0; i < n; i++) await A.event.emit('tick', i);
      await A.event.emit('end', null);
      const came = await Promise.race([end, sleep(5000).then(() => false)]);
      return came ? ticks - before : null;
    };
    addEventListener('pageshow', async (e) => {
      if (!e.persisted) return;
      await report({page: 'back', ticks: await batch(3)});
    });
    await report({page: 'first', ticks: await batch(2)});
    location.href = '/away.html';
  )"));
  // Emits three ticks without asking for them, then an event it does listen for. Hearing
  // "away-end" proves that delivery works here, so `leaked` being 0 means the ticks were withheld
  // rather than late.
  harness::put_page("panel.kavro.test", "/away.html", appframe_test::test_page(R"(
    let leaked = 0;
    document.addEventListener('appframe:event', (e) => { if (e.detail.event === 'tick') leaked++; },
                              true);
    let endAway;
    const ended = new Promise((resolve) => { endAway = resolve; });
    await A.event.listen('away-end', () => endAway(true));
    for (let i = 0; i < 3; i++) await A.event.emit('tick', i);
    await A.event.emit('away-end', null);
    const came = await Promise.race([ended, sleep(5000).then(() => false)]);
    await report({page: 'away', leaked, came});
    history.back();
  )"));
  json plan = {{"windows", {{{"label", "main"}, {"url", "https://panel.kavro.test/listen.html"}}}},
               {"reports", 3}};
  auto run = run_app(plan, std::chrono::seconds(30));
  ASSERT_EQ(run.reports.size(), 3u) << run.output;
  EXPECT_EQ(run.reports[0], json({{"page", "first"}, {"ticks", 2}}));
  EXPECT_EQ(run.reports[1], json({{"page", "away"}, {"leaked", 0}, {"came", true}}));
  // Three ticks are sent after the return, so 3 means one delivery each; a listener served twice
  // would give 6.
  EXPECT_EQ(run.reports[2], json({{"page", "back"}, {"ticks", 3}})) << "restored from the cache";
}

TEST(WebViewData, CookiesAreSharedByWindowsAndPersist) {
  harness::reset_origin();
  // Max-Age makes this a persistent cookie. A session cookie could be shared between the windows
  // but would not be expected to outlive the run.
  harness::put_page("panel.kavro.test", "/set.html", R"(<!doctype html><script>
    document.cookie = 'shared=yes; Max-Age=3600; Secure; SameSite=Lax';
    window.__APPFRAME__.invoke('report', {set: document.cookie});
  </script>)");
  // The delay gives the other window time to set the cookie before this one reads it.
  harness::put_page("panel.kavro.test", "/get.html", R"(<!doctype html><script>
    setTimeout(() => window.__APPFRAME__.invoke('report', {seen: document.cookie}), 1000);
  </script>)");
  // Both runs are given this same directory, which is what carries the cookie from the first to
  // the second.
  std::string dir = appframe_test::fresh_dir();
  json plan = {{"windows",
                {{{"label", "main"}, {"url", "https://panel.kavro.test/set.html"}},
                 {{"label", "win-2"}, {"url", "https://panel.kavro.test/get.html"}}}},
               {"reports", 2}};
  auto first = run_app(plan, std::chrono::seconds(20), dir);
  // The two windows report in no fixed order, so the expected report is searched for.
  EXPECT_NE(std::find(first.reports.begin(), first.reports.end(), json({{"seen", "shared=yes"}})),
            first.reports.end())
      << first.output;

  // This run opens only the reading page, so the cookie can come from nowhere but the data kept by
  // the first run.
  json again = {{"windows", {{{"label", "main"}, {"url", "https://panel.kavro.test/get.html"}}}}};
  auto second = run_app(again, std::chrono::seconds(20), dir);
  ASSERT_EQ(second.reports.size(), 1u) << second.output;
  EXPECT_EQ(second.reports[0], json({{"seen", "shared=yes"}})) << "kept across runs";
}

TEST(WebViewData, ClearingRemovesCookiesAndNavigationLoadsTheNewPage) {
  harness::reset_origin();
  harness::put_page("panel.kavro.test", "/set.html", R"(<!doctype html><script>
    document.cookie = 'gone=soon; Max-Age=3600; Secure';
    window.__APPFRAME__.invoke('report', {set: document.cookie});
  </script>)");
  harness::put_page("panel.kavro.test", "/after.html", R"(<!doctype html><script>
    window.__APPFRAME__.invoke('report', {after: document.cookie, href: location.href});
  </script>)");
  json plan = {{"windows", {{{"label", "main"}, {"url", "https://panel.kavro.test/set.html"}}}},
               {"scenario", "data"},
               {"navigate_to", "https://panel.kavro.test/after.html"},
               {"reports", 2}};
  auto run = run_app(plan);
  EXPECT_EQ(run.exit_code, 0) << run.output;
  ASSERT_EQ(run.natives.size(), 1u) << run.output;
  json n = run.natives[0];
  EXPECT_EQ(n["url_before"], "https://panel.kavro.test/set.html");
  EXPECT_EQ(n["clear"], "ok");
  // A malformed address is answered with an error naming the window and the rejected text, and the
  // window can still be navigated afterwards.
  EXPECT_EQ(n["bad_navigate"], json({{"error", "window main: invalid address not an address"}}));
  EXPECT_EQ(n["navigate"], "ok");
  ASSERT_EQ(run.reports.size(), 2u) << run.output;
  EXPECT_EQ(run.reports[0], json({{"set", "gone=soon"}}));
  // The cookie was set for an hour on this same host, so an empty value here comes from the
  // clearing and not from expiry.
  EXPECT_EQ(run.reports[1], json({{"after", ""}, {"href", "https://panel.kavro.test/after.html"}}));
}

TEST(Tls, ACertificateErrorFailsTheLoad) {
  // The test certificate names 127.0.0.1 but not 127.0.0.2, where the origin listens too.
  harness::reset_origin();
  harness::put_page("panel.kavro.test", "/wait.html", R"(<!doctype html><script>
    setTimeout(() => window.__APPFRAME__.invoke('report', {waited: true}), 2000);
  </script>)");
  // The first window reports after 2 s, which keeps the app running long enough for the second one
  // to attempt its load.
  json plan = {{"windows",
                {{{"label", "main"}, {"url", "https://panel.kavro.test/wait.html"}},
                 {{"label", "win-tls"}, {"url", "https://127.0.0.2/tls-probe"}}}}};
  auto run = run_app(plan);
  EXPECT_EQ(run.exit_code, 0) << run.output;
  // A certificate that does not match stops the connection before any HTTP request is sent, so the
  // path must not appear among the requests the origin received.
  for (const auto& r : harness::requests()) EXPECT_NE(r.path, "/tls-probe");
}

}  // namespace
