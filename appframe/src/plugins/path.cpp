#include "plugins/registry.h"

namespace appframe::detail {

// Registered so that its commands are told apart from an unknown plugin's; it answers
// none of them yet.
Plugin path_plugin() {
  return Plugin{"path", {}};
}

}  // namespace appframe::detail
