/*
 * Checks where the sign-in directory is placed, which directories are accepted, and how the
 * signed-out-at marker is read and advanced. The path from signin_dir feeds the device lock and
 * both marker functions, so the rules on links and ownership are tested through all three. A
 * refused directory shows up as an error from the lock, but silently in the marker functions:
 * reading gives 0 and advancing writes nothing. Tests that depend on the environment set it
 * through an EnvGuard before they call signin_dir.
 */
#include "shared_signin/signin_dir.h"

#include "shared_signin/device_lock.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

#include <optional>
#include <string>

#include "test_support.h"

namespace kavro::signin {
namespace {

using testing_support::EnvGuard;
using testing_support::read_text;
using testing_support::ScratchDir;
using testing_support::write_text;

// With no input, 64-bit FNV-1a yields its starting value cbf29ce484222325, and the name keeps the
// low 32 bits, 84222325. A different hash would give the same home another directory.
TEST(SigninDirName, HashesHomeWithFnv1a) {
  EXPECT_EQ(signin_dir_name(""), "kavro-signin-84222325");
  EXPECT_EQ(signin_dir_name("/home/user"), "kavro-signin-09ba673d");
  EXPECT_EQ(signin_dir_name("/root"), "kavro-signin-d5b83f0a");
}

// A row lists just the variables it sets; those it leaves out are unset for the test.
struct DirCase {
  const char* name;
  std::map<std::string, std::optional<std::string>> env;
  std::string expected;
};

class SigninDirFromEnvironment : public testing::TestWithParam<DirCase> {};

TEST_P(SigninDirFromEnvironment, PicksTheBaseAndName) {
  // All four variables start out unset, so nothing from the environment of whoever runs the tests
  // can decide a row. The row's own values are then laid over them.
  std::map<std::string, std::optional<std::string>> env = {{"KAVRO_SIGNIN_DIR", std::nullopt},
                                                           {"XDG_RUNTIME_DIR", std::nullopt},
                                                           {"TMPDIR", std::nullopt},
                                                           {"HOME", std::nullopt}};
  for (const auto& [k, v] : GetParam().env) env[k] = v;
  EnvGuard guard(env);
  EXPECT_EQ(signin_dir(), GetParam().expected);
}

// The rows fix the order of choice: KAVRO_SIGNIN_DIR is used as it stands with no hashed name
// added, then XDG_RUNTIME_DIR, then TMPDIR, then /tmp serve as the base. An empty variable counts
// as unset. A home that is unset, empty or not UTF-8 hashes like the empty text, hence the shared
// suffix 84222325. A trailing slash on the base is not doubled.
INSTANTIATE_TEST_SUITE_P(
    Table, SigninDirFromEnvironment,
    testing::Values(
        DirCase{"explicit_dir_taken_whole",
                {{"KAVRO_SIGNIN_DIR", "/x"}, {"XDG_RUNTIME_DIR", "/run/u"}},
                "/x"},
        DirCase{"explicit_dir_empty_ignored",
                {{"KAVRO_SIGNIN_DIR", ""}, {"XDG_RUNTIME_DIR", "/run/u"}, {"HOME", "/home/user"}},
                "/run/u/kavro-signin-09ba673d"},
        DirCase{"runtime_dir",
                {{"XDG_RUNTIME_DIR", "/run/user/1000"}, {"HOME", "/root"}},
                "/run/user/1000/kavro-signin-d5b83f0a"},
        DirCase{"runtime_dir_trailing_slash",
                {{"XDG_RUNTIME_DIR", "/run/u/"}, {"HOME", "/root"}},
                "/run/u/kavro-signin-d5b83f0a"},
        DirCase{"runtime_dir_empty_falls_to_tmpdir",
                {{"XDG_RUNTIME_DIR", ""}, {"TMPDIR", "/var/tmp"}, {"HOME", "/home/user"}},
                "/var/tmp/kavro-signin-09ba673d"},
        DirCase{"no_tmpdir_uses_tmp", {{"HOME", "/home/user"}}, "/tmp/kavro-signin-09ba673d"},
        DirCase{"empty_tmpdir_uses_tmp",
                {{"TMPDIR", ""}, {"HOME", "/root"}},
                "/tmp/kavro-signin-d5b83f0a"},
        DirCase{"home_unset", {{"XDG_RUNTIME_DIR", "/r"}}, "/r/kavro-signin-84222325"},
        DirCase{
            "home_empty", {{"XDG_RUNTIME_DIR", "/r"}, {"HOME", ""}}, "/r/kavro-signin-84222325"},
        DirCase{"home_not_utf8",
                {{"XDG_RUNTIME_DIR", "/r"}, {"HOME", "/home/\xff"}},
                "/r/kavro-signin-84222325"},
        DirCase{"raw_bytes_kept", {{"KAVRO_SIGNIN_DIR", "/tmp/\xff\xfe"}}, "/tmp/\xff\xfe"}),
    [](const auto& info) { return std::string(info.param.name); });

// Given a null buffer, realpath allocates the result, which is freed here after copying. A path
// that cannot be resolved gives an empty string.
std::string real_path(const std::string& path) {
  char* resolved = realpath(path.c_str(), nullptr);
  std::string out = resolved ? resolved : "";
  free(resolved);
  return out;
}

// The directory a user names is theirs to lay out: a link to their own directory is followed,
// and the lock and the marker land where a peer given the real path finds them.
TEST(ExplicitSigninDir, LinkToOwnDirectoryIsFollowed) {
  ScratchDir scratch;
  // The scratch path is resolved first because it may itself contain links, and signin_dir is
  // expected to return the fully resolved form.
  const std::string real = real_path(scratch.path()) + "/real";
  ASSERT_EQ(mkdir(real.c_str(), 0700), 0);
  ASSERT_EQ(symlink(real.c_str(), (scratch / "link").c_str()), 0);
  std::int64_t last = 0;
  // Four spellings of one directory must give one path without a trailing slash. The lock is
  // released within each pass, so the next can take it with a wait of zero.
  for (const std::string& named : {scratch / "link", scratch / "link/", real + "/", real}) {
    SCOPED_TRACE(named);
    EnvGuard env({{"KAVRO_SIGNIN_DIR", named}});
    const std::string dir = signin_dir();
    EXPECT_EQ(dir, real);
    auto lock = acquire_device_lock(dir, std::chrono::milliseconds(0));
    ASSERT_TRUE(lock) << lock.error().text;
    EXPECT_EQ(read_text(real + "/device.lock"), std::to_string(getpid()) + "\n");
    advance_signed_out_at(dir);
    release_device_lock(*lock);
    // Strictly greater holds even when two passes fall within the same millisecond, since an
    // advance adds at least one to the previous value.
    EXPECT_GT(read_signed_out_at(real), last);
    last = read_signed_out_at(real);
    EXPECT_EQ(read_signed_out_at(signin_dir()), last);
  }
}

// Following the link does not widen what is accepted: the directory it leads to must still
// be this user's.
TEST(ExplicitSigninDir, LinkToAnotherUsersDirectoryIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give a directory away";
  ScratchDir scratch;
  const std::string other = scratch / "other";
  ASSERT_EQ(mkdir(other.c_str(), 0777), 0);
  // Written before the directory changes hands, so there is a real value of 5 behind the link that
  // a careless read would return.
  write_text(other + "/signed-out-at", "5\n");
  if (chown(other.c_str(), 65534, 65534) != 0) GTEST_SKIP() << "cannot change owner here";
  ASSERT_EQ(symlink(other.c_str(), (scratch / "link").c_str()), 0);
  // With a trailing slash the path already resolves to the directory behind the link, so looking
  // for a link would find none and the owner has to be checked.
  for (const std::string& named : {scratch / "link", scratch / "link/"}) {
    SCOPED_TRACE(named);
    EnvGuard env({{"KAVRO_SIGNIN_DIR", named}});
    auto lock = acquire_device_lock(signin_dir(), std::chrono::milliseconds(0));
    ASSERT_FALSE(lock);
    EXPECT_EQ(lock.error().kind, LockError::Kind::io);
    EXPECT_EQ(read_signed_out_at(signin_dir()), 0);
    advance_signed_out_at(signin_dir());
    EXPECT_EQ(read_text(other + "/signed-out-at"), "5\n");
    // lstat is used so that even a dangling link left under the lock's name would be noticed.
    struct stat st {};
    EXPECT_NE(lstat((other + "/device.lock").c_str(), &st), 0);
  }
}

// A directory the shell names itself, in a place others may write to, is never a link.
TEST(DefaultSigninDir, LinkIsNotFollowed) {
  ScratchDir scratch;
  ASSERT_EQ(mkdir((scratch / "real").c_str(), 0700), 0);
  EnvGuard env(
      {{"KAVRO_SIGNIN_DIR", std::nullopt}, {"XDG_RUNTIME_DIR", scratch.path()}, {"HOME", "/root"}});
  // The link is planted under exactly the name that signin_dir derives from this HOME.
  const std::string named = scratch / signin_dir_name("/root");
  ASSERT_EQ(symlink((scratch / "real").c_str(), named.c_str()), 0);
  // The path comes back unresolved, unlike an explicitly named one. That is what lets the lock and
  // marker functions see the link and refuse it.
  EXPECT_EQ(signin_dir(), named);
  EXPECT_FALSE(acquire_device_lock(signin_dir(), std::chrono::milliseconds(0)));
  advance_signed_out_at(signin_dir());
  struct stat st {};
  EXPECT_NE(lstat((scratch / "real/signed-out-at").c_str(), &st), 0);
  EXPECT_NE(lstat((scratch / "real/device.lock").c_str(), &st), 0);
}

struct MarkerCase {
  const char* name;
  std::string text;
  std::int64_t value;  // what read_signed_out_at gives
};

class MarkerText : public testing::TestWithParam<MarkerCase> {};

TEST_P(MarkerText, ReadsTheNumberOrZero) {
  ScratchDir dir;
  write_text(dir / "signed-out-at", GetParam().text);
  EXPECT_EQ(read_signed_out_at(dir.path()), GetParam().value);
}

// White space is trimmed at both ends, including the ideographic and no-break spaces, and one sign
// is allowed. Anything else gives 0, never a partial number: "12x" is not 12, and a value one past
// the largest is not clamped. The literal holding 42 is split because a hex escape would otherwise
// swallow the digits after it.
INSTANTIATE_TEST_SUITE_P(
    Table, MarkerText,
    testing::Values(MarkerCase{"blank_number_newline", " 17\n", 17}, MarkerCase{"plus", "+5", 5},
                    MarkerCase{"minus", "-3", -3},
                    MarkerCase{"unicode_space_around",
                               "\xe3\x80\x80"
                               "42\xc2\xa0\n",
                               42},
                    MarkerCase{"int64_max", "9223372036854775807\n", INT64_MAX},
                    MarkerCase{"overflow", "9223372036854775808\n", 0},
                    MarkerCase{"lone_plus", "+", 0}, MarkerCase{"lone_minus", "-", 0},
                    MarkerCase{"two_signs", "+-5", 0}, MarkerCase{"letters", "abc", 0},
                    MarkerCase{"digits_then_letters", "12x", 0},
                    MarkerCase{"inner_blank", "1 2", 0}, MarkerCase{"empty", "", 0},
                    MarkerCase{"not_utf8", "17\xff", 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Covers two separate misses: a directory that does not exist, and one that exists but holds no
// marker.
TEST(MarkerRead, MissingDirectoryOrFileIsZero) {
  ScratchDir dir;
  EXPECT_EQ(read_signed_out_at(dir / "absent"), 0);
  EXPECT_EQ(read_signed_out_at(dir.path()), 0);
}

// The directory itself is acceptable here; it is the marker file that is a link, and the 99 behind
// it must not be read.
TEST(MarkerRead, DoesNotFollowALinkedMarker) {
  ScratchDir dir;
  write_text(dir / "elsewhere", "99\n");
  ASSERT_EQ(symlink((dir / "elsewhere").c_str(), (dir / "signed-out-at").c_str()), 0);
  EXPECT_EQ(read_signed_out_at(dir.path()), 0);
}

// The result is the larger of the clock and the previous value plus one. From 5000 with the clock
// at 4000 that is 5001; from 0 it is 4000, as 1 is smaller. At INT64_MAX the value stays put,
// since adding one would overflow.
TEST(MarkerNextValue, GrowsByAtLeastOne) {
  EXPECT_EQ(next_signed_out_at(5000, 4000), 5001);  // clock behind the marker
  EXPECT_EQ(next_signed_out_at(0, 4000), 4000);
  EXPECT_EQ(next_signed_out_at(-3, -10), -2);
  EXPECT_EQ(next_signed_out_at(INT64_MAX, 4000), INT64_MAX);
}

TEST(MarkerAdvance, WritesTheClockOrPreviousPlusOne) {
  ScratchDir dir;
  // Two levels are missing here, so both have to be created.
  std::string marker_dir = dir / "nested/signin";
  std::int64_t before = now_millis();
  advance_signed_out_at(marker_dir);  // creates the directory
  std::int64_t first = read_signed_out_at(marker_dir);
  EXPECT_GE(first, before);
  EXPECT_LE(first, now_millis());
  EXPECT_EQ(read_text(marker_dir + "/signed-out-at"), std::to_string(first) + "\n");

  // A marker ahead of the clock still grows by one.
  std::int64_t ahead = now_millis() + 10'000'000;
  write_text(marker_dir + "/signed-out-at", std::to_string(ahead) + "\n");
  advance_signed_out_at(marker_dir);
  EXPECT_EQ(read_text(marker_dir + "/signed-out-at"), std::to_string(ahead + 1) + "\n");

  // A longer old text is replaced whole, not overwritten in place.
  write_text(marker_dir + "/signed-out-at", "00000000000000000000000001\n");
  // The old text reads as 1, so the clock wins, and the new number is shorter than the old text.
  // Writing in place would leave old digits behind it, which the exact comparison below would
  // catch.
  advance_signed_out_at(marker_dir);
  EXPECT_EQ(read_text(marker_dir + "/signed-out-at"),
            std::to_string(read_signed_out_at(marker_dir)) + "\n");
}

// A directory that is not a real directory of this user may have been planted by someone
// else in a shared temporary directory; nothing is read from or written into it.
TEST(MarkerAdvance, LeavesALinkedDirectoryAlone) {
  ScratchDir dir;
  ASSERT_EQ(mkdir((dir / "real").c_str(), 0700), 0);
  write_text(dir / "real/signed-out-at", "5\n");
  ASSERT_EQ(symlink((dir / "real").c_str(), (dir / "link").c_str()), 0);
  // The link is passed straight in, without signin_dir resolving it first, so it is refused even
  // though it leads to this user's own directory.
  EXPECT_EQ(read_signed_out_at(dir / "link"), 0);
  advance_signed_out_at(dir / "link");
  EXPECT_EQ(read_text(dir / "real/signed-out-at"), "5\n");
}

// The same refusal without any link: ownership alone is enough to rule a directory out. Only root
// can give a directory away, hence the skips.
TEST(MarkerAdvance, LeavesADirectoryOfAnotherUserAlone) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give a directory away";
  ScratchDir dir;
  std::string other = dir / "other";
  ASSERT_EQ(mkdir(other.c_str(), 0777), 0);
  write_text(other + "/signed-out-at", "5\n");
  if (chown(other.c_str(), 65534, 65534) != 0) GTEST_SKIP() << "cannot change owner here";
  EXPECT_EQ(read_signed_out_at(other), 0);
  advance_signed_out_at(other);
  EXPECT_EQ(read_text(other + "/signed-out-at"), "5\n");
}

TEST(NowMillis, FollowsTheWallClock) {
  auto wall = std::chrono::duration_cast<std::chrono::milliseconds>(
                  std::chrono::system_clock::now().time_since_epoch())
                  .count();
  // A second of slack allows for the time between the two readings. Present-day millisecond counts
  // are far below 2^53, so converting them to double loses nothing.
  EXPECT_NEAR(static_cast<double>(now_millis()), static_cast<double>(wall), 1000.0);
}

}  // namespace
}  // namespace kavro::signin
