// The start-up hand-off: signs the page in from the shared record before the main window
// exists.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kavro {

// Why no hand-off happened.
enum class StartOutcome { NoRecord, Refused, Offline, Busy, NoVault };

// "no-record", "refused", "offline", "busy", "no-vault".
std::string_view start_outcome_word(StartOutcome outcome);

// Sets LAST_SEEN from the signed-out marker, then under the device lock refreshes the
// stored session, stores the rotated refresh token and mints a ticket with the fresh access
// token. Gives the hand-off address (with the start address's path as where to go on), or
// nothing. Writes exactly one "[kavro-signin] start: ..." line, after the lock is released.
// A refusal of either request erases the record; every other failure leaves it as it was,
// except that a rotation already stored stays. Blocks the calling (main) thread.
std::optional<std::string> signin_startup_handoff(const std::string& start_url);

}  // namespace kavro
