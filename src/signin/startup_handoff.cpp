/*
 * Runs refresh, store and mint as one sequence under the device lock and turns the ticket into an
 * address, or into an outcome that is only logged. The entry function opens the context and sets
 * LAST_SEEN, the step below it takes and gives back the lock, and the innermost one makes the
 * requests and vault writes. Failures travel up as StartOutcome values.
 */
#include "signin/startup_handoff.h"

#include <expected>
#include <utility>

#include "shared_signin/context.h"
#include "shared_signin/device_lock.h"
#include "shared_signin/record.h"
#include "shared_signin/signin_dir.h"
#include "shared_signin/url.h"
#include "signin/signin_log.h"

namespace kavro {
namespace {

using signin::NetFailure;
using signin::SigninContext;

// Everything done while the device lock is held, ending in the ticket.
std::expected<std::string, StartOutcome> refresh_and_mint(SigninContext& context) {
  // Two layers: the outer one fails when the vault cannot be read, the inner one is empty when
  // there is no record.
  auto loaded = signin::load_shared_record(context.vault);
  if (!loaded) return std::unexpected(StartOutcome::NoVault);
  if (!loaded->has_value()) return std::unexpected(StartOutcome::NoRecord);
  const signin::SharedRecord& record = **loaded;

  auto tokens = signin::refresh_session(context.http, record.refresh_token);
  if (!tokens) {
    // A bad reply counts as Offline too: only a refusal costs the user the stored record.
    if (tokens.error() != NetFailure::refused) return std::unexpected(StartOutcome::Offline);
    (void)signin::vault_erase(context.vault);
    return std::unexpected(StartOutcome::Refused);
  }

  // Stored before the ticket is requested, so that if minting fails offline the next start still
  // has the newest token.
  const auto rotated = signin::new_shared_record(record.user_id, tokens->refresh_token);
  if (!rotated) return std::unexpected(StartOutcome::NoVault);
  if (!signin::vault_store(context.vault, signin::shared_record_to_json(*rotated)))
    return std::unexpected(StartOutcome::NoVault);

  auto ticket = signin::mint_ticket(context.http, tokens->access_token);
  if (!ticket) {
    if (ticket.error() != NetFailure::refused) return std::unexpected(StartOutcome::Offline);
    (void)signin::vault_erase(context.vault);
    return std::unexpected(StartOutcome::Refused);
  }
  return std::move(*ticket);
}

std::expected<std::string, StartOutcome> handoff_locked(SigninContext& context,
                                                        const std::string& start_url) {
  auto lock = signin::acquire_device_lock(context.dir, context.lock_wait);
  if (!lock) return std::unexpected(StartOutcome::Busy);
  // No early return between here and the release: an error stays in `ticket`, so the lock is given
  // back on failure too.
  std::expected<std::string, StartOutcome> ticket = refresh_and_mint(context);
  if (ticket) *ticket = signin::session_handoff_url(*ticket, signin::same_origin_path(start_url));
  signin::release_device_lock(*lock);
  return ticket;
}

}  // namespace

std::string_view start_outcome_word(StartOutcome outcome) {
  switch (outcome) {
    case StartOutcome::NoRecord:
      return "no-record";
    case StartOutcome::Refused:
      return "refused";
    case StartOutcome::Offline:
      return "offline";
    case StartOutcome::Busy:
      return "busy";
    case StartOutcome::NoVault:
      return "no-vault";
  }
  return "offline";
}

std::optional<std::string> signin_startup_handoff(const std::string& start_url) {
  SigninContext context = signin::open_signin_context();
  // The marker as it stands now counts as seen, so the watch reacts only to a later sign-out.
  signin::LAST_SEEN.exchange(signin::read_signed_out_at(context.dir));

  auto address = handoff_locked(context, start_url);
  if (!address) {
    signin_log(std::string("start: own sign-in (")
                   .append(start_outcome_word(address.error()))
                   .append(")"));
    return std::nullopt;
  }
  signin_log("start: shared session \u2192 ticket hand-off");
  return std::move(*address);
}

}  // namespace kavro
