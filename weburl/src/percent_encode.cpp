/*
 * Decides which bytes of a URL component are written as %XX, and turns such triplets back into
 * bytes. The encode sets are spelled out once in in_set, folded into a table at compile time and
 * read through in_encode_set by both append_encoded functions. '%' belongs to none of the sets, so
 * existing triplets are not encoded twice.
 */
#include "percent_encode.h"

#include <array>

namespace weburl::detail {
namespace {

constexpr bool contains(std::string_view chars, int c) {
  return chars.find(static_cast<char>(c)) != std::string_view::npos;
}

// The sets build on one another, query within path within userinfo, so a character added to one
// also reaches the wider ones.
constexpr bool in_set(int c, EncodeSet set) {
  const bool c0 = c < 0x20 || c > 0x7e;
  const bool query = c0 || contains(" \"#<>", c);
  const bool path = query || contains("?^`{}", c);
  switch (set) {
    case EncodeSet::kC0Control:
      return c0;
    case EncodeSet::kFragment:
      return c0 || contains(" \"<>`", c);
    case EncodeSet::kQuery:
      return query;
    case EncodeSet::kSpecialQuery:
      return query || c == '\'';
    case EncodeSet::kPath:
      return path;
    case EncodeSet::kUserinfo:
      return path || contains("/:;=@[\\]|", c);
  }
  return true;
}

// One bit per set for each byte, so a lookup is a load and a shift.
constexpr std::array<std::uint8_t, 256> make_table() {
  std::array<std::uint8_t, 256> t{};
  for (int c = 0; c < 256; ++c) {
    // kUserinfo must stay the last enumerator, and a byte has room for eight sets. For '#' the
    // bits of kQuery to kUserinfo are set: 4 + 8 + 16 + 32 = 0x3C.
    for (int s = 0; s <= static_cast<int>(EncodeSet::kUserinfo); ++s) {
      if (in_set(c, static_cast<EncodeSet>(s))) t[c] |= static_cast<std::uint8_t>(1u << s);
    }
  }
  return t;
}

constexpr std::array<std::uint8_t, 256> kTable = make_table();

constexpr char kHex[] = "0123456789ABCDEF";

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

bool in_encode_set(unsigned char c, EncodeSet set) {
  return (kTable[c] >> static_cast<int>(set)) & 1u;
}

void append_encoded(std::string& out, unsigned char c, EncodeSet set) {
  if (in_encode_set(c, set)) {
    out.push_back('%');
    out.push_back(kHex[c >> 4]);
    out.push_back(kHex[c & 0xf]);
  } else {
    out.push_back(static_cast<char>(c));
  }
}

void append_encoded(std::string& out, std::string_view text, EncodeSet set) {
  // Runs that need no encoding are copied whole; most text is one such run.
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (!in_encode_set(c, set)) continue;
    out.append(text.data() + start, i - start);
    append_encoded(out, c, set);
    start = i + 1;
  }
  out.append(text.data() + start, text.size() - start);
}

std::string percent_decode(std::string_view text) {
  if (text.find('%') == std::string_view::npos) return std::string(text);
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A '%' without two characters after it is copied as it is. Decoded bytes are not looked at
    // again: "%2541" gives "%41".
    if (text[i] == '%' && i + 2 < text.size()) {
      const int hi = hex_value(text[i + 1]);
      const int lo = hex_value(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

}  // namespace weburl::detail
