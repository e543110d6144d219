// The shared sign-in record and its stored text form. The text form and the validity rules
// are shared with the maker's other desktop shells, so they must stay byte-exact.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kavro::signin {

struct SharedRecord {
  std::uint8_t v = 1;
  std::string user_id;
  std::string refresh_token;
  std::int64_t updated_at = 0;

  bool operator==(const SharedRecord&) const = default;
};

// 1 to 64 bytes of A-Z a-z 0-9 _ -.
bool is_valid_user_id(std::string_view user_id);
// 16 to 4096 bytes of A-Z a-z 0-9 + - . / = _ ~.
bool is_valid_refresh_token(std::string_view token);
// Both fields valid and v == 1: what a stored record must satisfy to count.
bool is_valid_stored_record(const SharedRecord& record);

// A record with v 1, the two texts and updated_at = now_millis(); nullopt when either text
// breaks the validity rules.
std::optional<SharedRecord> new_shared_record(std::string_view user_id,
                                              std::string_view refresh_token);

// Compact object, members in the order v, user_id, refresh_token, updated_at.
std::string shared_record_to_json(const SharedRecord& record);

// Parses a stored text: the object form or the array form, with surrounding JSON white space.
// Duplicate known keys, non-integer numbers, out-of-range integers and trailing text are
// failures. Field values are not validated here (see is_valid_stored_record).
std::optional<SharedRecord> parse_shared_record(std::string_view text);

}  // namespace kavro::signin
