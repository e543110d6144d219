// POSIX path text of the path plugin.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plugins/path_ops.h"

namespace paths = appframe::detail::paths;

namespace {

struct OneCase {
  std::string path, want;
};

TEST(PathOps, Normalize) {
  const OneCase cases[] = {
      {"", "."},           {".", "."},       {"./", "./"},
      {"/", "/"},          {"//", "/"},      {"///a//b", "/a/b"},
      {"a/./b", "a/b"},    {"a/../b", "b"},  {"a/..", "."},
      {"a/../", "./"},     {"../a", "../a"}, {"a/../../b", "../b"},
      {"..//..", "../.."}, {"/../a", "/a"},  {"/a/b/../../..", "/"},
      {"a/b/", "a/b/"},    {"/a/./", "/a/"}, {"a/.../b", "a/.../b"},
  };
  for (const auto& c : cases) EXPECT_EQ(paths::normalize(c.path), c.want) << c.path;
}

TEST(PathOps, DirnameAndExtname) {
  const OneCase dirnames[] = {
      {"", "."},      {"/", "/"},      {"//", "/"},    {"a", "."},      {"a/", "."},
      {"/a", "/"},    {"//a", "/"},    {"/a/b", "/a"}, {"/a/b/", "/a"}, {"a//b", "a"},
      {"a/b//", "a"}, {"/a//b", "/a"}, {"../a", ".."},
  };
  for (const auto& c : dirnames) EXPECT_EQ(paths::dirname(c.path), c.want) << c.path;
  const OneCase extnames[] = {
      {"a.txt", ".txt"}, {"a.b.c", ".c"}, {"a.", "."},   {".profile", ""}, {"..", ""},
      {".", ""},         {"...", "."},    {"a/b", ""},   {"a.d/b", ""},    {"a/b.c/", ".c"},
      {"", ""},          {"/", ""},       {"..a", ".a"},
  };
  for (const auto& c : extnames) EXPECT_EQ(paths::extname(c.path), c.want) << c.path;
}

TEST(PathOps, Basename) {
  struct Case {
    std::string path, ext, want;
  };
  const Case cases[] = {
      {"", "", "."},
      {"/", "", "/"},
      {"a", "", "a"},
      {"/a/b", "", "b"},
      {"/a/b//", "", "b"},
      {"a.txt", ".txt", "a"},
      {".txt", ".txt", ".txt"},
      {"a.txt", "txt", "a."},
      {"a.txt", ".md", "a.txt"},
      {"/x/a.txt/", ".txt", "a"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(paths::basename(c.path, c.ext), c.want) << c.path << " " << c.ext;
  }
}

TEST(PathOps, JoinAndResolve) {
  struct Case {
    std::vector<std::string> parts;
    std::string join, resolve;
  };
  // Resolved against the working directory "/home/u".
  const Case cases[] = {
      {{}, ".", "/home/u"},
      {{"", ""}, ".", "/home/u"},
      {{"a", "b"}, "a/b", "/home/u/a/b"},
      {{"/a", "/b"}, "/a/b", "/b"},
      {{"/a", "/b", "c"}, "/a/b/c", "/b/c"},
      {{"a", "", "b/"}, "a/b/", "/home/u/a/b"},
      {{"a", "..", ".."}, "..", "/home"},
      {{"/", "..", "x"}, "/x", "/x"},
      {{"/a/b", "../../.."}, "/", "/"},
      {{"a/", "../b/"}, "b/", "/home/u/b"},
  };
  for (const auto& c : cases) {
    std::string shown;
    for (const auto& p : c.parts) shown += "[" + p + "]";
    EXPECT_EQ(paths::join(c.parts), c.join) << shown;
    EXPECT_EQ(paths::resolve(c.parts, "/home/u"), c.resolve) << shown;
  }
}

TEST(PathOps, IsAbsolute) {
  for (const char* p : {"/", "/a", "//a"}) EXPECT_TRUE(paths::is_absolute(p)) << p;
  for (const char* p : {"", "a", "./a", "~/a"}) EXPECT_FALSE(paths::is_absolute(p)) << p;
}

}  // namespace
