#include "main/update_rules.h"

#include <unicode/utf8.h>

#include <cmath>

namespace kavro {

namespace {

bool is_ascii_alnum(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool ends_with(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

constexpr signed char kSkip = -1, kRefuse = -2;

// Symbol values, kSkip or kRefuse for every byte; "=" is handled before the lookup.
constexpr std::array<signed char, 256> make_base64_table() {
  std::array<signed char, 256> t{};
  for (auto& v : t) v = kRefuse;
  for (int i = 0; i < 26; ++i) {
    t['A' + i] = static_cast<signed char>(i);
    t['a' + i] = static_cast<signed char>(26 + i);
  }
  for (int i = 0; i < 10; ++i) t['0' + i] = static_cast<signed char>(52 + i);
  t['+'] = 62;
  t['/'] = 63;
  for (unsigned char c : {'\t', '\n', '\r', ' '}) t[c] = kSkip;
  return t;
}
constexpr auto kBase64 = make_base64_table();

// For the fast path: each symbol's six bits already at their place in a group of four, and
// kNotSymbol for every other byte, which survives OR-ing the group together.
constexpr std::uint32_t kNotSymbol = 1u << 24;
constexpr std::array<std::array<std::uint32_t, 256>, 4> make_group_tables() {
  std::array<std::array<std::uint32_t, 256>, 4> t{};
  for (int place = 0; place < 4; ++place) {
    for (int c = 0; c < 256; ++c) {
      const signed char v = kBase64[static_cast<std::size_t>(c)];
      t[place][c] = v < 0 ? kNotSymbol : static_cast<std::uint32_t>(v) << (18 - 6 * place);
    }
  }
  return t;
}
constexpr auto kGroup = make_group_tables();

std::uint32_t group_bits(const unsigned char* s) {
  return kGroup[0][s[0]] | kGroup[1][s[1]] | kGroup[2][s[2]] | kGroup[3][s[3]];
}

// Decodes into `dst`, which has room for data.size() / 4 * 3 + 3 bytes; the decoded size,
// or nullopt at a byte that is neither a symbol nor a blank.
std::optional<std::size_t> decode_into(std::string_view data, unsigned char* dst) {
  const auto* src = reinterpret_cast<const unsigned char*>(data.data());
  const std::size_t n = data.size();
  std::size_t i = 0, o = 0;
  std::uint32_t bits = 0;
  int pending = 0;
  for (;;) {
    // Whole groups of four symbols at a time while no bits are pending: the common case
    // of a chunk without blanks.
    while (pending == 0 && i + 4 <= n) {
      const std::uint32_t v = group_bits(src + i);
      if (v & kNotSymbol) break;
      dst[o] = static_cast<unsigned char>(v >> 16);
      dst[o + 1] = static_cast<unsigned char>(v >> 8);
      dst[o + 2] = static_cast<unsigned char>(v);
      o += 3;
      i += 4;
    }
    if (i >= n || src[i] == '=') break;
    int v = kBase64[src[i++]];
    if (v == kSkip) continue;
    if (v == kRefuse) return std::nullopt;
    bits = ((bits << 6) | static_cast<std::uint32_t>(v)) & 0xFFFFFF;
    pending += 6;
    if (pending >= 8) {
      pending -= 8;
      dst[o++] = static_cast<unsigned char>(bits >> pending);
    }
  }
  return o;
}

}  // namespace

std::string clean_installer_name(std::string_view filename) {
  auto slash = filename.find_last_of("/\\");
  if (slash != std::string_view::npos) filename.remove_prefix(slash + 1);
  std::string kept;
  for (unsigned char c : filename)
    if (is_ascii_alnum(c) || c == '-' || c == '.' || c == '_') kept.push_back(static_cast<char>(c));
  auto first = kept.find_first_not_of('.');
  if (first == std::string::npos) return {};
  auto last = kept.find_last_not_of('.');
  return kept.substr(first, last - first + 1);
}

bool has_installer_kind(std::string_view name) {
  std::string lower = ascii_lower(name);
  for (auto kind : INSTALLER_KINDS)
    if (ends_with(lower, kind)) return true;
  return false;
}

std::optional<std::string> decode_update_base64(std::string_view data) {
  bool refused = false;
  std::string out;
  // Every byte up to the decoded size is written by the decoder: nothing is cleared first.
  out.resize_and_overwrite(data.size() / 4 * 3 + 3, [&](char* buffer, std::size_t) {
    const auto size = decode_into(data, reinterpret_cast<unsigned char*>(buffer));
    refused = !size;
    return size.value_or(0);
  });
  if (refused) return std::nullopt;
  return out;
}

std::int32_t update_percent(std::uint64_t received, std::uint64_t total) {
  if (total == 0) return -1;
  double p = std::round(static_cast<double>(received) / static_cast<double>(total) * 100.0);
  if (p > 100.0) p = 100.0;
  return static_cast<std::int32_t>(p);
}

UpdateProgress make_update_progress(std::uint64_t received, std::uint64_t total) {
  return {received, total, update_percent(received, total)};
}

std::string update_progress_json_text(const UpdateProgress& p) {
  return "{\"received\":" + std::to_string(p.received) + ",\"total\":" + std::to_string(p.total) +
         ",\"percent\":" + std::to_string(p.percent) + "}";
}

InstallerLaunch installer_launch(std::string_view path) {
  auto slash = path.find_last_of('/');
  std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
  std::string name = ascii_lower(lossy_utf8(last));
  std::string p(path);
  if (!last.empty() && (ends_with(name, ".exe") || ends_with(name, ".msi")))
    return {{p, "/S", "/UPDATE", "/R"}, false, false};
  if (!last.empty() && ends_with(name, ".appimage")) return {{p}, false, true};
  return {{"xdg-open", p}, true, false};
}

std::string lossy_utf8(std::string_view bytes) {
  const auto* s = reinterpret_cast<const std::uint8_t*>(bytes.data());
  const auto length = static_cast<std::int32_t>(bytes.size());
  std::string out;
  out.reserve(bytes.size());
  for (std::int32_t i = 0; i < length;) {
    std::int32_t start = i;
    UChar32 c;
    U8_NEXT(s, i, length, c);
    if (c < 0)
      out += "\xEF\xBF\xBD";
    else
      out.append(
          bytes.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
  }
  return out;
}

}  // namespace kavro
