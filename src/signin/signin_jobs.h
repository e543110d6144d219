// The blocking sign-in jobs. Each opens its own sign-in context, does its secret-store,
// lock and network work on the calling thread (the run-time's blocking pool) and writes its
// one "[kavro-signin] " line after the device lock is released.
#pragma once

#include <expected>
#include <string>

#include "shared_signin/context.h"

namespace kavro {

// Publishes the page's session: mints a ticket from `access_token`, redeems it and stores
// the session's user id and refresh token as the shared record. True, or "bad-token" (blank
// token: no lock, no request), "busy", "refused", "unavailable", "bad-reply", "no-vault".
// A failure leaves the stored record as it was.
std::expected<bool, signin::SigninError> mint_worker(std::string dir, std::string access_token);

// The same from a ticket the page holds: redeems it and stores the record. "bad-ticket"
// for a blank ticket.
std::expected<bool, signin::SigninError> adopt_worker(std::string dir, std::string ticket);

// Signs out everywhere. Whether a valid record existed, or "busy" / "no-vault".
std::expected<bool, signin::SigninError> forget_worker(std::string dir);

}  // namespace kavro
