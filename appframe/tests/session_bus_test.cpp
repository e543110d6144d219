// Which alternatives of a session bus address survive, against real files.
#include "session_bus.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// Builds real files in a fresh temporary directory, then runs each address through
// without_missing_sockets and compares what is left. The checks are EXPECTs, so one failing case
// still lets the others run and the directory be removed.
TEST(SessionBusAddress, AlternativesNamingMissingSocketsAreDropped) {
  char tmpl[] = "/tmp/appframe-bus-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const fs::path dir = tmpl;
  const std::string bus = (dir / "bus").string();
  std::ofstream(dir / "bus") << "";  // a dead socket is still a path the sandbox can bind
  fs::create_directory(dir / "percent dir");
  std::ofstream(dir / "percent dir" / "bus") << "";
  const std::string missing = (dir / "gone" / "bus").string();

  // An alternative that names no filesystem path (abstract, tcp, plain garbage) comes back
  // unchanged. A path is checked in its decoded form but returned as written: %75 is "u", so b%75s
  // finds the file "bus" and keeps its escape. In the last case the missing path and the empty
  // pieces go, leaving "garbage".
  const struct {
    std::string address, kept;
  } cases[] = {
      {"unix:path=/nonexistent/bus", ""},
      {"unix:path=" + missing, ""},
      {"unix:path=" + (dir / "no-socket").string(), ""},
      {"unix:path=" + bus, "unix:path=" + bus},
      {"unix:path=" + bus + ",guid=0123", "unix:path=" + bus + ",guid=0123"},
      {"unix:guid=0123,path=" + missing, ""},
      {"unix:path=" + missing + ";unix:path=" + bus, "unix:path=" + bus},
      {"unix:path=" + dir.string() + "/percent%20dir/bus",
       "unix:path=" + dir.string() + "/percent%20dir/bus"},
      {"unix:path=" + dir.string() + "/b%75s", "unix:path=" + dir.string() + "/b%75s"},
      {"unix:abstract=/tmp/dbus-x", "unix:abstract=/tmp/dbus-x"},
      {"tcp:host=localhost,port=1", "tcp:host=localhost,port=1"},
      {"garbage", "garbage"},
      {"unix:path=" + missing + ";;garbage;", "garbage"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(appframe::detail::without_missing_sockets(c.address), c.kept) << c.address;
  }
  fs::remove_all(dir);
}

}  // namespace
