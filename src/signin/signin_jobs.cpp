#include "signin/signin_jobs.h"

#include <string_view>
#include <utility>

#include "shared_signin/device_lock.h"
#include "shared_signin/record.h"
#include "shared_signin/sign_out.h"
#include "signin/signin_log.h"
#include "signin/signin_words.h"

namespace kavro {
namespace {

using signin::SigninContext;
using signin::SigninError;

// Redeems `ticket` and stores the session's user id and refresh token as the record. The
// session's access token is dropped.
std::expected<void, SigninError> redeem_and_store(SigninContext& context, std::string_view ticket) {
  auto session = signin::redeem_ticket(context.http, ticket);
  if (!session) return std::unexpected(net_failure_error(session.error()));
  const auto record = signin::new_shared_record(session->user_id, session->refresh_token);
  if (!record) return std::unexpected(SigninError::no_vault());
  if (!signin::vault_store(context.vault, signin::shared_record_to_json(*record)))
    return std::unexpected(SigninError::no_vault());
  return {};
}

std::expected<void, SigninError> mint_and_store(SigninContext& context,
                                                std::string_view access_token) {
  auto ticket = signin::mint_ticket(context.http, access_token);
  if (!ticket) return std::unexpected(net_failure_error(ticket.error()));
  return redeem_and_store(context, *ticket);
}

// Runs `steps` under the device lock, which is gone again when this returns.
template <class Steps>
std::expected<void, SigninError> under_device_lock(SigninContext& context, Steps steps) {
  auto lock = signin::acquire_device_lock(context.dir, context.lock_wait);
  if (!lock) return std::unexpected(SigninError::busy());
  auto outcome = steps();
  signin::release_device_lock(*lock);
  return outcome;
}

std::expected<bool, SigninError> finish(std::string_view job,
                                        const std::expected<void, SigninError>& outcome) {
  std::string line(job);
  if (outcome) {
    signin_log(line + "shared record written");
    return true;
  }
  signin_log(line.append(outcome.error().word()));
  return std::unexpected(outcome.error());
}

}  // namespace

std::expected<bool, SigninError> mint_worker(std::string dir, std::string access_token) {
  SigninContext context = signin::open_signin_context(std::move(dir));
  if (is_blank(access_token))
    return finish("mint: ", std::unexpected(SigninError::text("bad-token")));
  return finish("mint: ",
                under_device_lock(context, [&] { return mint_and_store(context, access_token); }));
}

std::expected<bool, SigninError> adopt_worker(std::string dir, std::string ticket) {
  SigninContext context = signin::open_signin_context(std::move(dir));
  if (is_blank(ticket)) return finish("adopt: ", std::unexpected(SigninError::text("bad-ticket")));
  return finish("adopt: ",
                under_device_lock(context, [&] { return redeem_and_store(context, ticket); }));
}

std::expected<bool, SigninError> forget_worker(std::string dir) {
  SigninContext context = signin::open_signin_context(std::move(dir));
  auto result = signin::sign_out_everywhere(context);
  if (!result) {
    signin_log(std::string("forget: ").append(result.error().word()));
    return result;
  }
  signin_log(*result ? "forget: record removed" : "forget: no record");
  return result;
}

}  // namespace kavro
