/*
 * Drives the update download from begin through chunks and check to starting the installer,
 * against real files in a fresh temporary directory. The fixture's UpdateSlot carries the current
 * download from call to call, and the tests compare error texts and returned values with what is
 * on disk. Several tests alter the directory between calls with links, pipes, renames or other
 * owners to pin down what is refused. Two need root and are skipped without it. The last test runs
 * small shell scripts that record their own command line.
 */
#include "main/update_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

namespace kavro {
namespace {

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_file(const fs::path& p, const std::string& text) {
  std::ofstream(p, std::ios::binary) << text;
}

// Polls for up to 200 × 25 ms, five seconds, because the installer runs as a process of its own.
// An empty file does not count yet: the shell creates the redirect target before echo writes to
// it.
bool wait_for_file(const fs::path& p) {
  for (int i = 0; i < 200; ++i) {
    if (fs::exists(p) && fs::file_size(p) > 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  return false;
}

// A private TMPDIR per test, so the update directory starts absent.
class UpdateFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/kavro-update-test-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    // Copied into a string before setenv, which may invalidate the pointer getenv gave. An unset
    // variable stays distinct from an empty one, so TearDown can restore either.
    old_tmpdir_ =
        std::getenv("TMPDIR") ? std::optional<std::string>(std::getenv("TMPDIR")) : std::nullopt;
    setenv("TMPDIR", root_.c_str(), 1);
    dir_ = root_ / "kavro-update";
  }
  void TearDown() override {
    if (old_tmpdir_)
      setenv("TMPDIR", old_tmpdir_->c_str(), 1);
    else
      unsetenv("TMPDIR");
    // The error_code overload keeps a failed removal from throwing out of TearDown.
    std::error_code ec;
    fs::remove_all(root_, ec);
  }

  // Gives "(ok)" for a success, so an unexpected one shows up as a text mismatch instead of
  // reading an error that is not there.
  std::string error_of(const appframe::Result<std::string>& r) {
    return r ? "(ok)" : r.error().message;
  }

  UpdateSlot slot_;
  fs::path root_, dir_;
  std::optional<std::string> old_tmpdir_;
};

TEST_F(UpdateFiles, DownloadAndCheck) {
  auto path = begin_download(slot_, "../../etc/Setup 1.2.deb", 6);
  ASSERT_TRUE(path) << error_of(path);
  // The directory parts and the space are dropped from the name, so the file lands directly in the
  // update directory.
  EXPECT_EQ(*path, (dir_ / "Setup1.2.deb").string());
  struct stat st {};
  ASSERT_EQ(lstat(dir_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // "QUJD" is base64 for "ABC": 3 of the 6 announced bytes, hence 50 percent.
  auto p1 = append_chunk(slot_, "QUJD");
  ASSERT_TRUE(p1) << p1.error().message;
  EXPECT_EQ(p1->received, 3u);
  EXPECT_EQ(p1->percent, 50);
  auto p2 = append_chunk(slot_, "");
  ASSERT_TRUE(p2);
  EXPECT_EQ(p2->received, 3u);
  // A rejected chunk must leave no trace: the next one takes the count from 3 to 6 and the file
  // reads "ABCDEF" with nothing in between.
  EXPECT_EQ(append_chunk(slot_, "QU!").error().message, "bad base64");
  auto p3 = append_chunk(slot_, "REVG");
  ASSERT_TRUE(p3);
  EXPECT_EQ(p3->received, 6u);
  EXPECT_EQ(p3->total, 6u);
  EXPECT_EQ(p3->percent, 100);
  EXPECT_EQ(read_file(*path), "ABCDEF");

  auto ready = check_download(slot_);
  ASSERT_TRUE(ready) << ready.error().message;
  EXPECT_EQ(ready->path, *path);
  EXPECT_EQ(ready->launch.argv, (std::vector<std::string>{"xdg-open", *path}));
  // The slot keeps its download.
  EXPECT_TRUE(check_download(slot_));
}

TEST_F(UpdateFiles, RefusalsBeforeAndAfterBegin) {
  EXPECT_EQ(append_chunk(slot_, "QUJD").error().message, "no download in progress");
  EXPECT_EQ(check_download(slot_).error().message, "no download in progress");
  EXPECT_EQ(error_of(begin_download(slot_, "...exe", 0)), "unsupported installer kind");
  EXPECT_EQ(error_of(begin_download(slot_, "!!", 0)), "bad installer name");
  // The limit counts the extension: 125 + 4 = 129 characters are refused, while 124 + 4 = 128
  // below are accepted.
  EXPECT_EQ(error_of(begin_download(slot_, std::string(125, 'a') + ".exe", 0)),
            "bad installer name");
  EXPECT_TRUE(begin_download(slot_, std::string(124, 'a') + ".exe", 0));
  // Names are refused before anything is written.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);

  ASSERT_TRUE(begin_download(slot_, "k.deb", 0));
  // With no chunk received the file is empty, which counts as incomplete even though the total is
  // unknown.
  EXPECT_EQ(check_download(slot_).error().message, "incomplete download");
}

TEST_F(UpdateFiles, SizeChecks) {
  ASSERT_TRUE(begin_download(slot_, "k.deb", 10));
  ASSERT_TRUE(append_chunk(slot_, "QUJD"));
  // The file holds the 3 bytes received, so it is not "incomplete"; it fails against the 10
  // announced at begin.
  EXPECT_EQ(check_download(slot_).error().message, "size mismatch");

  // Unknown total: every figure is -1 and the size test is skipped.
  auto path = begin_download(slot_, "k.deb", 0);
  ASSERT_TRUE(path);
  auto p = append_chunk(slot_, "QUJD");
  ASSERT_TRUE(p);
  EXPECT_EQ(p->percent, -1);
  EXPECT_TRUE(check_download(slot_));

  // Grown or shrunk behind the shell's back.
  write_file(*path, "ABCD");
  // The size on disk must equal the bytes received, here 3: four bytes fail just as the two below
  // do.
  EXPECT_EQ(check_download(slot_).error().message, "incomplete download");
  write_file(*path, "AB");
  EXPECT_EQ(check_download(slot_).error().message, "incomplete download");
  // Gone: the append does not create it again.
  fs::remove(*path);
  EXPECT_EQ(append_chunk(slot_, "QUJD").error().message, "No such file or directory (os error 2)");
  EXPECT_FALSE(fs::exists(*path));
}

TEST_F(UpdateFiles, BeginEmptiesAnEarlierFileAndReplacesTheDownload) {
  auto first = begin_download(slot_, "a.deb", 0);
  ASSERT_TRUE(first);
  ASSERT_TRUE(append_chunk(slot_, "QUJD"));
  auto again = begin_download(slot_, "a.deb", 0);
  ASSERT_TRUE(again);
  EXPECT_EQ(fs::file_size(*again), 0u);
  auto other = begin_download(slot_, "b.deb", 0);
  ASSERT_TRUE(other);
  // Unpadded "QQ" decodes to the single byte "A". It goes to the latest download only, so the
  // first file stays empty.
  ASSERT_TRUE(append_chunk(slot_, "QQ"));
  EXPECT_EQ(fs::file_size(*other), 1u);
  EXPECT_EQ(fs::file_size(*first), 0u);
}

TEST_F(UpdateFiles, PlantedSymlinksAreRefused) {
  fs::path target = root_ / "elsewhere";
  fs::create_directory(target);
  fs::create_directory_symlink(target, dir_);
  // The link is refused although it leads to a proper directory of the same user, and nothing is
  // created behind it.
  EXPECT_EQ(error_of(begin_download(slot_, "k.deb", 0)), "unsafe update directory");
  EXPECT_TRUE(fs::is_empty(target));

  fs::remove(dir_);
  auto path = begin_download(slot_, "k.deb", 0);
  ASSERT_TRUE(path);
  fs::path victim = root_ / "victim";
  write_file(victim, "keep");
  fs::remove(*path);
  fs::create_symlink(victim, *path);
  // Error 40 is ELOOP on Linux, which an open with O_NOFOLLOW gives when the last part of the path
  // is a link.
  EXPECT_EQ(append_chunk(slot_, "QUJD").error().message,
            "Too many levels of symbolic links (os error 40)");
  EXPECT_EQ(read_file(victim), "keep");
  EXPECT_EQ(check_download(slot_).error().message, "incomplete download");
  // Begin makes the download anew in the link's place; the link's target is left alone.
  ASSERT_TRUE(begin_download(slot_, "k.deb", 0));
  ASSERT_TRUE(append_chunk(slot_, "QUJD"));
  EXPECT_FALSE(fs::is_symlink(*path));
  EXPECT_EQ(read_file(victim), "keep");
}

TEST_F(UpdateFiles, OwnDirectoryOthersCouldWriteIsTightenedAndUsed) {
  fs::create_directory(dir_);
  for (mode_t mode : {0777, 0720, 0775}) {
    chmod(dir_.c_str(), mode);
    EXPECT_TRUE(begin_download(slot_, "k.deb", 0)) << std::oct << mode;
    struct stat st {};
    ASSERT_EQ(lstat(dir_.c_str(), &st), 0);
    // The mask 07777 also covers the setuid, setgid and sticky bits, so the mode must be exactly
    // 0700. The directory is kept from one round to the next, each loosening it again.
    EXPECT_EQ(st.st_mode & 07777, 0700u) << std::oct << mode;
  }
  fs::remove_all(dir_);
  write_file(dir_, "a file");
  // A plain file at the directory's name cannot be tightened into use, so begin refuses it.
  EXPECT_EQ(error_of(begin_download(slot_, "k.deb", 0)), "unsafe update directory");
}

// Others could write in a directory that was open to them: what they left at the download's
// name is never written through; the download is made anew beside it.
TEST_F(UpdateFiles, EntriesPlantedWhileTheDirectoryWasOpenAreReplaced) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to plant a file of another user";
  fs::create_directory(dir_);
  chmod(dir_.c_str(), 0775);
  write_file(dir_ / "k.deb", "planted");
  ASSERT_EQ(chown((dir_ / "k.deb").c_str(), 65534, 65534), 0);
  // This descriptor stays on the planted file even after its name is taken by another. Reading it
  // at the end tells a replaced file from one that was overwritten in place.
  int planted = open((dir_ / "k.deb").c_str(), O_RDONLY);
  ASSERT_GE(planted, 0);
  fs::path victim = root_ / "victim";
  write_file(victim, "keep");
  fs::create_symlink(victim, dir_ / "a.deb");
  // lchown changes the owner of the link itself; chown would follow it and give away the victim.
  ASSERT_EQ(lchown((dir_ / "a.deb").c_str(), 65534, 65534), 0);

  for (const char* name : {"k.deb", "a.deb"}) {
    SCOPED_TRACE(name);
    auto path = begin_download(slot_, name, 3);
    ASSERT_TRUE(path) << error_of(path);
    ASSERT_TRUE(append_chunk(slot_, "QUJD"));
    struct stat st {};
    ASSERT_EQ(lstat(path->c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_uid, geteuid());
    EXPECT_EQ(read_file(*path), "ABC");
    EXPECT_TRUE(check_download(slot_));
  }
  char kept[16] = {};
  // All 7 bytes of "planted" are still there, so begin neither truncated nor wrote to the old
  // file.
  EXPECT_EQ(pread(planted, kept, sizeof kept, 0), 7);
  EXPECT_STREQ(kept, "planted");
  close(planted);
  EXPECT_EQ(read_file(victim), "keep");
}

// A pipe or device at the download's name is refused at once and never written to, before
// begin or swapped in before a chunk. (A reader is kept open so that nothing blocks here.)
TEST_F(UpdateFiles, SpecialFilesAreRefusedNotWrittenThrough) {
  fs::create_directory(dir_);
  chmod(dir_.c_str(), 0700);
  fs::path fifo = dir_ / "k.deb";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // O_NONBLOCK lets the read end open without waiting for a writer. With a reader present a
  // writer's open would succeed, so the refusal has to come from the file's type.
  int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  EXPECT_EQ(error_of(begin_download(slot_, "k.deb", 0)), fifo.string() + " is not a regular file");

  auto path = begin_download(slot_, "a.deb", 0);
  ASSERT_TRUE(path);
  fs::remove(*path);
  // A rename keeps the same pipe, so `reader` would still see bytes written at the new name.
  fs::rename(fifo, *path);
  auto chunk = append_chunk(slot_, "QUJD");
  ASSERT_FALSE(chunk);
  EXPECT_EQ(chunk.error().message, *path + " is not a regular file");
  char buf[8];
  // 0 means no writer has the pipe open and -1 that there is one but no data; either way no byte
  // arrived.
  EXPECT_LE(read(reader, buf, sizeof buf), 0) << "nothing reached the pipe";
  close(reader);
  // Without a reader the open would wait for one: it must fail at once instead.
  chunk = append_chunk(slot_, "QUJD");
  ASSERT_FALSE(chunk);
  EXPECT_EQ(chunk.error().message, *path + " is not a regular file");
  EXPECT_EQ(check_download(slot_).error().message, "incomplete download");
}

// The directory checked at begin is the one written to: a path swapped afterwards can make
// the download fail, but never sends its bytes or its installer elsewhere.
TEST_F(UpdateFiles, SwappedDirectoryIsNeverWrittenThrough) {
  auto path = begin_download(slot_, "k.deb", 0);
  ASSERT_TRUE(path);
  ASSERT_TRUE(append_chunk(slot_, "QUJD"));
  fs::path elsewhere = root_ / "elsewhere";
  fs::create_directory(elsewhere);
  // Six bytes, as many as the finished "ABCDEF": a check that looked only at the path and the size
  // would accept this file.
  write_file(elsewhere / "k.deb", "UVWXYZ");
  fs::rename(dir_, root_ / "moved");
  fs::create_directory_symlink(elsewhere, dir_);

  auto chunk = append_chunk(slot_, "REVG");
  EXPECT_EQ(read_file(elsewhere / "k.deb"), "UVWXYZ");
  // The append may succeed or fail after the swap. If it succeeds, its bytes must be in the
  // directory that begin checked, now called "moved".
  if (chunk) {
    EXPECT_EQ(read_file(root_ / "moved" / "k.deb"), "ABCDEF");
  }
  EXPECT_EQ(check_download(slot_).error().message, "incomplete download");
  // Still only the file put there by the test: no new entry was made through the link.
  EXPECT_EQ(std::distance(fs::directory_iterator(elsewhere), fs::directory_iterator()), 1);
}

TEST_F(UpdateFiles, DirectoryOfAnotherUserIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give the directory away";
  fs::create_directory(dir_);
  // The mode is already the one begin wants, which leaves the owner as the only ground for
  // refusal.
  chmod(dir_.c_str(), 0700);
  ASSERT_EQ(chown(dir_.c_str(), 65534, 65534), 0);
  EXPECT_EQ(error_of(begin_download(slot_, "k.deb", 0)), "unsafe update directory");
  EXPECT_TRUE(fs::is_empty(dir_));
}

TEST_F(UpdateFiles, MissingParentsAreCreated) {
  // Neither "a" nor "b" exists yet, and the trailing slash must not show up doubled in the
  // returned path.
  setenv("TMPDIR", (root_ / "a/b/").c_str(), 1);
  auto path = begin_download(slot_, "k.deb", 0);
  ASSERT_TRUE(path) << error_of(path);
  EXPECT_EQ(*path, (root_ / "a/b/kavro-update/k.deb").string());
}

TEST_F(UpdateFiles, PoisonedSlotRefusesEverything) {
  ASSERT_TRUE(begin_download(slot_, "k.deb", 0));
  try {
    // The exception destroys the lock while the stack unwinds, and the slot must remember that. A
    // new begin does not clear the state either, as the first expectation below shows.
    UpdateSlotLock lock(slot_);
    throw std::runtime_error("failed while holding the slot");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(error_of(begin_download(slot_, "k.deb", 0)), "state poisoned");
  EXPECT_EQ(append_chunk(slot_, "QUJD").error().message, "state poisoned");
  EXPECT_EQ(check_download(slot_).error().message, "state poisoned");
}

TEST_F(UpdateFiles, StartingInstallers) {
  fs::path record = root_ / "record";
  // $0 is the path the script was started by and $* its arguments. Without arguments the line ends
  // in a space, which the AppImage expectation includes.
  std::string script = "#!/bin/sh\necho \"$0 $*\" > " + record.string() + "\n";
  std::string encoded;
  {
    // The page sends base64; encode the script the plain way.
    static const char* abc = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::uint32_t bits = 0;
    int n = 0;
    for (unsigned char c : script) {
      // Bytes enter at the low end and leave six bits at a time from the high end. Old bits
      // shifted out of the 32 do no harm, since fewer than six are ever pending here.
      bits = (bits << 8) | c;
      n += 8;
      while (n >= 6) encoded.push_back(abc[(bits >> (n -= 6)) & 63]);
    }
    // The 2 or 4 bits left over are filled up with zeros, and no "=" is added. For "A" alone, 01
    // becomes 010000, giving "QQ".
    if (n) encoded.push_back(abc[(bits << (6 - n)) & 63]);
  }

  // An AppImage is made executable and run with no argument.
  auto image = begin_download(slot_, "Kavro.AppImage", 0);
  ASSERT_TRUE(image);
  ASSERT_TRUE(append_chunk(slot_, encoded));
  auto ready = check_download(slot_);
  ASSERT_TRUE(ready);
  ASSERT_TRUE(start_installer(*ready)) << "AppImage";
  ASSERT_TRUE(wait_for_file(record));
  EXPECT_EQ(read_file(record), *image + " \n");
  struct stat st {};
  ASSERT_EQ(stat(image->c_str(), &st), 0);
  // Compared with 07777, so special bits would fail the test along with a missing execute bit.
  EXPECT_EQ(st.st_mode & 07777, 0755u);

  // An .exe that is not executable cannot be started.
  auto exe = begin_download(slot_, "Setup.exe", 0);
  ASSERT_TRUE(exe);
  ASSERT_TRUE(append_chunk(slot_, encoded));
  ready = check_download(slot_);
  ASSERT_TRUE(ready);
  auto refused = start_installer(*ready);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "Failed to start installer: Permission denied (os error 13)");
  // Made executable, it gets the three switches.
  fs::remove(record);
  chmod(exe->c_str(), 0700);
  // The earlier check result still serves: chmod changed the mode, not the path or the content.
  ASSERT_TRUE(start_installer(*ready));
  ASSERT_TRUE(wait_for_file(record));
  EXPECT_EQ(read_file(record), *exe + " /S /UPDATE /R\n");

  // A package goes to the opener found on PATH.
  fs::path bin = root_ / "bin";
  fs::create_directory(bin);
  write_file(bin / "xdg-open", script);
  chmod((bin / "xdg-open").c_str(), 0755);
  std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
  // PATH now holds only this directory, so a real opener on the machine cannot be started. The
  // stub needs no PATH itself: /bin/sh is named in full and echo is built into the shell.
  setenv("PATH", bin.c_str(), 1);
  auto deb = begin_download(slot_, "k.deb", 0);
  ASSERT_TRUE(deb);
  ASSERT_TRUE(append_chunk(slot_, "QUJD"));
  ready = check_download(slot_);
  ASSERT_TRUE(ready);
  // Removed before the start, or wait_for_file would return at once on the line left by the .exe
  // run.
  fs::remove(record);
  ASSERT_TRUE(start_installer(*ready));
  ASSERT_TRUE(wait_for_file(record));
  // $0 shows the full path, which proves that the bare name "xdg-open" was looked up on PATH.
  EXPECT_EQ(read_file(record), (bin / "xdg-open").string() + " " + *deb + "\n");
  // No opener at all.
  setenv("PATH", (root_ / "nothing").c_str(), 1);
  auto missing = start_installer(*ready);
  // Restored ahead of the assertion, which leaves the test at once when it fails and would carry
  // the broken PATH into later tests.
  setenv("PATH", old_path.c_str(), 1);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message,
            "Failed to start installer: No such file or directory (os error 2)");
}

}  // namespace
}  // namespace kavro
