// kavro_gate_open / kavro_gate_show and kavro_app_ready: the page on the panel's own host
// telling the shell it may show the window, or that it is ready.
#include "main/command_bodies.h"
#include "main/own_main_page.h"

#include "appframe/window.h"

namespace kavro {

void kavro_gate_open(appframe::InvokeMessage& msg) {
  auto window = msg.window();
  if (!window) return msg.reject(window.error().message);
  if (!is_own_main_page(msg)) return msg.reject("gate: not the application's own page");
  // Only shown: focus, size and position stay as they are.
  if (auto shown = window->show(); !shown) return msg.reject(shown.error().message);
  msg.resolve(nullptr);
}

void kavro_app_ready(appframe::InvokeMessage& msg) {
  auto window = msg.window();
  if (!window) return msg.reject(window.error().message);
  if (!is_own_main_page(msg)) return msg.reject("ready: not the application's own page");
  msg.resolve(nullptr);
}

}  // namespace kavro
