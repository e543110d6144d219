// Percent-encode sets and percent-decoding of the URL Standard, on UTF-8 bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace weburl::detail {

enum class EncodeSet : std::uint8_t {
  kC0Control,
  kFragment,
  kQuery,
  kSpecialQuery,
  kPath,
  kUserinfo,
};

// True when byte `c` must be written as %XX in the given set. Every byte >= 0x80 is in every
// set, so percent-encoding UTF-8 byte by byte is the same as encoding code point by code point.
bool in_encode_set(unsigned char c, EncodeSet set);

// Appends `c`, percent-encoded when it is in `set`.
void append_encoded(std::string& out, unsigned char c, EncodeSet set);
void append_encoded(std::string& out, std::string_view text, EncodeSet set);

// Percent-decoding of bytes: "%XX" with two hex digits becomes the byte, anything else stays.
std::string percent_decode(std::string_view text);

}  // namespace weburl::detail
