#include "main/own_main_page.h"

#include "main/own_page_rule.h"

namespace kavro {

bool is_own_main_page(const appframe::Window& window) {
  const auto address = window.url();
  if (!address) return false;
  return is_own_page(window.label(), *address);
}

}  // namespace kavro
