// kavro_signin_forget and kavro_signin_forget_here: sign out everywhere.
#include <optional>
#include <string>
#include <utility>

#include "appframe/runtime.h"
#include "appframe/window.h"
#include "main/own_main_page.h"
#include "main/panel_url.h"
#include "shared_signin/signin_dir.h"
#include "signin/shared_signin_enabled.h"
#include "signin/signin_commands.h"
#include "signin/signin_jobs.h"
#include "signin/signin_log.h"
#include "signin/signin_words.h"

namespace kavro {
namespace {

using JobResult = std::expected<bool, signin::SigninError>;

void reply_forget(appframe::InvokeMessage& msg, const std::expected<bool, std::string>& result) {
  if (!result) return msg.reject(result.error());
  msg.resolve(*result);
}

// After this process's own sign-out: its watch must not take the new marker for one made
// elsewhere; then the page session goes and the page returns to the panel address.
void clear_this_window(appframe::Window& window) {
  signin::LAST_SEEN.exchange(signin::read_signed_out_at(signin::signin_dir()));
  signin_log("forget: this app clears its cookies now");
  (void)window.clear_all_browsing_data();
  (void)window.navigate(panel_url());
}

}  // namespace

void forget_shared_record(ForgetDone done) {
  if (!shared_signin_enabled()) return done(false);
  appframe::runtime::spawn_blocking<JobResult>(
      [dir = signin::signin_dir()]() mutable { return forget_worker(std::move(dir)); },
      [done = std::move(done)](std::optional<JobResult> result) mutable {
        if (!result) return done(std::unexpected(std::string(kWorkerWord)));
        if (!*result) return done(std::unexpected(std::string((*result).error().word())));
        done(**result);
      });
}

void kavro_signin_forget(appframe::InvokeMessage msg) {
  forget_shared_record([msg = std::move(msg)](std::expected<bool, std::string> result) mutable {
    reply_forget(msg, result);
  });
}

void kavro_signin_forget_here(appframe::InvokeMessage msg) {
  auto window = msg.window();
  if (!window) return msg.reject(window.error().message);
  if (!is_own_main_page(msg)) return msg.reject("no");
  forget_shared_record([msg = std::move(msg), window = std::move(*window)](
                           std::expected<bool, std::string> result) mutable {
    if (result) clear_this_window(window);
    reply_forget(msg, result);
  });
}

void launch_signin_forget(appframe::InvokeMessage& msg) {
  appframe::runtime::spawn(
      [task_msg = std::move(msg)]() mutable { kavro_signin_forget(std::move(task_msg)); });
}

void launch_signin_forget_here(appframe::InvokeMessage& msg) {
  appframe::runtime::spawn(
      [task_msg = std::move(msg)]() mutable { kavro_signin_forget_here(std::move(task_msg)); });
}

}  // namespace kavro
