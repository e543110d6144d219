/*
 * Support for tests that load a page in the shell and watch what it does. A page is the shared
 * script helpers plus the test's own script, served from the test origin; its reports come back
 * through the harness and are picked out by their "test" field. SpeechPath prepares a search path
 * on which spd-say is a small recording script, or can't be found, and start_shell runs the shell
 * with the path it is given. The recorded runs are files in a temporary directory, so they are
 * read while the object that made it still exists.
 */
#include "page_env.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "harness/origin.h"

namespace page_test {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Included in every test page: reporting, waiting, counting pongs, and a look at the commands
// the bridge calls.
constexpr std::string_view kPageHelpers = R"JS(
// Resolves once the origin has the report, so a page may navigate away after awaiting it.
const report = (o) =>
    fetch('/report', {method: 'POST', body: JSON.stringify(o), keepalive: true}).catch(() => {});
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const waitFor = async (cond, ms) => {
  const end = Date.now() + ms;
  while (!cond()) {
    if (Date.now() > end) return false;
    await sleep(20);
  }
  return true;
};
const pongs = [];
addEventListener('message', (e) => {
  if (e.data && e.data.type === 'kavro.tts.pong') pongs.push({origin: e.origin, data: e.data});
});
const speech = (m) => window.postMessage(m, '*');
// The layer's page API object is frozen; its calls and replies travel as DOM events on the
// document, which a capturing listener on the window sees before the layer does.
function watchInvokes() {
  const seen = {calls: {}, outcomes: {}};
  const names = new Map();
  addEventListener('appframe:call', (e) => {
    const d = e.detail;
    if (!d) return;
    seen.calls[d.cmd] = (seen.calls[d.cmd] || 0) + 1;
    names.set(d.id, d.cmd);
  }, true);
  addEventListener('appframe:reply', (e) => {
    const d = e.detail;
    if (!d || !names.has(d.id)) return;
    seen.outcomes[names.get(d.id)] = d.ok ? {ok: d.value} : {error: String(d.error)};
  }, true);
  return seen;
}
)JS";

// Takes the first executable match in PATH order and resolves links, so the result is absolute and
// doesn't depend on a later PATH. An empty entry means the current directory. A missing tool
// throws, which stops the setup early.
fs::path find_program(const std::string& name) {
  const char* path = getenv("PATH");
  std::stringstream dirs(path ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    fs::path candidate = fs::path(dir.empty() ? "." : dir) / name;
    if (access(candidate.c_str(), X_OK) == 0) return fs::canonical(candidate);
  }
  throw std::runtime_error("program not found on PATH: " + name);
}

// Binary mode and a string keep the NUL bytes that separate recorded arguments. An unreadable file
// gives an empty string.
std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

// mkdtemp writes the chosen name over the X characters in place, so the path is stored only
// afterwards. An empty TMPDIR counts as unset.
TempDir::TempDir() {
  const char* base = getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/kavro-page-XXXXXX";
  if (!mkdtemp(pattern.data())) throw std::system_error(errno, std::generic_category(), "mkdtemp");
  path_ = pattern;
}

