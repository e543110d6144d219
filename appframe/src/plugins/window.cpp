#include "plugins/registry.h"

namespace appframe::detail {

// Registered so that its commands are told apart from an unknown plugin's; it answers
// none of them yet.
Plugin window_plugin() {
  return Plugin{"window", {}};
}

}  // namespace appframe::detail
