// The words the sign-in jobs reply and log, and the blank check of their inputs.
#pragma once

#include <string_view>

#include "shared_signin/context.h"
#include "shared_signin/net.h"

namespace kavro {

// refused → "refused", unreachable → "unavailable", bad response → "bad-reply".
signin::SigninError net_failure_error(signin::NetFailure failure);

// True when `text` is empty or only characters of the Unicode White_Space property.
bool is_blank(std::string_view text);

// The word of a job that ended without a result.
inline constexpr std::string_view kWorkerWord = "worker";

}  // namespace kavro
