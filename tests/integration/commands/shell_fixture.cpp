#include "shell_fixture.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>

namespace fs = std::filesystem;

namespace commands_test {

namespace {

std::string read_text(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The exit status is dropped, so a command that fails looks the same as one that prints nothing.
std::string run_output(const std::string& command) {
  std::string out;
  if (FILE* f = popen(command.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    pclose(f);
  }
  return out;
}

}  // namespace

// The body is pasted unescaped into an async function, so it may use await but must not contain a
// closing script tag. Whatever it throws is sent as an 'exception' report, which wait_report()
// turns into a test failure. An undefined result is sent as null because JSON.stringify would drop
// the ok key altogether.
std::string test_page(const std::string& body) {
  return R"(<!doctype html><html><head><meta charset="utf-8"><title>t</title></head><body><script>
const report = (tag, data) => fetch('/report', {method: 'POST', body: JSON.stringify({tag, data})});
const call = async (cmd, args) => {
  try {
    const v = await window.__APPFRAME__.invoke(cmd, args === undefined ? {} : args);
    return {ok: v === undefined ? null : v};
  } catch (e) {
    return {err: (e && e.message !== undefined) ? String(e.message) : String(e)};
  }
};
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const waitGo = async (name) => {
  for (;;) {
    try {
      const r = await fetch('/app/internet/t/go/' + name, {cache: 'no-store'});
      if (r.ok) return;
    } catch (e) {}
    await sleep(100);
  }
};
(async () => {
  try {
)" + body +
         R"(
  } catch (e) {
    report('exception', String(e && e.stack || e));
  }
})();
</script></body></html>)";
}

std::string page_path(const std::string& name) {
  return "/app/internet/t/" + name;
}
std::string page_url(const std::string& name) {
  return std::string("https://") + kHost + page_path(name);
}

ShellRun::ShellRun() {
  harness::reset_origin();
  // mkdtemp writes the final name over the X characters, so this has to be a writable array.
  char tmpl[] = "/tmp/kavro-commands-XXXXXX";
  if (!mkdtemp(tmpl)) throw std::runtime_error("mkdtemp failed");
  root_ = tmpl;
  bin_ = root_ / "bin";
  tmpdir_ = root_ / "tmp";
  fs::create_directories(bin_);
  fs::create_directories(tmpdir_);
}

ShellRun::~ShellRun() {
  shell_.reset();
  // With an error code remove_all reports failure without throwing a filesystem error, which must
  // not escape a destructor.
  std::error_code ec;
  fs::remove_all(root_, ec);
}

// The script ends each argument with the character \037 and each run with a newline, so arguments
// must contain neither. A run with -r and 0 is recorded as -r\037 0\037 without the space.
void ShellRun::add_stand_in(const std::string& program) {
  fs::path script = bin_ / program;
  fs::path record = root_ / (program + ".record");
  // One write per run, so runs that overlap do not mix their lines.
  std::ofstream(script) << "#!/bin/sh\nsep=$(printf '\\037')\nline=\"\"\n"
                           "for a in \"$@\"; do line=\"$line$a$sep\"; done\n"
                           "printf '%s\\n' \"$line\" >> '"
                        << record.string() << "'\n";
  fs::permissions(script, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
}

std::vector<std::vector<std::string>> ShellRun::recorded(const std::string& program) const {
  std::vector<std::vector<std::string>> runs;
  std::istringstream lines(read_text(root_ / (program + ".record")));
  std::string line;
  while (std::getline(lines, line)) {
    std::vector<std::string> argv;
    std::string arg;
    // Because the separator follows every argument, empty ones survive: -l and an empty string are
    // stored as -l\037\037 and come back as two entries. A run without arguments gives an empty
    // vector.
    for (char c : line) {
      if (c == '\037') {
        argv.push_back(arg);
        arg.clear();
      } else {
        arg.push_back(c);
      }
    }
    runs.push_back(argv);
  }
  return runs;
}

void ShellRun::start(const std::string& name, const std::string& body,
                     std::map<std::string, std::optional<std::string>> env) {
  // The page must be in place before the shell starts, because the shell is given its address
  // straight away.
  harness::put_page(kHost, page_path(name), test_page(body));
  const char* path = std::getenv("PATH");
  env.try_emplace("PATH", bin_.string() + ":" + (path ? path : "/usr/bin:/bin"));
  env.try_emplace("TMPDIR", tmpdir_.string());
  env.try_emplace("KAVRO_SHARED_SIGNIN", "0");
  shell_ = std::make_unique<harness::ChildProcess>(
      std::vector<std::string>{harness::built_program("kavro-internet-testbuild"), page_url(name)},
      std::move(env));
}

// The page polls this address about every 100 ms, so go() works whether it is called before or
// after the page starts waiting.
void ShellRun::go(const std::string& name) {
  harness::put_page(kHost, "/app/internet/t/go/" + name, "go", "text/plain");
}

// Needs start() to have been called, as a timeout prints the shell's stderr. A timeout returns an
// empty object, so the caller's lookups give null and its checks fail without a crash. An
// exception report ends the wait early, and its text is then returned as the data.
nlohmann::json ShellRun::wait_report(const std::string& tag, std::chrono::milliseconds timeout) {
  auto found = harness::wait_for_report(
      [&](const nlohmann::json& r) {
        // The type is checked first because value() throws on anything but an object.
        return r.is_object() && (r.value("tag", "") == tag || r.value("tag", "") == "exception");
      },
      timeout);
  if (!found) {
    ADD_FAILURE() << "no report \"" << tag << "\"; shell stderr:\n" << shell_->stderr_text();
    return nlohmann::json::object();
  }
  if ((*found)["tag"] == "exception") ADD_FAILURE() << "page threw: " << (*found)["data"];
  return (*found)["data"];
}

std::vector<std::string> window_titles() {
  std::vector<std::string> titles;
  std::string tree = run_output("xwininfo -root -children 2>/dev/null");
  // This matches every window id in the listing, the root window's included; ids without a name
  // are dropped below.
  std::regex id_re("0x[0-9a-f]+");
  for (auto it = std::sregex_iterator(tree.begin(), tree.end(), id_re);
       it != std::sregex_iterator(); ++it) {
    // The UTF-8 locale lets xprop print titles as plain text, and -notype leaves out the type that
    // would otherwise stand before the equals sign and defeat the prefix match.
    std::string out =
        run_output("LC_ALL=C.UTF-8 xprop -notype -id " + it->str() + " _NET_WM_NAME 2>/dev/null");
    // A set name prints as `_NET_WM_NAME = "text"`; an empty one without the quotes.
    const std::string lead = "_NET_WM_NAME = ";
    if (out.rfind(lead, 0) != 0) continue;
    std::string value = out.substr(lead.size());
    while (!value.empty() && value.back() == '\n') value.pop_back();
    // The size check keeps a lone quote from being taken as both the opening and the closing one.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
      value = value.substr(1, value.size() - 2);
    titles.push_back(value);
  }
  return titles;
}

}  // namespace commands_test
