#include "main/webkit_switches.h"

#include <cstdlib>
#include <initializer_list>

namespace kavro {

void set_env_to_one(const char* name) {
  ::setenv(name, "1", 1);
}

void set_webkit_switches() {
  for (const char* name : {"WEBKIT_DISABLE_DMABUF_RENDERER", "WEBKIT_DISABLE_COMPOSITING_MODE"}) {
    if (std::getenv(name) == nullptr) set_env_to_one(name);
  }
}

}  // namespace kavro
