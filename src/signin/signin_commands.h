// The page's five sign-in commands. Every one but the state read runs as a run-time task
// whose job runs on the blocking pool; the task replies when the job has ended.
#pragma once

#include <expected>
#include <functional>
#include <string>

#include "appframe/invoke.h"

namespace kavro {

// Inline on the main thread, secret-store read included: {"signed_in": bool}; "no" when
// the caller is not the main window on the panel's own host. Takes no lock.
void kavro_signin_state(appframe::InvokeMessage& msg);

// Task bodies. `access` / `ticket` are required strings; true, "no", a job's word or
// "worker". false when sharing is off.
void kavro_signin_mint(appframe::InvokeMessage msg);
void kavro_signin_share(appframe::InvokeMessage msg);
// Sign out everywhere from any admitted window: whether a record existed, or a word.
void kavro_signin_forget(appframe::InvokeMessage msg);
// The same from the main window's own page, which then has its browsing data cleared and
// is sent to the panel address; on a failure the page keeps its session.
void kavro_signin_forget_here(appframe::InvokeMessage msg);

// Start the matching body as a run-time task and return at once.
void launch_signin_share(appframe::InvokeMessage& msg);
void launch_signin_forget(appframe::InvokeMessage& msg);
void launch_signin_forget_here(appframe::InvokeMessage& msg);

// Whether a record existed, or "worker" / a sign-in word; false at once when sharing is off.
// Runs forget_worker on the blocking pool; `done` runs on the task pool.
using ForgetDone = std::move_only_function<void(std::expected<bool, std::string>)>;
void forget_shared_record(ForgetDone done);

}  // namespace kavro
