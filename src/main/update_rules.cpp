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
