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

// Every case runs on each decoding path this CPU has: the vector one must accept, refuse
// and decode exactly as the scalar one does.
class UpdateBase64 : public testing::TestWithParam<Base64Path> {
 protected:
  void SetUp() override {
    if (!base64_path_available(GetParam())) GTEST_SKIP() << "this CPU lacks the path";
  }
  std::optional<std::string> decode(std::string_view data) const {
    return decode_update_base64(data, GetParam());
  }
};

INSTANTIATE_TEST_SUITE_P(Paths, UpdateBase64,
                         testing::Values(Base64Path::kScalar, Base64Path::kVector),
                         [](const auto& info) {
                           return info.param == Base64Path::kScalar ? "Scalar" : "Vector";
                         });

const std::string kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

TEST_P(UpdateBase64, Rules) {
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
  for (const auto& c : cases) EXPECT_EQ(decode(c.data), c.bytes) << c.data;
}

// The decoder takes whole groups of four, and blocks of 32 on the vector path; it must agree
// with the plain one-symbol-at-a-time rule wherever blanks, "=" and refused bytes fall, in
// short chunks and in ones long enough for several blocks.
TEST_P(UpdateBase64, AgreesWithThePlainRuleOnMixedInput) {
  const std::string rare = " \n\t\r=!-\x80\v";
  std::uint32_t x = 7;
  auto next = [&] { return x = x * 1103515245u + 12345u, x >> 8; };
  struct Shape {
    std::size_t max_len, rare_one_in;
  } shapes[] = {{64, 12}, {400, 150}, {2000, 900}};
  for (const auto& shape : shapes) {
    for (int round = 0; round < 3000; ++round) {
      std::string data;
      std::size_t len = next() % shape.max_len;
      for (std::size_t i = 0; i < len; ++i)
        data.push_back(next() % shape.rare_one_in == 0 ? rare[next() % rare.size()]
                                                       : kAlphabet[next() % 64]);
      ASSERT_EQ(decode(data), plain_decode(data)) << data;
    }
  }
}

// Each of the 256 byte values, at each place of a run long enough for vector blocks, is
// taken as the symbol it is, skipped, ends the data or refuses the chunk, as the plain rule
// says; the run's symbols cover the whole alphabet.
TEST_P(UpdateBase64, EveryByteAtEveryPlaceOfABlock) {
  const std::string run = kAlphabet + kAlphabet.substr(0, 32);
  for (int byte = 0; byte < 256; ++byte) {
    for (std::size_t at = 0; at < run.size(); ++at) {
      std::string data = run;
      data[at] = static_cast<char>(byte);
      ASSERT_EQ(decode(data), plain_decode(data)) << "byte " << byte << " at " << at;
    }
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
