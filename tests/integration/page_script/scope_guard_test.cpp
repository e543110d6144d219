// The page script's launcher scope guard in the real test-build shell. A driver script on
// every page walks the main window through a table of pages and reports, back on the start
// page, whether the guard sent the window back or left it where it was.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "harness/origin.h"
#include "page_env.h"

namespace page_test {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// Walks the cases one after another. The start page is served with "no-referrer", so a case
// page has a referrer only when it was reached through its `via` page. Every driver
// navigation replaces the current entry, so the window's history length stays constant unless
// the guard pushes an entry. A case page that is still there well after its load left the
// guard alone and returns with the query key "kvtstayed".
constexpr std::string_view kDriver = R"JS(
const CASES = @CASES@;
const S = sessionStorage;
const START = window.__KV_PANEL_URL;
const STAY_MS = 1500;
const start = new URL(START);
const caseIndex = S.getItem('kvt.pending');
const current = caseIndex === null ? null : CASES[Number(caseIndex)];
const phase = S.getItem('kvt.phase');
const returnStayed = () => location.replace(
    START + (start.search ? '&' : '?') + 'kvtstayed=' + encodeURIComponent(location.href));
const fill = () => {
  // leaves session storage so full that not even a short record fits
  for (let size = 1 << 20, k = 0; size >= 1;) {
    try { S.setItem('kvt.fill' + k++, 'x'.repeat(size)); } catch (e) { size >>= 1; }
  }
};

if (location.origin === start.origin && location.pathname === start.pathname) {
  for (const key of Object.keys(S)) if (key.startsWith('kvt.fill')) S.removeItem(key);
  if (S.getItem('kvt.history') === null) S.setItem('kvt.history', String(history.length));
  let sent = Promise.resolve();
  if (current) {
    sent = report({test: 'scope', id: current.id, href: location.href,
            stayed: new URL(location.href).searchParams.get('kvtstayed'),
            record: S.getItem('kavro.scope.bounce'),
            history: history.length - Number(S.getItem('kvt.history'))});
    S.removeItem('kvt.pending');
  }
  const next = Number(S.getItem('kvt.next') || 0);
  if (next >= CASES.length) {
    report({test: 'scope', done: true});
  } else {
    const c = CASES[next];
    S.setItem('kvt.next', String(next + 1));
    S.setItem('kvt.pending', String(next));
    S.setItem('kvt.phase', c.via ? 'via' : 'case');
    S.removeItem('kavro.scope.bounce');
    if (c.record !== undefined) S.setItem('kavro.scope.bounce', c.record);
    S.setItem('kvt.before', String(S.getItem('kavro.scope.bounce')));
    if (c.fill) fill();
    sent.then(() => location.replace(c.via || c.url));
  }
} else if (new URL(location.href).searchParams.has('kvtcase')) {
  // a page of another origin: this origin's storage knows nothing of the run
  addEventListener('load', () => setTimeout(returnStayed, STAY_MS));
} else if (current && phase === 'via' && location.href === current.via) {
  S.setItem('kvt.phase', 'case');
  setTimeout(() => location.replace(current.url), 50);
} else if (current && phase === 'case' && location.href === current.url) {
  // a changed record means the guard is sending the window back
  if (String(S.getItem('kavro.scope.bounce')) === S.getItem('kvt.before')) {
    addEventListener('load', () => setTimeout(returnStayed, STAY_MS));
  }
}
)JS";

struct ScopeCase {
  std::string id;
  std::string url;                    // the page the window goes to, as the URL parser writes it
  std::string via;                    // the page it goes through first ("" for none)
  std::optional<std::string> record;  // the bounce record in session storage before
  bool fill = false;                  // session storage full before
  std::string back;                   // where the guard sends the window; "" when it stays
};

json case_table(const std::vector<ScopeCase>& cases) {
  json table = json::array();
  for (const auto& c : cases) {
    json j = {{"id", c.id}, {"url", c.url}};
    if (!c.via.empty()) j["via"] = c.via;
    if (c.record) j["record"] = *c.record;
    if (c.fill) j["fill"] = true;
    table.push_back(j);
  }
  return table;
}

