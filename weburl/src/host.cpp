/*
 * Turns the raw host text of a URL into the serialized string that is stored and compared, or
 * fails. parse_host sends bracketed text to the IPv6 reader, and other hosts of non-special
 * schemes through a forbidden-character check and percent-encoding. The remaining text is
 * percent-decoded, repaired as UTF-8, converted to an ASCII domain and, when its last label looks
 * numeric, read as IPv4. That order matters, because the forbidden-character check and the numeric
 * test must see the final ASCII form. Failure travels up as nullopt.
 */
#include "host.h"

#include <unicode/uidna.h>

#include <array>
#include <cstdint>
#include <vector>

#include "percent_encode.h"
#include "utf8.h"

namespace weburl::detail {
namespace {

// The length is given by hand because the list begins with a NUL byte; a view built from the plain
// literal would stop there and be empty. Change it together with the characters.
constexpr std::string_view kForbiddenHost{"\0\t\n\r #/:<>?@[\\]^|", 17};

bool is_forbidden_host(unsigned char c) {
  return kForbiddenHost.find(static_cast<char>(c)) != std::string_view::npos;
}

// Domains refuse more than opaque hosts do. A '%' still present after percent-decoding, as from
// "a%25b", fails the host here.
bool is_forbidden_domain(unsigned char c) {
  return is_forbidden_host(c) || c <= 0x1f || c == '%' || c == 0x7f;
}

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

bool is_hex(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

int hex_value(char c) {
  if (is_digit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}

char ascii_lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

// The IPv4 number parser. Values above 2^32 are clamped: every such value fails later anyway.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view input) {
  if (input.empty()) return std::nullopt;
  int radix = 10;
  // The prefix picks the radix: "0x1F" is 31, "017" is 15 and "17" is 17. A lone "0" is too short
  // for either prefix and stays decimal.
  if (input.size() >= 2 && input[0] == '0' && (input[1] == 'x' || input[1] == 'X')) {
    input.remove_prefix(2);
    radix = 16;
  } else if (input.size() >= 2 && input[0] == '0') {
    input.remove_prefix(1);
    radix = 8;
  }
  if (input.empty()) return 0;
  // Clamping after each digit keeps the next multiplication, by at most 16, from overflowing 64
  // bits however many digits follow. 2^33 is above both limits parse_ipv4 tests, so a clamped part
  // still fails there.
  constexpr std::uint64_t kClamp = std::uint64_t{1} << 33;
  std::uint64_t value = 0;
  for (char c : input) {
    int digit;
    if (radix == 16) {
      if (!is_hex(c)) return std::nullopt;
      digit = hex_value(c);
    } else {
      if (!is_digit(c) || c - '0' >= radix) return std::nullopt;
      digit = c - '0';
    }
    value = value * radix + digit;
    if (value > kClamp) value = kClamp;
  }
  return value;
}

std::vector<std::string_view> split_dots(std::string_view s) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = s.find('.', start);
    if (dot == std::string_view::npos) {
      parts.push_back(s.substr(start));
      return parts;
    }
    parts.push_back(s.substr(start, dot - start));
    start = dot + 1;
  }
}

bool ends_in_a_number(std::string_view domain) {
  // Only the last label (or the one before a trailing dot) matters.
  if (!domain.empty() && domain.back() == '.') domain.remove_suffix(1);
  const std::size_t dot = domain.rfind('.');
  const std::string_view last = dot == std::string_view::npos ? domain : domain.substr(dot + 1);
  if (!last.empty()) {
    bool all_digits = true;
    for (char c : last) all_digits = all_digits && is_digit(c);
    if (all_digits) return true;
  }
  return parse_ipv4_number(last).has_value();
}

std::optional<std::string> parse_ipv4(std::string_view input) {
  std::vector<std::string_view> parts = split_dots(input);
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  if (parts.size() > 4) return std::nullopt;
  std::array<std::uint64_t, 4> numbers{};
  for (std::size_t i = 0; i < parts.size(); ++i) {
    auto n = parse_ipv4_number(parts[i]);
    if (!n) return std::nullopt;
    numbers[i] = *n;
  }
  const std::size_t count = parts.size();
  for (std::size_t i = 0; i + 1 < count; ++i) {
    if (numbers[i] > 255) return std::nullopt;
  }
  if (numbers[count - 1] >= (std::uint64_t{1} << (8 * (5 - count)))) return std::nullopt;
  std::uint64_t address = numbers[count - 1];
  for (std::size_t i = 0; i + 1 < count; ++i) address += numbers[i] << (8 * (3 - i));
  std::string out;
  for (int shift = 24; shift >= 0; shift -= 8) {
    out += std::to_string((address >> shift) & 0xff);
    if (shift) out.push_back('.');
  }
  return out;
}

// Reads the text between the brackets into eight 16-bit pieces, then writes them in compressed
// form with the brackets put back. While reading, piece is the index to fill next and compress the
// index of the first piece after "::", or -1 when none was seen.
std::optional<std::string> parse_ipv6(std::string_view input) {
  std::array<std::uint16_t, 8> address{};
  int piece = 0;
  int compress = -1;
  std::size_t p = 0;
  const std::size_t n = input.size();
  // Reading past the end gives -1, so the look-ahead below needs no bounds checks; the unsigned
  // cast keeps bytes from 0x80 up distinct from it.
  auto at = [&](std::size_t i) -> int { return i < n ? static_cast<unsigned char>(input[i]) : -1; };

  if (at(p) == ':') {
    if (at(p + 1) != ':') return std::nullopt;
    p += 2;
    ++piece;
    compress = piece;
  }
  while (at(p) != -1) {
    if (piece == 8) return std::nullopt;
    if (at(p) == ':') {
      if (compress != -1) return std::nullopt;
      ++p;
      ++piece;
      compress = piece;
      continue;
    }
    unsigned value = 0;
    int length = 0;
    while (length < 4 && at(p) != -1 && is_hex(static_cast<char>(at(p)))) {
      value = value * 0x10 + hex_value(static_cast<char>(at(p)));
      ++p;
      ++length;
    }
    if (at(p) == '.') {
      if (length == 0) return std::nullopt;
      p -= length;
      // The digits belong to a dotted IPv4 tail, so they are read again as decimal. The tail fills
      // two pieces and can start at piece 6 at the latest.
      if (piece > 6) return std::nullopt;
      int numbers_seen = 0;
      while (at(p) != -1) {
        int ipv4_piece = -1;
        if (numbers_seen > 0) {
          if (at(p) == '.' && numbers_seen < 4) {
            ++p;
          } else {
            return std::nullopt;
          }
        }
        if (at(p) == -1 || !is_digit(static_cast<char>(at(p)))) return std::nullopt;
        while (at(p) != -1 && is_digit(static_cast<char>(at(p)))) {
          const int number = at(p) - '0';
          if (ipv4_piece == -1) {
            ipv4_piece = number;
          } else if (ipv4_piece == 0) {
            return std::nullopt;
          } else {
            ipv4_piece = ipv4_piece * 10 + number;
          }
          if (ipv4_piece > 255) return std::nullopt;
          ++p;
        }
        address[piece] = static_cast<std::uint16_t>(address[piece] * 0x100 + ipv4_piece);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece;
      }
      if (numbers_seen != 4) return std::nullopt;
      break;
    }
    if (at(p) == ':') {
      ++p;
      if (at(p) == -1) return std::nullopt;
    } else if (at(p) != -1) {
      return std::nullopt;
    }
    address[piece] = static_cast<std::uint16_t>(value);
    ++piece;
  }
  if (compress != -1) {
    // Pieces read after "::" sit right behind it and are swapped to the end, last one first, which
    // leaves zeros in the gap. For "::1", piece is 2 and compress is 1, so one swap moves
    // address[1] to address[7].
    int swaps = piece - compress;
    piece = 7;
    while (piece != 0 && swaps > 0) {
      std::swap(address[piece], address[compress + swaps - 1]);
      --piece;
      --swaps;
    }
  } else if (piece != 8) {
    return std::nullopt;
  }

  // Serialize: the first longest run of two or more zero pieces becomes "::".
  int best_start = -1;
  int best_len = 1;
  for (int i = 0; i < 8;) {
    if (address[i] != 0) {
      ++i;
      continue;
    }
    int j = i;
    while (j < 8 && address[j] == 0) ++j;
    if (j - i > best_len) {
      best_start = i;
      best_len = j - i;
    }
    i = j;
  }
  static constexpr char kHexDigits[] = "0123456789abcdef";
  std::string out = "[";
  bool ignore_zero = false;
  for (int i = 0; i < 8; ++i) {
    if (ignore_zero && address[i] == 0) continue;
    ignore_zero = false;
    if (i == best_start) {
      out += i == 0 ? "::" : ":";
      ignore_zero = true;
      continue;
    }
    const unsigned v = address[i];
    bool started = false;
    for (int shift = 12; shift >= 0; shift -= 4) {
      const unsigned d = (v >> shift) & 0xf;
      if (d || started || shift == 0) {
        out.push_back(kHexDigits[d]);
        started = true;
      }
    }
    if (i != 7) out.push_back(':');
  }
  out.push_back(']');
  return out;
}

// Opaque hosts are neither lower-cased nor percent-decoded, and "%41" stays as written because '%'
// is in no encode set. An empty input gives an empty host, not a failure.
std::optional<std::string> parse_opaque_host(std::string_view input) {
  for (unsigned char c : input) {
    if (is_forbidden_host(c)) return std::nullopt;
  }
  std::string out;
  out.reserve(input.size());
  append_encoded(out, input, EncodeSet::kC0Control);
  return out;
}

// The UTS #46 options the URL Standard asks for: non-transitional, CheckBidi, CheckJoiners,
// and no STD3 rules. The object is immutable once opened and ICU allows concurrent use, so one
// is made per process on first use.
const UIDNA* uts46() {
  // A failed open is remembered as null for the life of the process, and icu_name_to_ascii then
  // returns nullopt on each call.
  static const UIDNA* const idna = [] {
    UErrorCode status = U_ZERO_ERROR;
    const UIDNA* made =
        uidna_openUTS46(UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII |
                            UIDNA_NONTRANSITIONAL_TO_UNICODE,
                        &status);
    return U_SUCCESS(status) ? made : nullptr;
  }();
  return idna;
}

// CheckHyphens=false and VerifyDnsLength=false: these findings are not errors for URLs.
constexpr std::uint32_t kIgnoredIdnaErrors =
    UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG | UIDNA_ERROR_DOMAIN_NAME_TOO_LONG |
    UIDNA_ERROR_LEADING_HYPHEN | UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;

struct IcuResult {
  std::string ascii;
  std::uint32_t errors = 0;
};

std::optional<IcuResult> icu_name_to_ascii(std::string_view domain) {
  const UIDNA* idna = uts46();
  if (idna == nullptr || domain.size() > INT32_MAX / 4) return std::nullopt;
  std::string out(domain.size() * 2 + 64, '\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    UErrorCode status = U_ZERO_ERROR;
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    const int32_t length =
        uidna_nameToASCII_UTF8(idna, domain.data(), static_cast<int32_t>(domain.size()), out.data(),
                               static_cast<int32_t>(out.size()), &info, &status);
    // On overflow ICU still reports the length it needs, so the second attempt gets a buffer of
    // that size plus a byte for the terminating NUL.
    if (status == U_BUFFER_OVERFLOW_ERROR && attempt == 0) {
      out.assign(static_cast<std::size_t>(length) + 1, '\0');
      continue;
    }
    if (U_FAILURE(status)) return std::nullopt;
    out.resize(static_cast<std::size_t>(length));
    return IcuResult{std::move(out), info.errors};
  }
  return std::nullopt;
}

bool is_error(const std::optional<IcuResult>& r) {
  return !r || (r->errors & ~kIgnoredIdnaErrors) != 0;
}

// ICU's cost for a whole name grows with the square of its label count, so a name of many
// labels is converted a bounded number of labels at a time. UTS #46 maps only '.', U+3002,
// U+FF0E and U+FF61 to a label separator, and each is a normalization boundary, so cutting at
// them changes nothing but the CheckBidi rule, which spans the whole name; see below.
constexpr std::size_t kLabelsPerChunk = 32;

// Cuts at every 32nd separator: 33 labels give chunks of 32 and 1, while 32 or fewer stay in one
// chunk. The separator at a cut belongs to neither chunk; icu_to_ascii writes a '.' in its place.
std::vector<std::string_view> split_into_chunks(std::string_view domain) {
  std::vector<std::string_view> chunks;
  std::size_t start = 0;
  std::size_t labels = 1;
  for (std::size_t i = 0; i < domain.size();) {
    std::size_t separator = 0;
    if (domain[i] == '.') {
      separator = 1;
    } else if (domain.substr(i, 3) == "\xE3\x80\x82" || domain.substr(i, 3) == "\xEF\xBC\x8E" ||
               domain.substr(i, 3) == "\xEF\xBD\xA1") {
      separator = 3;
    }
    if (separator == 0) {
      ++i;
      continue;
    }
    if (labels++ % kLabelsPerChunk == 0) {
      chunks.push_back(domain.substr(start, i - start));
      start = i + separator;
    }
    i += separator;
  }
  chunks.push_back(domain.substr(start));
  return chunks;
}

// Converting by chunks loses the whole-name Bidi rule, so it is rebuilt in two passes: the first
// converts the chunks and looks for a right-to-left label, the second rechecks them all if one was
// found. A right-to-left label in the last chunk can thus still reject a label in the first.
std::optional<std::string> icu_to_ascii(std::string_view domain) {
  const std::vector<std::string_view> chunks = split_into_chunks(domain);
  if (chunks.size() == 1) {
    auto r = icu_name_to_ascii(domain);
    if (is_error(r)) return std::nullopt;
    return std::move(r->ascii);
  }
  std::string out;
  bool bidi_name = false;
  for (std::size_t i = 0; i < chunks.size(); ++i) {
    auto r = icu_name_to_ascii(chunks[i]);
    if (is_error(r)) return std::nullopt;
    if (i) out.push_back('.');
    out += r->ascii;
    // A label "0" breaks the Bidi rule only in a name that has a right-to-left label, so it
    // tells whether this chunk makes the whole name a Bidi domain name.
    if (!bidi_name) {
      auto probe = icu_name_to_ascii("0." + std::string(chunks[i]));
      bidi_name = probe && (probe->errors & UIDNA_ERROR_BIDI) != 0;
    }
  }
  if (bidi_name) {
    // In a Bidi domain name every label must pass the Bidi rule: a leading Hebrew label
    // (which passes by itself) makes ICU check each chunk as part of one.
    for (std::string_view chunk : chunks) {
      auto r = icu_name_to_ascii("\xD7\x90." + std::string(chunk));
      if (!r || (r->errors & UIDNA_ERROR_BIDI) != 0) return std::nullopt;
    }
  }
  return out;
}

}  // namespace

