// Sign-out everywhere: tell the origin, delete the shared record, advance the marker.
#pragma once

#include <expected>

#include "shared_signin/context.h"

namespace kavro::signin {

// Under the device lock: when a valid record is stored, asks the origin to end its session
// (whatever the answer), deletes the item (also an invalid one) and advances the signed-out
// marker. True when a valid record existed. Errors are busy (lock not obtained) or no-vault
// (the store could not be read or the item not deleted; the marker is then left alone).
std::expected<bool, SigninError> sign_out_everywhere(SigninContext& context);

}  // namespace kavro::signin