std::string path_of(const std::string& url) {
  const auto scheme_end = url.find("://");
  const auto path_start = url.find('/', scheme_end + 3);
  if (path_start == std::string::npos) return "/";
  return url.substr(path_start, url.find_first_of("?#", path_start) - path_start);
}

std::string host_of(const std::string& url) {
  const auto start = url.find("://") + 3;
  return url.substr(start, url.find_first_of(":/", start) - start);
}

class PageScopeGuard : public testing::Test {
 protected:
  void SetUp() override { harness::reset_origin(); }

  // Serves the driver on the start page and on every page the cases visit, starts the shell
  // on `start_arg` (none: the panel address) and checks every case's outcome.
  void run_cases(const std::vector<ScopeCase>& cases, const std::string& start_arg = "") {
    std::string driver(kDriver);
    driver.replace(driver.find("@CASES@"), 7, case_table(cases).dump());
    const std::string start = start_arg.empty() ? std::string(kPanelUrl) : start_arg;
    serve(host_of(start), path_of(start), driver, {{"Referrer-Policy", "no-referrer"}});
    for (const auto& c : cases) {
      for (const auto& url : {c.url, c.via}) {
        if (!url.empty() && path_of(url) != path_of(start))
          serve(host_of(url), path_of(url), driver);
      }
    }
    SpeechPath path;
    auto shell = start_shell(
        start_arg.empty() ? std::vector<std::string>{} : std::vector<std::string>{start_arg},
        path.path_env());
    const auto timeout = std::chrono::seconds(15 + 4 * cases.size());
    ASSERT_TRUE(wait_report(
        "scope", [](const json& j) { return j.value("done", false); }, timeout))
        << "the run did not finish; reports so far: " << json(reports_of("scope")).dump() << "\n"
        << shell->stderr_text();

    const auto reports = reports_of("scope");
    for (const auto& c : cases) {
      SCOPED_TRACE(c.id);
      auto r = std::find_if(reports.begin(), reports.end(),
                            [&](const json& j) { return j.value("id", "") == c.id; });
      ASSERT_NE(r, reports.end());
      if (c.back.empty()) {
        EXPECT_EQ(r->at("stayed"), c.url) << "the guard sent the window to " << r->at("href");
      } else {
        EXPECT_TRUE(r->at("stayed").is_null()) << "the guard left the window on " << c.url;
        EXPECT_EQ(r->at("href"), c.back);
      }
      EXPECT_EQ(r->at("history"), 0) << "the guard must replace the page, not add one";
    }
  }
};

const std::string kOrigin(kPanelOrigin);
const std::string kStart(kPanelUrl);

TEST_F(PageScopeGuard, SendsLauncherPagesAndPagesReachedFromThemBackToThePanel) {
  run_cases({
      {"root", kOrigin + "/", "", {}, false, kStart},
      {"index.html", kOrigin + "/index.html", "", {}, false, kStart},
      {"index.htm", kOrigin + "/index.htm", "", {}, false, kStart},
      {"home", kOrigin + "/home", "", {}, false, kStart},
      {"index.php", kOrigin + "/index.php", "", {}, false, ""},
      {"own panel below", kOrigin + "/app/internet/sub", kOrigin + "/?next=1", {}, false, ""},
      {"panel prefix only", kOrigin + "/app/internetx", "", {}, false, ""},
      {"panel prefix from launcher",
       kOrigin + "/app/internetx",
       kOrigin + "/?next=1",
       {},
       false,
       kStart},
      {"auth and next", kOrigin + "/?auth=1&next=2", "", {}, false, ""},
      {"ticket without value", kOrigin + "/?ticket", "", {}, false, ""},
      {"kavro_sso on home", kOrigin + "/home?kavro_sso=abc", "", {}, false, ""},
      {"other panel, no referrer", kOrigin + "/app/games", "", {}, false, ""},
      {"other panel from other panel",
       kOrigin + "/app/games",
       kOrigin + "/app/other",
       {},
       false,
       ""},
      {"other panel from root", kOrigin + "/app/games", kOrigin + "/?login=1", {}, false, kStart},
      {"other panel from home",
       kOrigin + "/app/games",
       kOrigin + "/home?signin",
       {},
       false,
       kStart},
      {"other host", "https://play.kavro.test/?kvtcase", "", {}, false, ""},
      {"other host home", "https://www.kavro.test/home?kvtcase", "", {}, false, ""},
  });
  // a bounce leaves its record: one bounce, now
  for (const auto& r : reports_of("scope")) {
    if (r.value("id", "") != "root") continue;
    const auto record = json::parse(r.at("record").get<std::string>());
    EXPECT_EQ(record.at("n"), 1);
    EXPECT_TRUE(record.at("t").is_number());
  }
}

