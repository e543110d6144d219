// Asset decoding, MIME types, labels and event names.
#include <gtest/gtest.h>

#include "asset_scheme.h"
#include "events.h"
#include "labels.h"
#include "support/brotli_pack.h"

namespace {

TEST(Assets, BrotliRoundTripAndDamagedInput) {
  std::string big(300000, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>((i * 7919) % 251);
  std::string packed = appframe_test::brotli_pack(big);
  std::string out;
  ASSERT_TRUE(appframe::detail::brotli_decompress(packed, out));
  EXPECT_EQ(out, big);

  EXPECT_FALSE(appframe::detail::brotli_decompress(packed.substr(0, packed.size() / 2), out))
      << "a cut stream";
  EXPECT_FALSE(appframe::detail::brotli_decompress("not brotli", out));
  EXPECT_FALSE(appframe::detail::brotli_decompress(packed + "trailing", out));
}

TEST(Assets, MimeTypes) {
  const std::pair<const char*, const char*> cases[] = {
      {"/index.html", "text/html"},
      {"/a/app.JS", "text/javascript"},
      {"/style.css", "text/css"},
      {"/data.json", "application/json"},
      {"/icon.svg", "image/svg+xml"},
      {"/font.woff2", "font/woff2"},
      {"/font.woff", "font/woff"},
      {"/noext", "application/octet-stream"},
      {"/dir.d/file", "application/octet-stream"},
      {"/x.htmlx", "application/octet-stream"},
  };
  for (auto [path, type] : cases) EXPECT_EQ(appframe::detail::mime_type_for(path), type) << path;
}

TEST(Assets, AssetUrls) {
  EXPECT_EQ(appframe::detail::asset_url("index.html"), "appframe://localhost/index.html");
  EXPECT_EQ(appframe::detail::asset_url("/a/b.js"), "appframe://localhost/a/b.js");
}

TEST(Names, WindowLabelsAndEventNames) {
  const std::pair<std::string, bool> labels[] = {
      {"main", true},
      {"a/b:c_d-E9", true},
      {std::string(128, 'x'), true},
      {"", false},
      {std::string(129, 'x'), false},
      {"has space", false},
      {"dot.ted", false},
      {"é", false},
      {"tab\t", false},
  };
  for (auto& [label, ok] : labels)
    EXPECT_EQ(appframe::detail::valid_window_label(label), ok) << label;
  EXPECT_TRUE(appframe::detail::valid_event_name("kavro://update-progress"));
  EXPECT_FALSE(appframe::detail::valid_event_name(""));
  EXPECT_FALSE(appframe::detail::valid_event_name("a b"));
  EXPECT_FALSE(appframe::detail::valid_event_name("x');alert(1)//"));
}

}  // namespace
