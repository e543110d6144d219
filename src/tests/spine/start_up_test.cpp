#include <gtest/gtest.h>

#include <pthread.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "main/command_line.h"
#include "main/command_table.h"
#include "main/context_thread.h"
#include "main/system_error_text.h"
#include "main/process_arguments.h"
#include "main/remote_address.h"
#include "main/webkit_switches.h"

namespace kavro {
namespace {

TEST(SigninCliRequest, OnlyWholeExactSwitchesCount) {
  using R = SigninCliRequest;
  const struct {
    std::vector<std::string> args;
    std::optional<R> expected;
  } cases[] = {
      {{"shell"}, std::nullopt},
      {{"shell", "--kavro-signin-state"}, R::ReportState},
      {{"shell", "--kavro-signout"}, R::SignOut},
      {{"shell", "--kavro-signout", "--kavro-signin-state"}, R::ReportState},
      {{"shell", "--kavro-signin-state", "--kavro-signout"}, R::ReportState},
      {{"shell", "https://panel.kavro.test/", "x", "--kavro-signout"}, R::SignOut},
      {{"--kavro-signin-state"}, R::ReportState},
      {{"shell", "--KAVRO-SIGNOUT"}, std::nullopt},
      {{"shell", "--kavro-signout=1"}, std::nullopt},
      {{"shell", "--kavro-sign"}, std::nullopt},
      {{"shell", "--kavro-signin-state "}, std::nullopt},
      {{"shell", "-kavro-signout"}, std::nullopt},
      {{"shell", std::string("--kavro-signout\xff")}, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(find_signin_cli_request(c.args), c.expected) << testing::PrintToString(c.args);
  }
}

TEST(ShellCommandNames, MatchWholeNamesExactly) {
  for (const char* name :
       {"tts_stop", "tts_speak", "tts_available", "kavro_gate_open", "kavro_gate_show",
        "kavro_app_ready", "kavro_window_ctl", "kavro_open_window", "kavro_open_app_window",
        "kavro_update_begin", "kavro_update_chunk", "kavro_update_install"}) {
    EXPECT_TRUE(find_shell_command(name).has_value()) << name;
  }
  EXPECT_EQ(find_shell_command("kavro_gate_show"), ShellCommand::GateShow);
  EXPECT_EQ(find_shell_command("kavro_open_app_window"), ShellCommand::OpenAppWindow);
  for (const char* name : {"TTS_STOP", "tts_stop ", " tts_stop", "kavro_gate", "", "zelu_devtools",
                           "zelu_private_window", "zelu_set_options", "kavro_update",
                           "plugin:app|version", "tts_stop\n"}) {
    EXPECT_FALSE(find_shell_command(name).has_value()) << name;
  }
  EXPECT_FALSE(find_shell_command(std::string_view("tts_stop\0", 9)).has_value());
}

class WebkitSwitches : public testing::Test {
 protected:
  static constexpr const char* kNames[] = {"WEBKIT_DISABLE_DMABUF_RENDERER",
                                           "WEBKIT_DISABLE_COMPOSITING_MODE"};
  void SetUp() override {
    for (const char* name : kNames) {
      if (const char* v = std::getenv(name)) saved_.emplace_back(name, v);
    }
  }
  void TearDown() override {
    for (const char* name : kNames) unsetenv(name);
    for (const auto& [name, value] : saved_) setenv(name.c_str(), value.c_str(), 1);
  }
  static std::optional<std::string> get(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::optional<std::string>(v) : std::nullopt;
  }
  std::vector<std::pair<std::string, std::string>> saved_;
};

TEST_F(WebkitSwitches, SetOnlyWhenAbsentEachOnItsOwn) {
  const struct {
    std::optional<std::string> dmabuf, compositing;
    std::string dmabuf_after, compositing_after;
  } cases[] = {
      {std::nullopt, std::nullopt, "1", "1"}, {"", std::nullopt, "", "1"},
      {std::nullopt, "0", "1", "0"},          {"0", "", "0", ""},
      {"\xff", "yes", "\xff", "yes"},
  };
  for (const auto& c : cases) {
    for (const char* name : kNames) unsetenv(name);
    if (c.dmabuf) setenv(kNames[0], c.dmabuf->c_str(), 1);
    if (c.compositing) setenv(kNames[1], c.compositing->c_str(), 1);
    set_webkit_switches();
    EXPECT_EQ(get(kNames[0]), c.dmabuf_after);
    EXPECT_EQ(get(kNames[1]), c.compositing_after);
  }
}

TEST_F(WebkitSwitches, SetEnvToOneReplaces) {
  setenv(kNames[0], "0", 1);
  set_env_to_one(kNames[0]);
  EXPECT_EQ(get(kNames[0]), "1");
}

TEST(ContextThread, RunsTheBodyOnAnEightMebibyteStackAndWaits) {
  std::size_t stack = 0;
  bool other_thread = false;
  const pthread_t caller = pthread_self();
  const auto ran = run_on_context_thread([&] {
    pthread_attr_t attributes;
    ASSERT_EQ(pthread_getattr_np(pthread_self(), &attributes), 0);
    pthread_attr_getstacksize(&attributes, &stack);
    pthread_attr_destroy(&attributes);
    other_thread = !pthread_equal(caller, pthread_self());
  });
  ASSERT_TRUE(ran.has_value()) << ran.error();
  EXPECT_TRUE(other_thread);
  EXPECT_GE(stack, std::size_t{8 * 1024 * 1024});
}

TEST(ContextThread, ReportsAThreadThatCannotStart) {
  bool ran_body = false;
  // More stack than the address space holds.
  const auto ran = run_on_context_thread([&] { ran_body = true; }, std::size_t{1} << 50);
  ASSERT_FALSE(ran.has_value());
  EXPECT_FALSE(ran_body);
  EXPECT_TRUE(ran.error().starts_with("unable to create thread with 8MiB stack: ")) << ran.error();
  EXPECT_TRUE(ran.error().ends_with(")")) << ran.error();
}

TEST(ContextThread, OsErrorText) {
  EXPECT_EQ(system_error_text(2), "No such file or directory (os error 2)");
}

TEST(ProcessArguments, AreThoseTheProcessWasStartedWith) {
  std::ifstream file("/proc/self/cmdline", std::ios::binary);
  const std::string raw{std::istreambuf_iterator<char>(file), {}};
  std::vector<std::string> expected;
  for (std::size_t start = 0; start < raw.size();) {
    const std::size_t end = raw.find('\0', start);
    expected.push_back(raw.substr(start, end - start));
    start = end + 1;
  }
  EXPECT_EQ(process_arguments(), expected);
}

TEST(OpensAsRemotePage, HttpInAnyCaseAtTheVeryStart) {
  for (const char* remote : {"https://panel.kavro.test/", "http://x", "HTTPS://PANEL.kavro.test",
                             "Http", "hTtPs:whatever"}) {
    EXPECT_TRUE(opens_as_remote_page(remote)) << remote;
  }
  for (const char* placeholder : {"", "htt", " https://panel.kavro.test/", "kavro-asset://x/",
                                  "index.html", "ftp://panel.kavro.test/"}) {
    EXPECT_FALSE(opens_as_remote_page(placeholder)) << placeholder;
  }
}

}  // namespace
}  // namespace kavro
