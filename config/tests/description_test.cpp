#include <gtest/gtest.h>

#include <brotli/decode.h>
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>

#include "context_fixture.h"
#include "semver.h"

namespace kavro::config {
namespace {

using testing::built_context;

TEST(Description, IdentityAndSettings) {
  const auto& ctx = built_context();
  EXPECT_EQ(ctx.settings.product_name, "Kavro-internet");
  EXPECT_EQ(ctx.settings.version, "1.0.0");
  EXPECT_EQ(ctx.settings.identifier, "io.kavro.desktop.internet");
  EXPECT_TRUE(ctx.settings.inject_global_api);
  EXPECT_FALSE(ctx.settings.gtk_application_id_from_identifier);
  EXPECT_EQ(ctx.settings.frontend_dir, "../dist-stub");

  EXPECT_EQ(ctx.identity.name, "Kavro-internet");
  EXPECT_EQ(ctx.identity.version.major, 1u);
  EXPECT_EQ(ctx.identity.version.minor, 0u);
  EXPECT_EQ(ctx.identity.version.patch, 0u);
  EXPECT_EQ(ctx.identity.version.pre_release, "");
  EXPECT_EQ(ctx.identity.version.build_metadata, "");
  EXPECT_EQ(ctx.identity.authors, "Kavro");
  EXPECT_EQ(ctx.identity.description, "Kavro desktop standalone \u2014 internet");
  EXPECT_EQ(ctx.identity.description.size(), 37u);
  EXPECT_EQ(ctx.identity.package_name, "kavro_internet");

  EXPECT_TRUE(ctx.app_commands_checked);
  ASSERT_EQ(ctx.global_scripts.size(), 1u);
  EXPECT_EQ(ctx.global_scripts[0], appframe::global_api_script());
}

TEST(Description, BundleIconsAreFilesOfTheBuildMachine) {
  const std::vector<std::string> expected = {"32x32.png", "128x128.png", "128x128@2x.png",
                                             "icon.png", "icon.ico"};
  const auto& icons = built_context().settings.bundle_icons;
  ASSERT_EQ(icons.size(), expected.size());
  for (std::size_t i = 0; i < icons.size(); ++i) {
    EXPECT_EQ(icons[i], std::string(KAVRO_ICON_DIR) + "/desktop-icons/" + expected[i]);
    EXPECT_TRUE(icons[i].starts_with("/")) << icons[i];
    EXPECT_TRUE(std::ifstream(icons[i]).good()) << icons[i];
  }
}

TEST(SemVer, ParsesVersionTexts) {
  const struct {
    const char* text;
    std::uint64_t major, minor, patch;
    const char* pre;
    const char* build;
  } valid[] = {
      {"1.0.0", 1, 0, 0, "", ""},
      {"10.20.30", 10, 20, 30, "", ""},
      {"1.2.3-rc.1+build-5.x", 1, 2, 3, "rc.1", "build-5.x"},
      {"1.2.3-a-b", 1, 2, 3, "a-b", ""},
      {"1.2.3+001", 1, 2, 3, "", "001"},  // leading zeros are fine in build metadata
      {"18446744073709551615.0.0", 18446744073709551615u, 0, 0, "", ""},
  };
  for (const auto& c : valid) {
    auto v = parse_semver(c.text);
    ASSERT_TRUE(v.has_value()) << c.text << ": " << v.error();
    EXPECT_EQ(v->major, c.major) << c.text;
    EXPECT_EQ(v->minor, c.minor) << c.text;
    EXPECT_EQ(v->patch, c.patch) << c.text;
    EXPECT_EQ(v->pre_release, c.pre) << c.text;
    EXPECT_EQ(v->build_metadata, c.build) << c.text;
  }
  for (const char* text : {"1.0", "1.0.0.0", "01.0.0", "1.0.0-01", "1.0.0-", "1.0.0+", "1.0.0-a..b",
                           "1.0.0-a_b", "1..0", "v1.0.0", "", "1.0.0 ", "18446744073709551616.0.0"})
    EXPECT_FALSE(parse_semver(text).has_value()) << text;
}

TEST(Assets, PlaceholderPageIsAnEmptyDocumentOf472Bytes) {
  const auto& entries = built_context().assets.entries;
  ASSERT_EQ(entries.size(), 1u);
  const auto it = entries.find("/index.html");
  ASSERT_NE(it, entries.end());
  const std::string_view stored = it->second;

  std::string page(1024, '\0');
  std::size_t size = page.size();
  ASSERT_EQ(
      BrotliDecoderDecompress(stored.size(), reinterpret_cast<const std::uint8_t*>(stored.data()),
                              &size, reinterpret_cast<std::uint8_t*>(page.data())),
      BROTLI_DECODER_RESULT_SUCCESS);
  page.resize(size);
  EXPECT_LT(stored.size(), page.size());
  EXPECT_EQ(page.size(), 472u);

  // A doctype, comments, and an html element holding nothing but an empty body.
  const std::string without_comments =
      std::regex_replace(page, std::regex(R"(<!--[\s\S]*?-->)"), "");
  EXPECT_TRUE(std::regex_match(
      without_comments, std::regex(R"(\s*<!doctype html>\s*<html>\s*<body>\s*</body>\s*</html>\s*)",
                                   std::regex::icase)))
      << page;
}

struct PixbufDeleter {
  void operator()(GdkPixbuf* p) const { g_object_unref(p); }
};
using Pixbuf = std::unique_ptr<GdkPixbuf, PixbufDeleter>;

Pixbuf load_pixbuf(const std::string& path) {
  GError* error = nullptr;
  Pixbuf pixbuf(gdk_pixbuf_new_from_file(path.c_str(), &error));
  if (error != nullptr) {
    ADD_FAILURE() << path << ": " << error->message;
    g_error_free(error);
  }
  return pixbuf;
}

TEST(Icons, DefaultWindowIconHoldsThePixelsOfThe32PixelPng) {
  const appframe::Icon& icon = built_context().default_window_icon;
  EXPECT_EQ(icon.width, 32);
  EXPECT_EQ(icon.height, 32);
  ASSERT_EQ(icon.rgba.size(), 4096u);

  // An independent decoder must see the same pixels, unpremultiplied RGBA row by row.
  Pixbuf png = load_pixbuf(std::string(KAVRO_ICON_DIR) + "/desktop-icons/32x32.png");
  ASSERT_TRUE(png);
  ASSERT_TRUE(gdk_pixbuf_get_has_alpha(png.get()));
  ASSERT_EQ(gdk_pixbuf_get_width(png.get()), 32);
  ASSERT_EQ(gdk_pixbuf_get_height(png.get()), 32);
  const int stride = gdk_pixbuf_get_rowstride(png.get());
  const auto* pixels = gdk_pixbuf_read_pixels(png.get());
  for (int y = 0; y < 32; ++y) {
    const std::string_view row(reinterpret_cast<const char*>(pixels) + y * stride, 32 * 4);
    ASSERT_EQ(icon.rgba.substr(static_cast<std::size_t>(y) * 32 * 4, 32 * 4), row) << "row " << y;
  }
  // Not a blank image: the artwork has transparent corners and opaque content.
  EXPECT_EQ(icon.rgba[3], 0);
  EXPECT_EQ(static_cast<unsigned char>(icon.rgba[(16 * 32 + 16) * 4 + 3]), 255);
}

TEST(Icons, BundleFilesHaveTheirSizes) {
  const std::string dir = std::string(KAVRO_ICON_DIR) + "/desktop-icons/";
  const std::pair<const char*, int> pngs[] = {
      {"32x32.png", 32}, {"128x128.png", 128}, {"128x128@2x.png", 256}, {"icon.png", 512}};
  for (const auto& [name, size] : pngs) {
    Pixbuf p = load_pixbuf(dir + name);
    ASSERT_TRUE(p) << name;
    EXPECT_EQ(gdk_pixbuf_get_width(p.get()), size) << name;
    EXPECT_EQ(gdk_pixbuf_get_height(p.get()), size) << name;
  }

  // The ICO file: one directory entry, 256 x 256 (stored as 0), pointing at a PNG.
  std::ifstream in(dir + "icon.ico", std::ios::binary);
  const std::string ico((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GE(ico.size(), 22u);
  auto u16 = [&](std::size_t at) {
    return static_cast<unsigned>(static_cast<unsigned char>(ico[at]) |
                                 static_cast<unsigned char>(ico[at + 1]) << 8);
  };
  auto u32 = [&](std::size_t at) { return u16(at) | u16(at + 2) << 16; };
  EXPECT_EQ(u16(0), 0u);
  EXPECT_EQ(u16(2), 1u);
  ASSERT_EQ(u16(4), 1u);
  EXPECT_EQ(ico[6], 0);
  EXPECT_EQ(ico[7], 0);
  const std::size_t size = u32(14), offset = u32(18);
  ASSERT_EQ(offset + size, ico.size());
  const std::string png = ico.substr(offset, size);
  ASSERT_TRUE(png.starts_with("\x89PNG\r\n\x1a\n"));

  g_autoptr(GdkPixbufLoader) loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
  ASSERT_TRUE(gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(png.data()),
                                      png.size(), nullptr));
  ASSERT_TRUE(gdk_pixbuf_loader_close(loader, nullptr));
  GdkPixbuf* inner = gdk_pixbuf_loader_get_pixbuf(loader);
  ASSERT_NE(inner, nullptr);
  EXPECT_EQ(gdk_pixbuf_get_width(inner), 256);
  EXPECT_EQ(gdk_pixbuf_get_height(inner), 256);
}

}  // namespace
}  // namespace kavro::config
