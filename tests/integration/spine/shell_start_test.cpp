/*
 * Starts the shell with chosen environments and arguments and checks what can be seen from
 * outside. A page on the harness origin reports the globals it was given, the X server tells the
 * window's title and state, /proc shows the environment of child processes, and stderr and the
 * exit code cover the rest. Tests that show a page wait for its report first, which proves that
 * the web view is running before anything else is examined. Where a test starts several shells, it
 * resets the origin between them and puts the pages back.
 */
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>

#include "spine_shell.h"
#include "x11_windows.h"

namespace spine_test {
namespace {

// JSON leaves out undefined properties, so a case that expects "" for the boot language needs the
// global to be set to a real empty string.
const std::string kGlobalsPage = test_page(R"(
  await report({globals: {panel: window.__KV_PANEL_URL, boot: window.__KV_BOOT_LANG},
                ready: await call('kavro_app_ready')});
)");

class ShellStart : public testing::Test {
 protected:
  void SetUp() override {
    harness::reset_origin();
    harness::put_page(kPanelHost, kPanelPath, kGlobalsPage);
    // The same page answers on both paths, so the reported address tells which one the shell
    // opened.
    harness::put_page(kPanelHost, kPanelPath + "/start", kGlobalsPage);
  }
};

TEST_F(ShellStart, MainWindowIsMaximisedTitledByLocaleAndSeesItsGlobals) {
  const std::string persian =
      "\u062a\u0627\u0631\u0646\u0645\u0627 \u0648 \u067e\u06cc\u0648\u0646\u062f";
  // Title and boot language are expected separately because they follow different variables. With
  // LANG=en_US.UTF-8 and LANGUAGE=fa:en the title is Persian but the boot language is "en"; with
  // LC_ALL=C and LANG=fa_IR.UTF-8 it is the other way round.
  const struct {
    const char* what;
    Env env;
    std::string title;
    std::string boot;
  } cases[] = {
      {"Persian LANG", {{"LANG", "fa_IR.UTF-8"}}, persian, "fa"},
      {"LANGUAGE decides the title only",
       {{"LANG", "en_US.UTF-8"}, {"LANGUAGE", "fa:en"}},
       persian,
       "en"},
      {"C locale: English title, boot language from LANG",
       {{"LC_ALL", "C"}, {"LANG", "fa_IR.UTF-8"}},
       "Internet & Connectivity",
       "fa"},
      {"three-letter code: no boot language", {{"LANG", "ckb_IQ"}}, "Internet & Connectivity", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Without the reset, the report of the previous case would satisfy the wait below.
    harness::reset_origin();
    harness::put_page(kPanelHost, kPanelPath, kGlobalsPage);
    auto shell = start_shell({}, shell_env(c.env));
    const auto report = report_with("globals");
    ASSERT_TRUE(report) << shell->stderr_text();
    ASSERT_FALSE(report->contains("page_error")) << report->dump();
    EXPECT_EQ((*report)["href"], kPanelUrl);
    EXPECT_EQ((*report)["globals"]["panel"], kPanelUrl);
    EXPECT_EQ((*report)["globals"]["boot"], c.boot);
    // The readiness command passes the own-page check only in the window labelled "main".
    EXPECT_EQ((*report)["ready"], nlohmann::json({{"ok", true}, {"value", nullptr}}));

    const auto top = wait_for_toplevel(shell->pid(), 10s);
    ASSERT_TRUE(top);
    EXPECT_EQ(top->title, c.title);
    // A window can be maximised in one direction alone, so both states are required.
    for (const char* state : {"_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ"}) {
      EXPECT_NE(std::find(top->state.begin(), top->state.end(), state), top->state.end()) << state;
    }
    // With sharing off, that one line is all the sign-in start-up says.
    EXPECT_TRUE(shell->wait_for_stderr("[kavro-signin] start: off", 5s));
    const std::string err = shell->stderr_text();
    // First and last occurrence are the same, so the tag appears once. Two failed searches would
    // be equal too; the wait above rules that out.
    EXPECT_EQ(err.find("[kavro-signin]"), err.rfind("[kavro-signin]")) << err;
  }
}

TEST_F(ShellStart, StartAddressReachesThePageExactlyAsGiven) {
  // Holds what would break an address pasted into a script: both kinds of quote, a backslash, a
  // closing script tag and the line separator U+2028.
  const std::string tricky =
      "https://panel.kavro.test/app/internet/start?a=\"b\\c'd</script>\u2028e\u00a0f#\"";
  // `panel_global` is the argument unchanged if it is accepted, otherwise the default address. In
  // the second case the global keeps the capitals and ":443", while the page's own address has
  // them normalised away.
  const struct {
    const char* what;
    std::vector<std::string> args;
    std::string panel_global;
    std::string opened_path;
  } cases[] = {
      {"quotes, backslash, separators", {tricky}, tricky, kPanelPath + "/start"},
      {"port and capitals",
       {"HTTPS://PANEL.kavro.test:443/app/internet/start"},
       "HTTPS://PANEL.kavro.test:443/app/internet/start",
       kPanelPath + "/start"},
      {"other host", {"https://play.kavro.test/app/internet/start"}, kPanelUrl, kPanelPath},
      {"http on the panel host",
       {"http://panel.kavro.test/app/internet/start"},
       kPanelUrl,
       kPanelPath},
      {"not UTF-8", {"https://panel.kavro.test/app/internet/start?\xff"}, kPanelUrl, kPanelPath},
      {"no switch in capitals", {"--KAVRO-SIGNOUT"}, kPanelUrl, kPanelPath},
      {"only argv[1] counts",
       {"https://evil.example/", "https://panel.kavro.test/app/internet/start"},
       kPanelUrl,
       kPanelPath},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    harness::reset_origin();
    harness::put_page(kPanelHost, kPanelPath, kGlobalsPage);
    harness::put_page(kPanelHost, kPanelPath + "/start", kGlobalsPage);
    auto shell = start_shell(c.args);
    const auto report = report_with("globals");
    ASSERT_TRUE(report) << shell->stderr_text();
    ASSERT_FALSE(report->contains("page_error")) << report->dump();
    EXPECT_EQ((*report)["globals"]["panel"], c.panel_global);
    const std::string href = (*report)["href"];
    // Compares the start only, since a query or fragment may follow the path.
    EXPECT_TRUE(href.starts_with("https://panel.kavro.test" + c.opened_path)) << href;
  }
}

// Entries are separated by NUL. With "A=1\0B=\0" and the name "B", the first entry ends at 3, the
// next starts at 4, and "B=" gives "". A variable that is set but empty thus differs from
// "(unset)", and the "=" in the key keeps "AB" from matching "A".
std::string environ_value(const std::string& environ, const std::string& name) {
  const std::string key = name + "=";
  for (std::size_t start = 0; start < environ.size();) {
    const std::size_t end = environ.find('\0', start);
    const std::string entry = environ.substr(start, end - start);
    if (entry.starts_with(key)) return entry.substr(key.size());
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return "(unset)";
}

// What the web-view processes that the shell started were given: they inherit the
// environment the shell had once its switches were set.
std::vector<std::string> child_environments(int pid) {
  std::vector<std::string> environments;
  DIR* proc = opendir("/proc");
  while (dirent* entry = readdir(proc)) {
    const std::string name = entry->d_name;
    // Only directories with all-digit names in /proc are processes.
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat("/proc/" + name + "/stat");
    std::string line;
    std::getline(stat, line);
    // The command name stands in parentheses and may itself hold spaces or ")", so parsing starts
    // after the last one. From "42 (a) b) S 7" this reads state S and parent 7. A process that has
    // gone meanwhile leaves the line empty and is skipped.
    const std::size_t close = line.rfind(')');
    if (close == std::string::npos) continue;
    int parent = 0;
    char state;
    if (std::sscanf(line.c_str() + close + 1, " %c %d", &state, &parent) != 2) continue;
    // Takes direct children only; their own children have another parent.
    if (parent != pid) continue;
    std::ifstream file("/proc/" + name + "/environ", std::ios::binary);
    // Reads the whole file in binary, keeping the NULs that environ_value splits on.
    environments.emplace_back(std::istreambuf_iterator<char>(file),
                              std::istreambuf_iterator<char>());
  }
  closedir(proc);
  return environments;
}

TEST_F(ShellStart, WebkitSwitchesAreSetOnlyWhenAbsent) {
  // nullopt stands for an absent variable, which the shell is to set to "1". Present values stay
  // as they are, "0" as well as the empty string.
  const struct {
    std::optional<std::string> dmabuf, compositing;
    std::string dmabuf_seen, compositing_seen;
  } cases[] = {
      {std::nullopt, "0", "1", "0"},
      {"", std::nullopt, "", "1"},
  };
  for (const auto& c : cases) {
    auto shell = start_shell({}, shell_env({{"WEBKIT_DISABLE_DMABUF_RENDERER", c.dmabuf},
                                            {"WEBKIT_DISABLE_COMPOSITING_MODE", c.compositing}}));
    // The report proves that a web process exists by the time /proc is read.
    ASSERT_TRUE(report_with("globals")) << shell->stderr_text();
    const auto environments = child_environments(shell->pid());
    // With no children found, the loop below would pass without checking anything.
    ASSERT_FALSE(environments.empty());
    for (const auto& environ : environments) {
      EXPECT_EQ(environ_value(environ, "WEBKIT_DISABLE_DMABUF_RENDERER"), c.dmabuf_seen);
      EXPECT_EQ(environ_value(environ, "WEBKIT_DISABLE_COMPOSITING_MODE"), c.compositing_seen);
    }
    harness::reset_origin();
    harness::put_page(kPanelHost, kPanelPath, kGlobalsPage);
  }
}

// A bus address whose socket is missing (its directory too, which the web processes'
// sandbox cannot bind) neither kills the start nor holds up sign-in: the page loads and one
// line says why there is no bus.
TEST_F(ShellStart, SessionBusThatLeadsNowhereStillShowsThePage) {
  for (const std::string address : {"unix:path=/nonexistent/bus", "unix:path=/tmp/no-such-bus"}) {
    SCOPED_TRACE(address);
    harness::reset_origin();
    harness::put_page(kPanelHost, kPanelPath, kGlobalsPage);
    // Sharing is switched on here, against the default of shell_env, so that sign-in start-up
    // really looks for the bus.
    auto shell = start_shell(
        {}, shell_env({{"DBUS_SESSION_BUS_ADDRESS", address}, {"KAVRO_SHARED_SIGNIN", "1"}}));
    const auto report = report_with("globals", 30s);
    ASSERT_TRUE(report) << shell->stderr_text();
    EXPECT_EQ((*report)["href"], kPanelUrl);
    EXPECT_TRUE(shell->wait_for_stderr("[kavro-signin] start: own sign-in (no-vault)", 5s))
        << shell->stderr_text();
    const std::string err = shell->stderr_text();
    const std::string line =
        "appframe: the session bus cannot be reached: DBUS_SESSION_BUS_ADDRESS=" + address +
        " names no existing socket; going on without it\n";
    EXPECT_NE(err.find(line), std::string::npos) << err;
    EXPECT_EQ(err.find("the session bus"), err.rfind("the session bus")) << err;
  }
}

TEST(ShellWithoutDisplay, AbortsAfterTheDiagnostic) {
  auto shell =
      start_shell({}, shell_env({{"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}}));
  // 128 plus the signal number, and 6 is SIGABRT: the shell must abort, not exit with an ordinary
  // error code.
  EXPECT_EQ(shell->wait_exit(20s), 128 + 6) << shell->stderr_text();
  EXPECT_NE(shell->stderr_text().find("error while running kavro desktop shell: "),
            std::string::npos)
      << shell->stderr_text();
}

TEST(SigninCommandLine, SwitchesNeverStartTheWindowingLayer) {
  // Without a display, anything that reached the windowing layer would abort with its
  // diagnostic; the sign-in mode must end on its own.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--kavro-signout"},
        {"--kavro-signin-state"},
        {"https://panel.kavro.test/", "x", "--kavro-signout", "--kavro-signin-state"}}) {
    // The last case puts the switches behind an address and another word, so they count in any
    // position, whereas a start address counts only as argv[1].
    SCOPED_TRACE(testing::PrintToString(args));
    auto shell = start_shell(
        args, shell_env({{"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}}));
    const auto code = shell->wait_exit(20s);
    ASSERT_TRUE(code);
    // Any ordinary exit code will do; codes from 128 up mean death by a signal, as in the test
    // above.
    EXPECT_LT(*code, 128) << "ended by a signal";
    EXPECT_EQ(shell->stderr_text().find("error while running"), std::string::npos);
    EXPECT_EQ(shell->stderr_text().find("[kavro-signin] start"), std::string::npos);
  }
}

}  // namespace
}  // namespace spine_test
