// A fresh record, stamped with the time it was made.
#include "shared_signin/record.h"
#include "shared_signin/signin_dir.h"

namespace kavro::signin {

std::optional<SharedRecord> new_shared_record(std::string_view user_id,
                                              std::string_view refresh_token) {
  if (!is_valid_user_id(user_id) || !is_valid_refresh_token(refresh_token)) return std::nullopt;
  return SharedRecord{.v = 1,
                      .user_id = std::string(user_id),
                      .refresh_token = std::string(refresh_token),
                      .updated_at = now_millis()};
}

}  // namespace kavro::signin
