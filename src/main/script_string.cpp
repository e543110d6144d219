#include "main/script_string.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstdint>
#include <cstdio>

namespace kavro {
namespace {

bool needs_code_point_escape(UChar32 c) {
  if (u_hasBinaryProperty(c, UCHAR_GRAPHEME_EXTEND)) return true;
  switch (u_charType(c)) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_SURROGATE:
    case U_PRIVATE_USE_CHAR:
    case U_UNASSIGNED:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
      return true;
    case U_SPACE_SEPARATOR:
      return c != 0x20;
    default:
      return false;
  }
}

bool is_decimal_digit(const std::uint8_t* s, std::int32_t i, std::int32_t length) {
  return i < length && s[i] >= '0' && s[i] <= '9';
}

}  // namespace

std::string quote_script_string(std::string_view value) {
  std::string out;
  out.reserve(value.size() + 2);
  out.push_back('"');
  const auto* s = reinterpret_cast<const std::uint8_t*>(value.data());
  const auto length = static_cast<std::int32_t>(value.size());
  std::int32_t i = 0;
  while (i < length) {
    const std::int32_t start = i;
    UChar32 c;
    U8_NEXT(s, i, length, c);
    const bool ill_formed = c < 0;
    if (ill_formed) c = 0xFFFD;
    switch (c) {
      case 0x00:
        // "\0" before a digit would read as a legacy octal escape (or be refused in strict
        // code), so that one case takes the long form.
        out += is_decimal_digit(s, i, length) ? "\\u{0}" : "\\0";
        continue;
      case '\t':
        out += "\\t";
        continue;
      case '\n':
        out += "\\n";
        continue;
      case '\r':
        out += "\\r";
        continue;
      case '\\':
        out += "\\\\";
        continue;
      case '"':
        out += "\\\"";
        continue;
      default:
        break;
    }
    if (c >= 0x20 && c <= 0x7E) {
      out.push_back(static_cast<char>(c));
    } else if (needs_code_point_escape(c)) {
      char escape[16];
      std::snprintf(escape, sizeof escape, "\\u{%x}", static_cast<unsigned>(c));
      out += escape;
    } else if (ill_formed) {
      out += "\xEF\xBF\xBD";
    } else {
      out.append(
          value.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
    }
  }
  out.push_back('"');
  return out;
}

}  // namespace kavro