TEST_F(PageScopeGuard, CountsInTheAddressWhenSessionStorageCannotBeUsed) {
  const std::string not_json = "{n:1";
  run_cases({
      {"not json", kOrigin + "/", "", not_json, false, kStart + "&kvb=1"},
      {"not json, kvb 1", kOrigin + "/?kvb=1", "", not_json, false, kStart + "&kvb=2"},
      {"not json, kvb 2", kOrigin + "/?kvb=2", "", not_json, false, ""},
      {"full", kOrigin + "/", "", {}, true, kStart + "&kvb=1"},
      {"full, kvb 1", kOrigin + "/home?kvb=1", "", {}, true, kStart + "&kvb=2"},
      {"full, kvb 2", kOrigin + "/?kvb=2", "", {}, true, ""},
  });
  for (const auto& r : reports_of("scope")) {
    if (r.value("id", "").starts_with("not json")) {
      EXPECT_EQ(r.at("record"), not_json) << "the record is not used at all";
    }
  }
}

TEST_F(PageScopeGuard, NeverGuardsTheBrowserPanelOrAStartAddressWithoutAPanel) {
  struct Start {
    std::string address;
    std::vector<ScopeCase> cases;
  };
  const std::vector<Start> starts = {
      {kOrigin + "/app/browser",
       {{"root", kOrigin + "/", "", {}, false, ""},
        {"from root", kOrigin + "/app/games", kOrigin + "/?next=1", {}, false, ""}}},
      {kOrigin + "/app/", {{"root", kOrigin + "/", "", {}, false, ""}}},
      {kOrigin + "/", {{"home", kOrigin + "/home", "", {}, false, ""}}},
  };
  for (const auto& s : starts) {
    SCOPED_TRACE(s.address);
    harness::reset_origin();
    run_cases(s.cases, s.address);
  }
}

TEST_F(PageScopeGuard, StopsAfterThreeQuickBounces) {
  // a start address that lands on the launcher entry every time
  const std::string start = kOrigin + "/app/internet/loop";
  harness::ScriptedAnswer redirect;
  redirect.status = 302;
  redirect.content_type = "text/plain";
  redirect.headers = {{"Location", "/"}};
  harness::script_answer("GET", "/app/internet/loop", redirect);
  serve("panel.kavro.test", "/", R"JS(
addEventListener('load', () => setTimeout(() => report({test: 'loop', href: location.href,
    record: sessionStorage.getItem('kavro.scope.bounce')}), 500));
)JS");
  SpeechPath path;
  auto shell = start_shell({start}, path.path_env());

  auto settled = wait_report("loop", [](const json& j) {
    if (!j.at("record").is_string()) return false;
    return json::parse(j.at("record").get<std::string>()).value("n", 0) == 3;
  });
  ASSERT_TRUE(settled) << json(reports_of("loop")).dump() << "\n" << shell->stderr_text();
  EXPECT_EQ(settled->at("href"), kOrigin + "/");
  std::this_thread::sleep_for(2s);  // room for a bounce too many

  int loop_requests = 0;
  int root_requests = 0;
  for (const auto& req : harness::requests()) {
    if (req.host != "panel.kavro.test" || req.method != "GET") continue;
    loop_requests += req.path == "/app/internet/loop";
    root_requests += req.path == "/";
  }
  EXPECT_EQ(loop_requests, 4) << "the first load and three bounces";
  EXPECT_EQ(root_requests, 4);
}

}  // namespace
}  // namespace page_test
