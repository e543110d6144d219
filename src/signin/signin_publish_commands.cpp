// kavro_signin_mint and kavro_signin_share: the page's session into the shared record.
#include <optional>
#include <string>
#include <utility>

#include "appframe/runtime.h"
#include "appframe/window.h"
#include "main/own_main_page.h"
#include "shared_signin/signin_dir.h"
#include "signin/shared_signin_enabled.h"
#include "signin/signin_commands.h"
#include "signin/signin_jobs.h"
#include "signin/signin_words.h"

namespace kavro {
namespace {

using JobResult = std::expected<bool, signin::SigninError>;
using Job = JobResult (*)(std::string dir, std::string input);

// The checks every publishing command makes, then `job` on the blocking pool. The calling
// window's handle stays with the message until the reply.
void publish(appframe::InvokeMessage msg, std::string_view key, Job job) {
  auto window = msg.window();
  if (!window) return msg.reject(window.error().message);
  auto input = msg.required_string(key);
  if (!input) return msg.reject(input.error().message);
  if (!is_own_main_page(msg)) return msg.reject("no");
  if (!shared_signin_enabled()) return msg.resolve(false);

  appframe::runtime::spawn_blocking<JobResult>(
      [job, dir = signin::signin_dir(), input = std::move(*input)]() mutable {
        return job(std::move(dir), std::move(input));
      },
      [msg = std::move(msg), window = std::move(*window)](std::optional<JobResult> result) mutable {
        if (!result) return msg.reject(std::string(kWorkerWord));
        if (!*result) return msg.reject(std::string((*result).error().word()));
        msg.resolve(true);
      });
}

}  // namespace

void kavro_signin_mint(appframe::InvokeMessage msg) {
  publish(std::move(msg), "access", &mint_worker);
}

void kavro_signin_share(appframe::InvokeMessage msg) {
  publish(std::move(msg), "ticket", &adopt_worker);
}

void launch_signin_share(appframe::InvokeMessage& msg) {
  appframe::runtime::spawn(
      [task_msg = std::move(msg)]() mutable { kavro_signin_share(std::move(task_msg)); });
}

}  // namespace kavro
