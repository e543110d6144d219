// kavro_signin_state: whether a valid shared record is stored.
#include <nlohmann/json.hpp>

#include "appframe/window.h"
#include "main/own_main_page.h"
#include "shared_signin/context.h"
#include "signin/shared_signin_enabled.h"
#include "signin/signin_commands.h"

namespace kavro {

void kavro_signin_state(appframe::InvokeMessage& msg) {
  auto window = msg.window();
  if (!window) return msg.reject(window.error().message);
  if (!is_own_main_page(msg)) return msg.reject("no");
  bool signed_in = false;
  if (shared_signin_enabled()) {
    const signin::SigninContext context = signin::open_signin_context();
    // A store error reads as signed out; its text goes nowhere.
    const auto loaded = signin::load_shared_record(context.vault);
    signed_in = loaded && loaded->has_value();
  }
  msg.resolve(nlohmann::json{{"signed_in", signed_in}});
}

}  // namespace kavro
