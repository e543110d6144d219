/*
 * Reads a JSON test file below the directory named by an environment variable and parses it. The
 * text first passes through replace_unpaired_surrogates, because the parser refuses a lone
 * surrogate escape and a single one would cost the whole file. An unset variable, a file that does
 * not open and malformed JSON each give nullopt.
 */
#include "wpt_data.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace weburl::testing {
namespace {

// The value of the \uXXXX escape at `i` (pointing at the backslash), or -1.
int escape_at(const std::string& s, std::size_t i) {
  // The length test comes first, so a caller may probe a position at or past the end and get -1.
  if (i + 6 > s.size() || s[i] != '\\' || s[i + 1] != 'u') return -1;
  int value = 0;
  for (std::size_t k = i + 2; k < i + 6; ++k) {
    const char c = s[k];
    int d;
    if (c >= '0' && c <= '9') {
      d = c - '0';
    } else if (c >= 'a' && c <= 'f') {
      d = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
      d = c - 'A' + 10;
    } else {
      return -1;
    }
    value = value * 16 + d;
  }
  return value;
}

}  // namespace

std::string replace_unpaired_surrogates(const std::string& s) {
  std::string out;
  // Each branch below writes as many characters as it consumes, so the result has the input's
  // length.
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    if (s[i] != '\\' || i + 1 >= s.size()) {
      out.push_back(s[i++]);
      continue;
    }
    const int value = escape_at(s, i);
    if (value < 0) {
      // Some other escape ("\\", "\""): copy it whole so its second character is not
      // mistaken for the start of another escape.
      out.append(s, i, 2);
      i += 2;
      continue;
    }
    if (value >= 0xD800 && value <= 0xDBFF) {
      const int next = escape_at(s, i + 6);
      if (next >= 0xDC00 && next <= 0xDFFF) {
        out.append(s, i, 12);
        i += 12;
        continue;
      }
      out += "\\uFFFD";
    } else if (value >= 0xDC00 && value <= 0xDFFF) {
      out += "\\uFFFD";
    } else {
      out.append(s, i, 6);
    }
    i += 6;
  }
  return out;
}

std::optional<nlohmann::json> load_wpt_json(const std::string& relative) {
  const char* shared = std::getenv("KAVRO_SHARED_DIR");
  if (shared == nullptr) return std::nullopt;
  std::ifstream file(std::string(shared) + "/testdata/wpt/" + relative, std::ios::binary);
  if (!file) return std::nullopt;
  std::ostringstream text;
  text << file.rdbuf();
  // The last argument turns exceptions off; a syntax error then shows as a discarded value.
  auto parsed = nlohmann::json::parse(replace_unpaired_surrogates(text.str()), nullptr, false);
  if (parsed.is_discarded()) return std::nullopt;
  return parsed;
}

}  // namespace weburl::testing
