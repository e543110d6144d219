// The resources plugin: a page lets go of an image or a menu it made.
#include "plugins/plugin_support.h"
#include "plugins/registry.h"

namespace appframe::detail {
namespace {

void close(InvokeMessage& m) {
  if (!resource_arg(m)) return;
  resource_table(m.app()).close(**m.optional_u64("rid"));
  m.resolve(nullptr);
}

}  // namespace

Plugin resources_plugin() {
  return Plugin{"resources", {{"close", close}}};
}

}  // namespace appframe::detail