std::optional<std::string> domain_to_ascii(std::string_view domain) {
  std::string result;
  // An all-ASCII domain is only lower-cased: Punycode labels ("xn--") pass as they are.
  if (is_ascii(domain)) {
    result.assign(domain);
    for (char& c : result) c = ascii_lower(c);
  } else {
    auto mapped = icu_to_ascii(domain);
    if (!mapped) return std::nullopt;
    result = std::move(*mapped);
  }
  if (result.empty()) return std::nullopt;
  // This runs after the conversion because ICU's mapping can turn a non-ASCII character into a
  // forbidden ASCII one, as the full-width solidus U+FF0F into '/'.
  for (unsigned char c : result) {
    if (is_forbidden_domain(c)) return std::nullopt;
  }
  return result;
}

std::optional<std::string> parse_host(std::string_view input, bool is_opaque) {
  if (!input.empty() && input.front() == '[') {
    if (input.back() != ']' || input.size() < 2) return std::nullopt;
    return parse_ipv6(input.substr(1, input.size() - 2));
  }
  if (is_opaque) return parse_opaque_host(input);
  std::string decoded = percent_decode(input);
  // Decoding can produce any byte, such as 0xFF from "%FF", so UTF-8 must be repaired after it and
  // before ICU sees the text.
  if (!is_ascii(decoded)) decoded = replace_invalid_utf8(decoded);
  auto ascii = domain_to_ascii(decoded);
  if (!ascii) return std::nullopt;
  // A numeric last label commits the host to IPv4, with no way back to a name: "example.1" fails.
  if (ends_in_a_number(*ascii)) return parse_ipv4(*ascii);
  return ascii;
}

}  // namespace weburl::detail
