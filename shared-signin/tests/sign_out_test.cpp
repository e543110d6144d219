// Sign-out everywhere with the real Secret Service, the sandbox's origin and a scratch
// sign-in directory.
#include "shared_signin/sign_out.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <future>
#include <string>

#include "harness/origin.h"
#include "secret_items.h"
#include "shared_signin/signin_dir.h"
#include "test_support.h"

namespace kavro::signin {
namespace {

using namespace std::chrono_literals;
using testing_support::create_raw_item;
using testing_support::delete_shared_items;
using testing_support::read_text;
using testing_support::ScratchDir;
using testing_support::shared_items;
using testing_support::write_text;

// Long enough and made of allowed characters, so a record built with it is valid. The
// invalid_user_id row repeats this text, which leaves the user id as its sole fault.
const std::string kRefreshToken = "refresh-token-0123456789";

// Matches on the path alone, whatever the method or the answer; adding the comparison adds one for
// each match.
std::size_t logout_requests() {
  std::size_t n = 0;
  for (const auto& r : harness::requests()) n += r.path == "/api/auth/logout";
  return n;
}

// The marker starts at 5000, a moment in 1970, so an untouched marker still reads exactly 5000 and
// one set from the clock is far larger. The Secret Service outlives the test process, so items are
// deleted both before and after a test.
class SignOutEverywhere : public testing::Test {
 protected:
  void SetUp() override {
    harness::reset_origin();
    delete_shared_items();
    write_text(scratch / "signed-out-at", "5000\n");
  }
  void TearDown() override { delete_shared_items(); }

  // Stores through the library's own path rather than create_raw_item. A failed ASSERT in here
  // ends this helper, not the test that called it.
  void store_valid_record() {
    auto record = new_shared_record("user-1", kRefreshToken);
    ASSERT_TRUE(record);
    ASSERT_TRUE(vault_store(vault_target(), shared_record_to_json(*record)));
  }
  std::int64_t marker() { return read_signed_out_at(scratch.path()); }
  bool lock_file_left() { return std::ifstream(scratch / "device.lock").good(); }