// Uses the overload with an error code, because a failed removal must not throw from a destructor.
TempDir::~TempDir() {
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

// Without speech the path holds nothing but the link to which, so a lookup of spd-say there finds
// nothing. With speech the inherited PATH follows bin_, so the recording script is found before an
// installed spd-say. Both directories are derived from dir_, which therefore has to be initialised
// first.
SpeechPath::SpeechPath(bool with_speech) : bin_(dir_.path() / "bin"), log_(dir_.path() / "log") {
  fs::create_directories(bin_);
  fs::create_directories(log_);
  fs::create_symlink(find_program("which"), bin_ / "which");
  path_env_ = bin_.string();
  if (!with_speech) return;
  if (const char* inherited = getenv("PATH")) path_env_ += std::string(":") + inherited;
  // The shell starts it with PATH as the test set it, so every tool is named by its full path.
  // A record appears under its final name only once it is complete.
  const fs::path script = bin_ / "spd-say";
  std::ofstream out(script);
  // The process id gives concurrent runs separate files. Each argument ends with a NUL, so spaces
  // and line breaks inside it survive: a run with -C leaves those two characters and a NUL.
  out << "#!/bin/sh\n"
      << "f='" << (log_ / "run.").string() << "'$$\n"
      << "printf '%s\\0' \"$@\" > \"$f.part\"\n"
      << find_program("mv").string() << " \"$f.part\" \"$f.rec\"\n";
  // Closed before it is made executable, so the whole text is on file when the script can first be
  // run.
  out.close();
  fs::permissions(script, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
}

// Returns the argument lists of the finished runs; unfinished .part files are skipped. Directory
// order is unspecified, so the result says nothing about which run came first.
std::vector<std::vector<std::string>> SpeechPath::runs() const {
  std::vector<std::vector<std::string>> all;
  for (const auto& entry : fs::directory_iterator(log_)) {
    if (entry.path().extension() != ".rec") continue;
    const std::string text = read_file(entry.path());
    std::vector<std::string> args;
    size_t start = 0;
    // Cuts at each NUL and steps past it, so empty arguments are kept. Text after the last NUL
    // would be dropped.
    for (size_t nul; (nul = text.find('\0', start)) != std::string::npos; start = nul + 1) {
      args.push_back(text.substr(start, nul - start));
    }
    all.push_back(std::move(args));
  }
  return all;
}

// A run counts as a stop only if -C is its sole argument; stop_runs uses the same test, so the two
// split the runs between them.
std::vector<std::vector<std::string>> SpeechPath::speaking_runs() const {
  auto all = runs();
  std::erase_if(all, [](const auto& args) { return args == std::vector<std::string>{"-C"}; });
  return all;
}

int SpeechPath::stop_runs() const {
  auto all = runs();
  return static_cast<int>(std::count(all.begin(), all.end(), std::vector<std::string>{"-C"}));
}

// Compares the last argument of a run with the text. It looks before checking the time, so even a
// zero timeout gets one look.
bool SpeechPath::wait_for_text(const std::string& text, std::chrono::milliseconds timeout) const {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    for (const auto& args : speaking_runs()) {
      if (!args.empty() && args.back() == text) return true;
    }
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(20ms);
  }
}

// The program comes first and the caller's arguments follow in order. The caller owns the returned
// process.
std::unique_ptr<harness::ChildProcess> start_shell(const std::vector<std::string>& args,
                                                   const std::string& path_env) {
  std::vector<std::string> argv{harness::built_program("kavro-internet-testbuild")};
  argv.insert(argv.end(), args.begin(), args.end());
  return std::make_unique<harness::ChildProcess>(
      argv, std::map<std::string, std::optional<std::string>>{{"KAVRO_SHARED_SIGNIN", "0"},
                                                              {"PATH", path_env}});
}

// The script shares one element with the helpers, so it can use report or sleep directly. It is
// inserted unescaped and must not contain a closing script tag, and a syntax error in it disables
// the helpers too.
std::string html_page(std::string_view script) {
  std::string page =
      "<!doctype html><html><head><meta charset=\"utf-8\"><title>test</title>"
      "</head><body><script>";
  page += kPageHelpers;
  page += script;
  page += "</script></body></html>";
  return page;
}

void serve(const std::string& host, const std::string& path, std::string_view script,
           const std::map<std::string, std::string>& headers) {
  harness::put_page(host, path, html_page(script), "text/html; charset=utf-8", headers);
}

std::optional<nlohmann::json> wait_report(const std::string& test,
                                          const std::function<bool(const nlohmann::json&)>& pred,
                                          std::chrono::milliseconds timeout) {
  return harness::wait_for_report(
      [&](const nlohmann::json& r) {
        // The object check comes first because value() throws on other kinds of JSON. An empty
        // predicate accepts the first report of the test.
        return r.is_object() && r.value("test", "") == test && (!pred || pred(r));
      },
      timeout);
}

// Doesn't wait: it gives the matching reports that are there now, which suits counting them.
std::vector<nlohmann::json> reports_of(const std::string& test) {
  std::vector<nlohmann::json> out;
  for (auto& r : harness::reports()) {
    if (r.is_object() && r.value("test", "") == test) out.push_back(std::move(r));
  }
  return out;
}

}  // namespace page_test
