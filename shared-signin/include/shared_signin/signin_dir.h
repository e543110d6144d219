// The per-user sign-in directory, the signed-out-at marker in it and the wall clock used for
// both. The directory name and the marker format are shared with the maker's other shells.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kavro::signin {

// KAVRO_SIGNIN_DIR when set and not empty, with its links followed when it exists; else
// XDG_RUNTIME_DIR (when set and not empty) or the temporary directory, joined with
// "kavro-signin-" and the FNV-1a hash of HOME, never followed: the lock and the marker refuse
// it when it is a link. Never creates it.
std::string signin_dir();

// Low 32 bits of the 64-bit FNV-1a hash of `bytes`.
std::uint32_t fnv1a_low32(std::string_view bytes);
// "kavro-signin-" followed by fnv1a_low32(home) as eight lower-case hex digits.
std::string signin_dir_name(std::string_view home);

// Wall-clock milliseconds since the Unix epoch; 0 before the epoch.
std::int64_t now_millis();

// The marker's value in `dir`, or 0 when it is missing, unreadable or not a number.
std::int64_t read_signed_out_at(const std::string& dir);
// The number a marker text holds: surrounding Unicode white space, an optional sign, digits.
std::optional<std::int64_t> parse_signed_out_at(std::string_view text);
// The value the writer stores: the larger of `now` and previous + 1.
std::int64_t next_signed_out_at(std::int64_t previous, std::int64_t now);
// Makes the marker in `dir` strictly greater than before. Failures are ignored: a marker
// that cannot be written only means other shells do not notice the sign-out.
void advance_signed_out_at(const std::string& dir);

// The newest marker value this process has acted on. Written by exchange or compare-exchange
// from the start-up hand-off, the forget-here command and the sign-out watch; read by load.
extern std::atomic<std::int64_t> LAST_SEEN;

}  // namespace kavro::signin