  ScratchDir scratch;
  // Must be declared after scratch, because members are initialised in order of declaration and
  // this one uses its path.
  SigninContext context = open_signin_context(scratch.path());
};

TEST_F(SignOutEverywhere, ValidRecordTellsTheOriginDeletesAndAdvances) {
  harness::ScriptedAnswer ok;
  ok.body = "{}";
  harness::script_answer("POST", "/api/auth/logout", ok);
  store_valid_record();
  auto result = sign_out_everywhere(context);
  // The result has two layers: the outer one says whether the sign-out went through, the inner
  // bool is true when a valid record was found and its token sent to the origin.
  ASSERT_TRUE(result);
  EXPECT_TRUE(*result);
  EXPECT_TRUE(shared_items().empty());
  EXPECT_GE(marker(), now_millis() - 60'000);
  ASSERT_EQ(logout_requests(), 1u);
  // The whole body is compared, so key order and the lack of spaces count too.
  EXPECT_EQ(harness::requests().back().body,
            R"({"everywhere":true,"refreshToken":")" + kRefreshToken + R"("})");
  EXPECT_FALSE(lock_file_left());
}

// Whether the origin refuses with 401 or fails with 500, the local outcome is the same as after a
// success: the item is gone and the result is still true.
TEST_F(SignOutEverywhere, OriginRefusalOrFailureChangesNothing) {
  for (int status : {401, 500}) {
    // The request log has to start afresh on each pass, or the second status would count two
    // logout requests instead of one.
    harness::reset_origin();
    harness::ScriptedAnswer refuse;
    refuse.status = status;
    harness::script_answer("POST", "/api/auth/logout", refuse);
    store_valid_record();
    auto result = sign_out_everywhere(context);
    ASSERT_TRUE(result) << status;
    EXPECT_TRUE(*result);
    EXPECT_TRUE(shared_items().empty());
    EXPECT_EQ(logout_requests(), 1u);
  }
}

struct NoRecordCase {
  const char* name;
  std::optional<std::string> stored;  // nullopt: no item at all
};

class SignOutWithoutRecord : public SignOutEverywhere,
                             public testing::WithParamInterface<NoRecordCase> {};

// With no usable token there is nothing to tell the origin, yet whatever is stored is still
// deleted and the marker still advances.
TEST_P(SignOutWithoutRecord, DeletesAdvancesAndSendsNothing) {
  if (GetParam().stored) {
    ASSERT_TRUE(vault_store(vault_target(), *GetParam().stored));
  }
  std::int64_t before = now_millis();
  auto result = sign_out_everywhere(context);
  ASSERT_TRUE(result);
  EXPECT_FALSE(*result);
  EXPECT_TRUE(shared_items().empty());
  EXPECT_GE(marker(), before);
  EXPECT_EQ(logout_requests(), 0u);
  EXPECT_FALSE(lock_file_left());
}

// The last row is well-formed JSON with a good token but a dot in the user id, so it is the
// validity rules that must reject it.
INSTANTIATE_TEST_SUITE_P(
    Table, SignOutWithoutRecord,
    testing::Values(NoRecordCase{"nothing_stored", std::nullopt},
                    NoRecordCase{"not_a_record", "garbage"},
                    NoRecordCase{
                        "invalid_user_id",
                        R"({"v":1,"user_id":"a.b","refresh_token":"refresh-token-0123456789"})"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SignOutEverywhere, MarkerAheadOfTheClockGrowsByOne) {
  // Ten million milliseconds is close to 2.8 hours, far more than the test can take, so the clock
  // cannot catch up and previous plus one must win.
  std::int64_t ahead = now_millis() + 10'000'000;
  write_text(scratch / "signed-out-at", std::to_string(ahead) + "\n");
  ASSERT_TRUE(sign_out_everywhere(context));
  EXPECT_EQ(marker(), ahead + 1);
}

TEST_F(SignOutEverywhere, LockHeldElsewhereIsBusyAndChangesNothing) {
  store_valid_record();
  // The planted file has the form of a real lock, a process id and a newline. The short wait set
  // below keeps the test quick, and the last check shows that giving up leaves the other holder's
  // file as it was.
  write_text(scratch / "device.lock", "1\n");
  context.lock_wait = 200ms;
  auto result = sign_out_everywhere(context);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().word(), "busy");
  EXPECT_EQ(shared_items().size(), 1u);
  EXPECT_EQ(marker(), 5000);
  EXPECT_EQ(logout_requests(), 0u);
  EXPECT_EQ(read_text(scratch / "device.lock"), "1\n");
}

// Both items carry the three identifying attributes, so the store cannot tell which one is the
// record. No logout request may go out, which means the store is read before the origin is
// contacted.
TEST_F(SignOutEverywhere, UnreadableStoreIsNoVaultAndChangesNothing) {
  std::map<std::string, std::string> identity = {
      {"service", "ir.kavro.desktop.signin"}, {"username", "shared"}, {"target", "default"}};
  create_raw_item(identity, shared_record_to_json(*new_shared_record("a", kRefreshToken)));
  identity["extra"] = "1";
  create_raw_item(identity, shared_record_to_json(*new_shared_record("b", kRefreshToken)));
  auto result = sign_out_everywhere(context);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().word(), "no-vault");
  EXPECT_EQ(shared_items().size(), 2u);
  EXPECT_EQ(marker(), 5000);
  EXPECT_EQ(logout_requests(), 0u);
  EXPECT_FALSE(lock_file_left());
}

// A delete that fails after the origin was told: a second matching item appears while the
// logout request is on its way, so the store can no longer say which item to delete.
TEST_F(SignOutEverywhere, FailedDeleteIsNoVaultAndLeavesTheMarker) {
  harness::ScriptedAnswer slow;
  slow.body = "{}";
  // The delay holds the answer back for 1.5 seconds, the window in which the second item has to be
  // created.
  slow.delay_ms = 1500;
  harness::script_answer("POST", "/api/auth/logout", slow);
  store_valid_record();
  // The call blocks until the origin answers, so it runs on its own thread. If the ASSERT below
  // returns early, the destructor of a std::async future waits for that thread, so the captured
  // fixture stays alive long enough.
  auto job = std::async(std::launch::async, [this] { return sign_out_everywhere(context); });
  ASSERT_TRUE(harness::wait_for_request(
      [](const harness::RecordedRequest& r) { return r.path == "/api/auth/logout"; }));
  create_raw_item({{"service", "ir.kavro.desktop.signin"},
                   {"username", "shared"},
                   {"target", "default"},
                   {"extra", "1"}},
                  "{}");
  auto result = job.get();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().word(), "no-vault");
  EXPECT_EQ(shared_items().size(), 2u);
  // The origin has been told, but the marker is unchanged: it advances after a successful delete,
  // not before.
  EXPECT_EQ(marker(), 5000);
  EXPECT_EQ(logout_requests(), 1u);
  EXPECT_FALSE(lock_file_left());
}

// Runs in a child process because GLib shares one session bus connection within a process, so
// changing the address here could come too late.
TEST(SignOutUnavailable, NoSecretServiceIsNoVault) {
  ScratchDir scratch;
  std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY KAVRO_SIGNIN_DIR=" + scratch.path() +
                        " DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/bus " + PROBE_PATH +
                        " sign-out";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::array<char, 512> buf{};
  std::string out;
  while (fgets(buf.data(), buf.size(), pipe)) out += buf.data();
  // The probe exits with 0 even when sign-out fails; the failure is reported in its output.
  ASSERT_EQ(pclose(pipe), 0);
  EXPECT_EQ(out, "error no-vault\n");
  EXPECT_EQ(read_signed_out_at(scratch.path()), 0);
}

}  // namespace
}  // namespace kavro::signin
