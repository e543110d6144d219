// Linked into every harness test: outside tests/harness/sandbox its tests do not run. Run
// directly on a desktop, they would reach the user's own keyring (and its unlock dialog), the
// real network and the real display.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace {

class SandboxGuard : public testing::Environment {
 public:
  void SetUp() override {
    const char* inside = std::getenv("KAVRO_HARNESS");
    if (inside == nullptr || std::strcmp(inside, "1") != 0) {
      FAIL() << "harness tests run inside the test sandbox only, e.g.\n"
                "  tests/harness/sandbox ctest --test-dir build/main -R NAME\n"
                "  tests/harness/sandbox path/to/test_executable";
    }
  }
};

[[maybe_unused]] testing::Environment* const guard =
    testing::AddGlobalTestEnvironment(new SandboxGuard);

}  // namespace
