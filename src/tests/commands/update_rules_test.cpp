#include "main/update_rules.h"

#include <gtest/gtest.h>

#include "main/system_error_text.h"
#include "plain_base64.h"

namespace kavro {
namespace {

TEST(InstallerName, Cleaning) {
  struct Case {
    std::string filename;
    std::string cleaned;
    bool kind_ok;
  } cases[] = {
      {"../../tmp/x/Setup 1.2.EXE", "Setup1.2.EXE", true},
      {"C:\\Users\\me\\kavro_setup-2.msi", "kavro_setup-2.msi", true},
      {"...exe", "exe", false},
      {".deb", "deb", false},
      {"\xDA\xA9\xD8\xA7\xD9\x88.deb", "deb", false},  // Persian letters, then ".deb"
      {"Kavro.AppImage", "Kavro.AppImage", true},
      {"..kavro.deb..", "kavro.deb", true},
      {"kavro.deb/", "", false},
      {"!!!", "", false},
      {"", "", false},
      {"a.b.c.tar.gz", "a.b.c.tar.gz", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(clean_installer_name(c.filename), c.cleaned) << c.filename;
    EXPECT_EQ(has_installer_kind(c.cleaned), c.kind_ok) << c.filename;
  }
}

TEST(InstallerName, KindsInOrder) {
  EXPECT_EQ(INSTALLER_KINDS[0], ".exe");
  EXPECT_EQ(INSTALLER_KINDS[1], ".msi");
  EXPECT_EQ(INSTALLER_KINDS[2], ".appimage");
  EXPECT_EQ(INSTALLER_KINDS[3], ".deb");
}

TEST(UpdateBase64, Rules) {
  struct Case {
    std::string data;
    std::optional<std::string> bytes;
  } cases[] = {
      {"QUJD", "ABC"},
      {"QUI=", "AB"},
      {"QUI", "AB"},
      {"QQ==", "A"},
      {"QQ==!!\x01\xFF junk", "A"},
      {"QQ=QUJD", "A"},
      {"Q", ""},
      {"", ""},
      {"Q U\tJ\nD\r", "ABC"},
      {" \n\r\t", ""},
      {"QU!JD", std::nullopt},
      {"!", std::nullopt},
      {"QUJD\v", std::nullopt},
      {"QUJD\f", std::nullopt},
      {"QU-_", std::nullopt},
      {"QUJD\xC3\xA9", std::nullopt},
      {"+/+/", std::string("\xFB\xFF\xBF", 3)},
      {"AAEC", std::string("\x00\x01\x02", 3)},
      {"SGVsbG8sIHdvcmxkIQ", "Hello, world!"},
  };
  for (const auto& c : cases) EXPECT_EQ(decode_update_base64(c.data), c.bytes) << c.data;
}

// The decoder takes whole groups of four on a fast path; it must agree with the plain
// one-symbol-at-a-time rule wherever blanks, "=" and refused bytes fall.
TEST(UpdateBase64, AgreesWithThePlainRuleOnMixedInput) {
  const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  const std::string rare = " \n\t\r=!-\x80\v";
  std::uint32_t x = 7;
  auto next = [&] { return x = x * 1103515245u + 12345u, x >> 8; };
  for (int round = 0; round < 3000; ++round) {
    std::string data;
    std::size_t len = next() % 64;
    for (std::size_t i = 0; i < len; ++i)
      data.push_back(next() % 12 == 0 ? rare[next() % rare.size()] : alphabet[next() % 64]);
    ASSERT_EQ(decode_update_base64(data), plain_decode(data)) << data;
  }
}

TEST(UpdateProgress, Percent) {
  struct Case {
    std::uint64_t received, total;
    std::int32_t percent;
  } cases[] = {
      {1, 3, 33}, {2, 3, 67}, {0, 3, 0},   {3, 3, 100},  {9, 3, 100},
      {5, 0, -1}, {0, 0, -1}, {1, 200, 1}, {1, 1000, 0}, {UINT64_MAX, UINT64_MAX, 100},
  };
  for (const auto& c : cases)
    EXPECT_EQ(update_percent(c.received, c.total), c.percent) << c.received << "/" << c.total;
}

TEST(UpdateProgress, WireText) {
  EXPECT_EQ(update_progress_json_text(make_update_progress(1, 3)),
            R"({"received":1,"total":3,"percent":33})");
  EXPECT_EQ(update_progress_json_text(make_update_progress(7, 0)),
            R"({"received":7,"total":0,"percent":-1})");
}

TEST(InstallerLaunch, VectorPerKind) {
  using V = std::vector<std::string>;
  struct Case {
    std::string path;
    V argv;
    bool search_path, make_executable;
  } cases[] = {
      {"/tmp/kavro-update/Setup.EXE",
       {"/tmp/kavro-update/Setup.EXE", "/S", "/UPDATE", "/R"},
       false,
       false},
      {"/tmp/kavro-update/a.msi", {"/tmp/kavro-update/a.msi", "/S", "/UPDATE", "/R"}, false, false},
      {"/tmp/kavro-update/K.AppImage", {"/tmp/kavro-update/K.AppImage"}, false, true},
      {"/tmp/kavro-update/k.deb", {"xdg-open", "/tmp/kavro-update/k.deb"}, true, false},
      {"/tmp/kavro-update/", {"xdg-open", "/tmp/kavro-update/"}, true, false},
  };
  for (const auto& c : cases) {
    auto launch = installer_launch(c.path);
    EXPECT_EQ(launch.argv, c.argv) << c.path;
    EXPECT_EQ(launch.search_path, c.search_path) << c.path;
    EXPECT_EQ(launch.make_executable, c.make_executable) << c.path;
  }
}

TEST(PathText, InvalidBytesBecomeReplacementCharacters) {
  EXPECT_EQ(lossy_utf8("/tmp/\xFF\xFEx/a.deb"), "/tmp/\xEF\xBF\xBD\xEF\xBF\xBDx/a.deb");
  EXPECT_EQ(lossy_utf8("/tmp/\xD8\xB3/a.deb"), "/tmp/\xD8\xB3/a.deb");
}

TEST(OsErrorText, SystemTextThenNumber) {
  EXPECT_EQ(system_error_text(ENOENT), "No such file or directory (os error 2)");
  EXPECT_EQ(system_error_text(EACCES), "Permission denied (os error 13)");
}

}  // namespace
}  // namespace kavro
