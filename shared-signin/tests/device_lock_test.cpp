#include "shared_signin/device_lock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "test_support.h"

extern char** environ;

namespace kavro::signin {
namespace {

using namespace std::chrono_literals;
using testing_support::read_text;
using testing_support::ScratchDir;
using testing_support::write_text;
using Clock = std::chrono::steady_clock;

bool exists(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0;
}

// A lock file as another process would leave it, last modified `age` ago (negative: ahead).
void plant_lock(const std::string& dir, std::chrono::seconds age) {
  std::filesystem::create_directories(dir);
  std::string path = dir + "/device.lock";
  write_text(path, "12345\n");
  auto when = std::chrono::system_clock::now() - age;
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(when.time_since_epoch()).count();
  timespec times[2] = {{ns / 1'000'000'000, ns % 1'000'000'000},
                       {ns / 1'000'000'000, ns % 1'000'000'000}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

TEST(LockIsStale, OnlyStrictlyOlderThanTwentySeconds) {
  auto now = std::chrono::system_clock::now();
  EXPECT_FALSE(lock_is_stale(now, now));
  EXPECT_FALSE(lock_is_stale(now - 20s, now));
  EXPECT_TRUE(lock_is_stale(now - 20s - 1us, now));
  EXPECT_TRUE(lock_is_stale(now - 21s, now));
  EXPECT_FALSE(lock_is_stale(now + 1h, now));
}

TEST(DeviceLock, TakesAndReleasesTheFile) {
  ScratchDir scratch;
  std::string dir = scratch / "a/b/signin";
  auto lock = acquire_device_lock(dir, 0ms);
  ASSERT_TRUE(lock) << lock.error().text;
  EXPECT_TRUE(lock->armed());
  EXPECT_EQ(lock->path(), dir + "/device.lock");
  EXPECT_EQ(read_text(lock->path()), std::to_string(getpid()) + "\n");
  struct stat st {};
  ASSERT_EQ(stat(dir.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  release_device_lock(*lock);
  EXPECT_FALSE(lock->armed());
  EXPECT_FALSE(exists(dir + "/device.lock"));
  release_device_lock(*lock);  // a second release does nothing

  // Released with the guard on every other path.
  {
    auto scoped = acquire_device_lock(dir, 0ms);
    ASSERT_TRUE(scoped);
    EXPECT_TRUE(exists(dir + "/device.lock"));
  }
  EXPECT_FALSE(exists(dir + "/device.lock"));
}

TEST(DeviceLock, MovedGuardReleasesOnce) {
  ScratchDir scratch;
  auto lock = acquire_device_lock(scratch.path(), 0ms);
  ASSERT_TRUE(lock);
  DeviceLock moved = std::move(*lock);
  EXPECT_FALSE(lock->armed());
  EXPECT_TRUE(moved.armed());
  release_device_lock(*lock);
  EXPECT_TRUE(exists(scratch / "device.lock"));
  release_device_lock(moved);
  EXPECT_FALSE(exists(scratch / "device.lock"));
}

TEST(DeviceLock, SecondTakerInTheSameProcessWaits) {
  ScratchDir scratch;
  auto first = acquire_device_lock(scratch.path(), 0ms);
  ASSERT_TRUE(first);
  auto second = acquire_device_lock(scratch.path(), 100ms);
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().kind, LockError::Kind::busy);
}

struct PlantedCase {
  const char* name;
  std::chrono::seconds age;
  std::chrono::milliseconds wait;
  bool taken;
};

class PlantedLock : public testing::TestWithParam<PlantedCase> {};

TEST_P(PlantedLock, StaleIsTakenAtOnceElseWaitThenBusy) {
  const auto& c = GetParam();
  ScratchDir scratch;
  plant_lock(scratch.path(), c.age);
  auto start = Clock::now();
  auto lock = acquire_device_lock(scratch.path(), c.wait);
  auto elapsed = Clock::now() - start;
  if (c.taken) {
    ASSERT_TRUE(lock);
    EXPECT_EQ(read_text(scratch / "device.lock"), std::to_string(getpid()) + "\n");
    EXPECT_LT(elapsed, 1s);  // no pause before a stale take-over
  } else {
    ASSERT_FALSE(lock);
    EXPECT_EQ(lock.error().kind, LockError::Kind::busy);
    EXPECT_GE(elapsed, c.wait);
    EXPECT_EQ(read_text(scratch / "device.lock"), "12345\n");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, PlantedLock,
    testing::Values(PlantedCase{"stale_21s_wait_0", 21s, 0ms, true},
                    PlantedCase{"stale_hour_wait_3s", 3600s, SIGNIN_LOCK_WAIT, true},
                    PlantedCase{"fresh_19s_wait_0", 19s, 0ms, false},
                    PlantedCase{"fresh_0s_short_wait", 0s, 300ms, false},
                    PlantedCase{"future_full_wait", -60s, SIGNIN_LOCK_WAIT, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DeviceLock, FreshLockElsewhereGivesBusyAfterTheFullWait) {
  ScratchDir scratch;
  plant_lock(scratch.path(), 0s);
  auto start = Clock::now();
  auto lock = acquire_device_lock(scratch.path(), SIGNIN_LOCK_WAIT);
  auto elapsed = Clock::now() - start;
  ASSERT_FALSE(lock);
  EXPECT_EQ(lock.error().kind, LockError::Kind::busy);
  EXPECT_GE(elapsed, SIGNIN_LOCK_WAIT);
  EXPECT_LT(elapsed, SIGNIN_LOCK_WAIT + 2s);
}

// A stale entry that cannot be removed (here a directory in the lock's place) must count
// against the wait instead of being retried for ever.
TEST(DeviceLock, UnremovableStaleLockCountsAgainstTheWait) {
  ScratchDir scratch;
  std::string path = scratch / "device.lock";
  ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
  timespec old[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), old, 0), 0);
  auto lock = acquire_device_lock(scratch.path(), 200ms);
  ASSERT_FALSE(lock);
  EXPECT_EQ(lock.error().kind, LockError::Kind::busy);
}

// After losing the lock to a stale take-over, the old holder's release must not remove the
// new holder's file.
TEST(DeviceLock, ReleaseLeavesAnotherHoldersFile) {
  ScratchDir scratch;
  auto mine = acquire_device_lock(scratch.path(), 0ms);
  ASSERT_TRUE(mine);
  // A take-over only happens long after the file was made; the file system then often hands
  // the freed inode number straight to the new file.
  std::this_thread::sleep_for(50ms);
  ASSERT_EQ(unlink(mine->path().c_str()), 0);
  write_text(mine->path(), "999\n");  // the newer holder's lock
  release_device_lock(*mine);
  EXPECT_FALSE(mine->armed());
  EXPECT_EQ(read_text(scratch / "device.lock"), "999\n");
}

// Several processes that find the same abandoned lock at the same moment: each takes it
// over, so one may remove the file another has just created in its place. Whoever gets the
// lock marks that it is inside; a second holder at the same time finds the mark.
TEST(DeviceLock, ContendersForAStaleLockNeverHoldItTogether) {
  constexpr int kRounds = 100;
  constexpr int kContenders = 8;
  constexpr int kOverlap = 1;
  int overlapping_rounds = 0;
  for (int round = 0; round < kRounds; ++round) {
    ScratchDir scratch;
    std::string dir = scratch / "signin";
    plant_lock(dir, 30s);
    std::string inside = scratch / "inside";
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    std::vector<pid_t> children;
    for (int i = 0; i < kContenders; ++i) {
      pid_t pid = fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) {
        close(go[1]);
        char byte;
        (void)!read(go[0], &byte, 1);  // all start when the pipe closes
        // One attempt each: only the take-over of the stale file is raced.
        auto lock = acquire_device_lock(dir, 0ms);
        if (!lock) _exit(0);
        int mark = open(inside.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        if (mark < 0) _exit(kOverlap);
        close(mark);
        usleep(3000);
        unlink(inside.c_str());
        release_device_lock(*lock);
        _exit(0);
      }
      children.push_back(pid);
    }
    close(go[0]);
    close(go[1]);
    bool overlapped = false;
    for (pid_t pid : children) {
      int status = 0;
      ASSERT_EQ(waitpid(pid, &status, 0), pid);
      ASSERT_TRUE(WIFEXITED(status));
      if (WEXITSTATUS(status) == kOverlap) overlapped = true;
    }
    if (overlapped) ++overlapping_rounds;
  }
  EXPECT_EQ(overlapping_rounds, 0) << "rounds in which two processes held the lock at once";
}

struct BadDirCase {
  const char* name;
  void (*make)(const ScratchDir& scratch, const std::string& dir);
};

class UnusableDirectory : public testing::TestWithParam<BadDirCase> {};

TEST_P(UnusableDirectory, GivesIoAndCreatesNothing) {
  ScratchDir scratch;
  std::string dir = scratch / "signin";
  GetParam().make(scratch, dir);
  auto lock = acquire_device_lock(dir, 0ms);
  ASSERT_FALSE(lock);
  EXPECT_EQ(lock.error().kind, LockError::Kind::io);
  EXPECT_FALSE(lock.error().text.empty());
  EXPECT_FALSE(exists(scratch / "target/device.lock"));
}

INSTANTIATE_TEST_SUITE_P(
    Table, UnusableDirectory,
    testing::Values(BadDirCase{"link_to_a_directory",
                               [](const ScratchDir& s, const std::string& dir) {
                                 ASSERT_EQ(mkdir((s / "target").c_str(), 0700), 0);
                                 ASSERT_EQ(symlink((s / "target").c_str(), dir.c_str()), 0);
                               }},
                    BadDirCase{
                        "regular_file",
                        [](const ScratchDir&, const std::string& dir) { write_text(dir, "x"); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DeviceLock, DirectoryOfAnotherUserGivesIo) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give a directory away";
  ScratchDir scratch;
  std::string dir = scratch / "other";
  ASSERT_EQ(mkdir(dir.c_str(), 0777), 0);
  ASSERT_EQ(chmod(dir.c_str(), 0777), 0);
  if (chown(dir.c_str(), 65534, 65534) != 0) GTEST_SKIP() << "cannot change owner here";
  auto lock = acquire_device_lock(dir, 0ms);
  ASSERT_FALSE(lock);
  EXPECT_EQ(lock.error().kind, LockError::Kind::io);
  EXPECT_FALSE(exists(dir + "/device.lock"));
  struct stat st {};
  ASSERT_EQ(stat(dir.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0777u);  // not taken over either
}

// Runs one lock worker per entry of `dirs`, each doing `cycles` increments of `counter`
// under the lock of its directory, and waits for all of them.
void run_lock_workers(const std::vector<std::string>& dirs, const std::string& counter,
                      int cycles) {
  std::vector<pid_t> children;
  for (const auto& dir : dirs) {
    std::vector<std::string> args = {LOCK_WORKER_PATH, dir, counter, std::to_string(cycles)};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, LOCK_WORKER_PATH, nullptr, nullptr, argv.data(), environ), 0);
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
}

// N processes each doing M increments of a shared counter under the lock lose none.
TEST(DeviceLock, SerialisesProcesses) {
  constexpr int kProcesses = 6;
  constexpr int kCycles = 40;
  ScratchDir scratch;
  std::string dir = scratch / "signin";
  std::string counter = scratch / "counter";
  write_text(counter, "0\n");
  run_lock_workers(std::vector<std::string>(kProcesses, dir), counter, kCycles);
  EXPECT_EQ(read_text(counter), std::to_string(kProcesses * kCycles) + "\n");
  EXPECT_FALSE(exists(dir + "/device.lock"));
}

// A user's KAVRO_SIGNIN_DIR that is a link to their own directory: shells that take it from
// the environment and peers given the directory it leads to share one lock.
TEST(DeviceLock, LinkedExplicitDirectoryIsSharedWithPeersOfTheRealPath) {
  constexpr int kCycles = 40;
  ScratchDir scratch;
  std::string real = scratch / "real";
  ASSERT_EQ(mkdir(real.c_str(), 0700), 0);
  ASSERT_EQ(symlink(real.c_str(), (scratch / "link").c_str()), 0);
  std::string counter = scratch / "counter";
  write_text(counter, "0\n");
  testing_support::EnvGuard env({{"KAVRO_SIGNIN_DIR", scratch / "link"}});
  const std::vector<std::string> dirs = {"-", real, "-", real, "-", real};
  run_lock_workers(dirs, counter, kCycles);
  EXPECT_EQ(read_text(counter), std::to_string(dirs.size() * kCycles) + "\n");
  EXPECT_FALSE(exists(real + "/device.lock"));
}

}  // namespace
}  // namespace kavro::signin
