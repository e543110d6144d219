/*
 * Decodes UTF-8 one character at a time and builds two helpers on that: a validity check for a
 * whole string and a trim of Unicode white space at both ends. Both move by the length the decoder
 * reports. Neither copies text, so the trimmed view points into the caller's buffer and must not
 * outlive it.
 */
#include "text.h"

#include <cstdint>
#include <optional>

namespace kavro::signin::detail {
namespace {

struct Decoded {
  char32_t cp;
  std::size_t len;
};

// Decodes one character starting at `at`; nullopt when the bytes there are not UTF-8.
std::optional<Decoded> decode_at(std::string_view s, std::size_t at) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  unsigned char b0 = byte(at);
  if (b0 < 0x80) return Decoded{b0, 1};
  std::size_t len;
  char32_t cp;
  char32_t min;
  // 0xC0 and 0xC1 are left out because they could only begin overlong forms of ASCII.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2, cp = b0 & 0x1F, min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3, cp = b0 & 0x0F, min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    return std::nullopt;
  }
  if (at + len > s.size()) return std::nullopt;
  for (std::size_t i = 1; i < len; ++i) {
    unsigned char b = byte(at + i);
    if ((b & 0xC0) != 0x80) return std::nullopt;
    cp = (cp << 6) | (b & 0x3F);
  }
  // The bytes E0 80 AF give cp 0x2F, below the minimum 0x800 for three bytes, so the overlong "/"
  // is rejected.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
  return Decoded{cp, len};
}

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

}  // namespace

bool is_utf8(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    auto d = decode_at(bytes, i);
    if (!d) return false;
    i += d->len;
  }
  return true;
}

std::string_view trim_unicode_space(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    auto d = decode_at(text, begin);
    if (!d || !is_white_space(d->cp)) break;
    begin += d->len;
  }
  std::size_t end = text.size();
  while (end > begin) {
    // Step back over continuation bytes to the start of the last character.
    std::size_t start = end - 1;
    while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80 &&
           end - start < 4)
      --start;
    auto d = decode_at(text, start);
    // The character must end exactly at `end`. In "a", 0x20, 0x80 the step back lands on the
    // space, which ends one byte short, so nothing is trimmed.
    if (!d || start + d->len != end || !is_white_space(d->cp)) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

}  // namespace kavro::signin::detail
