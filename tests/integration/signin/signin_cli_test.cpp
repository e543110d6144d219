// The command-line sign-in mode, run without a display.
#include <gtest/gtest.h>

#include "signin_fixture.h"

namespace signin_test {
namespace {

// A session bus address that leads nowhere: the Secret Service cannot be reached.
const std::string kNoBus = "unix:path=/nonexistent/bus";

class SigninCli : public testing::Test {
 protected:
  void SetUp() override {
    harness::reset_origin();
    erase_record();
    dir.set_marker(5000);
  }
  void TearDown() override { erase_record(); }
  SigninDir dir;
};

TEST_F(SigninCli, ReportsOrClearsWithOneLine) {
  const struct {
    const char* what;
    std::vector<std::string> args;
    bool record;
    Env env;
    bool locked;
    int code;
    std::string out, err;
    bool record_after;
    bool marker_advanced;
  } cases[] = {
      {"state, signed in",
       {"--kavro-signin-state"},
       true,
       {},
       false,
       0,
       "shared sign-in: signed in\n",
       "",
       true,
       false},
      {"state, no record",
       {"--kavro-signin-state"},
       false,
       {},
       false,
       0,
       "shared sign-in: signed out\n",
       "",
       false,
       false},
      {"state without a keyring",
       {"--kavro-signin-state"},
       true,
       {{"DBUS_SESSION_BUS_ADDRESS", kNoBus}},
       false,
       0,
       "shared sign-in: signed out\n",
       "",
       true,
       false},
      {"state with sharing switched off",
       {"--kavro-signin-state"},
       true,
       {{"KAVRO_SHARED_SIGNIN", "0"}},
       false,
       0,
       "shared sign-in: signed in\n",
       "",
       true,
       false},
      {"state wins over sign-out",
       {"--kavro-signout", "--kavro-signin-state"},
       true,
       {},
       false,
       0,
       "shared sign-in: signed in\n",
       "",
       true,
       false},
      {"sign-out, origin failing",
       {"--kavro-signout"},
       true,
       {},
       false,
       0,
       "shared sign-in: signed out (record removed)\n",
       "",
       false,
       true},
      {"sign-out, no record",
       {"--kavro-signout"},
       false,
       {},
       false,
       0,
       "shared sign-in: signed out (no record)\n",
       "",
       false,
       true},
      {"sign-out with sharing switched off",
       {"--kavro-signout"},
       true,
       {{"KAVRO_SHARED_SIGNIN", "0"}},
       false,
       0,
       "shared sign-in: signed out (record removed)\n",
       "",
       false,
       true},
      {"sign-out, lock held elsewhere",
       {"--kavro-signout"},
       true,
       {},
       true,
       2,
       "",
       "shared sign-in: sign-out failed (busy)\n",
       true,
       false},
      {"sign-out without a keyring",
       {"--kavro-signout"},
       true,
       {{"DBUS_SESSION_BUS_ADDRESS", kNoBus}},
       false,
       2,
       "",
       "shared sign-in: sign-out failed (no-vault)\n",
       true,
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    harness::reset_origin();
    harness::ScriptedAnswer failing;
    failing.status = 500;
    harness::script_answer("POST", "/api/auth/logout", failing);
    erase_record();
    if (c.record) store_record("user-1");
    dir.remove_lock();
    if (c.locked) dir.plant_fresh_lock();
    const std::int64_t marker_before = dir.marker();

    Env env = c.env;
    env["KAVRO_SIGNIN_DIR"] = dir.path();
    const CliRun run = run_cli(c.args, env);
    EXPECT_EQ(run.exit_code, c.code);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(stored_record().has_value(), c.record_after);
    EXPECT_EQ(dir.marker() > marker_before, c.marker_advanced);
  }
}

TEST_F(SigninCli, SignOutTellsTheOriginWithTheStoredToken) {
  store_record("user-1");
  const CliRun run = run_cli({"--kavro-signout"}, {{"KAVRO_SIGNIN_DIR", dir.path()}});
  EXPECT_EQ(run.exit_code, 0);
  const auto sent = api_requests();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].path, "/api/auth/logout");
  EXPECT_EQ(sent[0].body, json({{"everywhere", true}, {"refreshToken", kRefreshToken}}).dump());
  EXPECT_EQ(run.out.find(kRefreshToken), std::string::npos);
}

}  // namespace
}  // namespace signin_test
