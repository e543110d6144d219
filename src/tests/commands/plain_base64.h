// The chunk encoding decoded one symbol at a time, the plain way: what the fast decoder of
// the update commands must agree with (its unit test and its fuzz target compare them).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kavro {

inline std::optional<std::string> plain_decode(std::string_view data) {
  static const std::string_view abc =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  unsigned bits = 0;
  int pending = 0;
  for (char c : data) {
    if (c == '=') break;
    if (c == '\t' || c == '\n' || c == '\r' || c == ' ') continue;
    auto v = abc.find(c);
    if (v == std::string_view::npos) return std::nullopt;
    bits = (bits << 6) | static_cast<unsigned>(v);
    pending += 6;
    if (pending >= 8) {
      pending -= 8;
      out.push_back(static_cast<char>((bits >> pending) & 0xFF));
    }
  }
  return out;
}

}  // namespace kavro
