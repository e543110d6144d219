#include "main/window_rules.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <utility>

namespace kavro {

namespace {

double clamp_size(double v, double lo, double hi) {
  return v < lo ? lo : (v > hi ? hi : v);
}

bool is_label_char(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-';
}

}  // namespace

WindowSize window_size(const SizeRule& rule, std::optional<double> width,
                       std::optional<double> height) {
  return {clamp_size(width.value_or(rule.default_width), rule.min_width, rule.max_width),
          clamp_size(height.value_or(rule.default_height), rule.min_height, rule.max_height)};
}

std::optional<WindowOp> parse_window_op(std::string_view op) {
  static constexpr std::array<std::pair<std::string_view, WindowOp>, 7> kOps{{
      {"size", WindowOp::Size},
      {"close", WindowOp::Close},
      {"front", WindowOp::Front},
      {"framed", WindowOp::Framed},
      {"frameless", WindowOp::Frameless},
      {"maximize", WindowOp::Maximize},
      {"fullscreen", WindowOp::Fullscreen},
  }};
  for (const auto& [name, value] : kOps)
    if (name == op) return value;
  return std::nullopt;
}

std::string clean_window_label(const std::optional<std::string>& label) {
  std::string kept;
  if (label) {
    // Every byte of a non-ASCII character is 0x80 or above, so a byte walk skips them whole.
    for (unsigned char c : *label) {
      if (kept.size() == kMaxWindowLabelChars) break;
      if (is_label_char(c)) kept.push_back(static_cast<char>(c));
    }
  }
  return kept.empty() ? std::string(kDefaultWindowLabel) : kept;
}

std::string_view default_window_title() {
  return "\u06A9\u0627\u0648\u0631\u0648";
}

std::string script_string_literal(std::string_view text) {
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(static_cast<char>(c));
    } else if (c < 0x20 || c == 0x7F) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else if (c == 0xE2 && i + 2 < text.size() &&
               static_cast<unsigned char>(text[i + 1]) == 0x80 &&
               (static_cast<unsigned char>(text[i + 2]) == 0xA8 ||
                static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
      // U+2028 and U+2029 end a line inside older script parsers.
      out += static_cast<unsigned char>(text[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
      i += 2;
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  out.push_back('"');
  return out;
}

std::string further_window_script(std::string_view panel_href, std::string_view page_script) {
  std::string script = "window.__KV_PANEL_URL=" + script_string_literal(panel_href) + ";\n";
  script += page_script;
  return script;
}

}  // namespace kavro
