#include "main/own_main_page.h"

#include "appframe/window.h"
#include "main/own_page_rule.h"

namespace kavro {

bool is_own_main_page(const appframe::InvokeMessage& call) {
  const auto window = call.window();
  if (!window) return false;
  return is_own_page(window->label(), call.caller_address());
}

}  // namespace kavro
