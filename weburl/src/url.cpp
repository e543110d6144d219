/*
 * Parses a URL byte by byte with a state machine and writes the result back out as text. parse()
 * builds a Parser for one use: its constructor trims and repairs the input, then run() feeds
 * step() one byte at a time, followed by an end mark. The states hand over through state_,
 * pointer_ and buffer_; a state that leaves its byte to the next one moves pointer_ back first.
 * Components are encoded as they are stored, so path() and href() only join strings.
 */
#include "weburl/url.h"

#include <cstddef>

#include "host.h"
#include "percent_encode.h"
#include "utf8.h"

namespace weburl {
namespace {

using detail::append_encoded;
using detail::EncodeSet;

constexpr int kEof = -1;

bool is_alpha(int c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_digit(int c) {
  return c >= '0' && c <= '9';
}
char ascii_lower(int c) {
  return static_cast<char>((c >= 'A' && c <= 'Z') ? c + 32 : c);
}

std::optional<std::uint16_t> default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return std::nullopt;
}

bool is_special_scheme(std::string_view scheme) {
  return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" ||
         scheme == "ftp" || scheme == "file";
}

// Accepts both "C:" and "C|". The path state rewrites the second form to the first, so the
// stricter test below is enough for a stored first segment.
bool is_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_alpha(s[0]) && (s[1] == ':' || s[1] == '|');
}

bool is_normalized_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_alpha(s[0]) && s[1] == ':';
}

bool starts_with_windows_drive_letter(std::string_view s) {
  if (s.size() < 2 || !is_windows_drive_letter(s.substr(0, 2))) return false;
  if (s.size() == 2) return true;
  const char c = s[2];
  return c == '/' || c == '\\' || c == '?' || c == '#';
}

bool is_percent_2e(std::string_view s) {
  return s.size() == 3 && s[0] == '%' && s[1] == '2' && (s[2] == 'e' || s[2] == 'E');
}

bool is_single_dot(std::string_view s) {
  return s == "." || is_percent_2e(s);
}

// The dots may be percent-encoded, which the length tells apart: 2 for "..", 4 for ".%2e" or
// "%2E.", 6 for "%2e%2e".
bool is_double_dot(std::string_view s) {
  if (s == "..") return true;
  if (s.size() == 4)
    return (s[0] == '.' && is_percent_2e(s.substr(1))) ||
           (is_percent_2e(s.substr(0, 3)) && s[3] == '.');
  if (s.size() == 6) return is_percent_2e(s.substr(0, 3)) && is_percent_2e(s.substr(3));
  return false;
}

bool is_c0_or_space(unsigned char c) {
  return c <= 0x20;
}
bool is_tab_or_newline(char c) {
  return c == '\t' || c == '\n' || c == '\r';
}

}  // namespace

class Parser {
 public:
  Parser(std::string_view input, const Url* base) : base_(base) { prepare(input); }

  std::optional<Url> run() {
    const auto n = static_cast<std::ptrdiff_t>(in_.size());
    for (pointer_ = 0;; ++pointer_) {
      const int c = pointer_ < n ? static_cast<unsigned char>(in_[pointer_]) : kEof;
      if (!step(c)) return std::nullopt;
      if (pointer_ >= n) break;
    }
    return std::move(url_);
  }

 private:
  enum class State {
    kSchemeStart,
    kScheme,
    kNoScheme,
    kSpecialRelativeOrAuthority,
    kPathOrAuthority,
    kRelative,
    kRelativeSlash,
    kSpecialAuthoritySlashes,
    kSpecialAuthorityIgnoreSlashes,
    kAuthority,
    kHost,
    kPort,
    kFile,
    kFileSlash,
    kFileHost,
    kPathStart,
    kPath,
    kOpaquePath,
    kQuery,
    kFragment,
  };

  // Decodes the bytes (ill-formed UTF-8 becomes U+FFFD), trims C0 controls and spaces at both
  // ends and drops every tab and newline. Plain ASCII without tabs or newlines is not copied.
  void prepare(std::string_view input) {
    bool ascii = true;
    bool has_tab = false;
    for (char c : input) {
      ascii = ascii && static_cast<unsigned char>(c) < 0x80;
      has_tab = has_tab || is_tab_or_newline(c);
    }
    if (!ascii) {
      owned_ = detail::replace_invalid_utf8(input);
      input = owned_;
    }
    while (!input.empty() && is_c0_or_space(input.front())) input.remove_prefix(1);
    while (!input.empty() && is_c0_or_space(input.back())) input.remove_suffix(1);
    if (has_tab) {
      std::string cleaned;
      cleaned.reserve(input.size());
      for (char c : input) {
        if (!is_tab_or_newline(c)) cleaned.push_back(c);
      }
      owned_ = std::move(cleaned);
      input = owned_;
    }
    in_ = input;
  }

  // Looks past the current byte without moving the pointer. Tabs and newlines are already gone, so
  // in "http:/\t/h" the two slashes are seen side by side.
  std::string_view remaining() const {
    const auto next = static_cast<std::size_t>(pointer_ + 1);
    return next <= in_.size() ? in_.substr(next) : std::string_view{};
  }
  std::string_view from_pointer() const {
    const auto at = static_cast<std::size_t>(pointer_);
    return at <= in_.size() ? in_.substr(at) : std::string_view{};
  }

  // The byte at the pointer and those after it up to (not including) the first one for which
  // `stop` holds; the pointer is left on the last byte taken, so the state machine goes on
  // after the run.
  template <typename Stop>
  std::string_view take_run(Stop stop) {
    // The byte at the pointer is taken untested, so the caller must already have ruled out the end
    // mark and the stopping bytes.
    const auto from = static_cast<std::size_t>(pointer_);
    std::size_t end = from + 1;
    while (end < in_.size() && !stop(in_[end])) ++end;
    pointer_ = static_cast<std::ptrdiff_t>(end) - 1;
    return in_.substr(from, end - from);
  }

  // Keeps special_ in step with the scheme; assigning url_.scheme_ directly would leave later
  // states with the wrong delimiters and encode set.
  void set_scheme(std::string scheme) {
    url_.scheme_ = std::move(scheme);
    special_ = is_special_scheme(url_.scheme_);
  }

  void shorten_path() {
    auto& path = url_.path_segments_;
    if (url_.scheme_ == "file" && path.size() == 1 && is_normalized_windows_drive_letter(path[0])) {
      return;
    }
    if (!path.empty()) path.pop_back();
  }

  void start_query() {
    url_.query_.emplace();
    state_ = State::kQuery;
  }
  void start_fragment() {
    url_.fragment_.emplace();
    state_ = State::kFragment;
  }

  bool ends_authority(int c) const {
    return c == kEof || c == '/' || c == '?' || c == '#' || (special_ && c == '\\');
  }

  // One run of the state machine on code point (here: byte) c. False is failure.
  bool step(int c) {
    switch (state_) {
      case State::kSchemeStart:
        if (is_alpha(c)) {
          buffer_.push_back(ascii_lower(c));
          state_ = State::kScheme;
        } else {
          state_ = State::kNoScheme;
          // run() adds one after each step, so the next state sees this same byte. Other states
          // step back in the same way.
          --pointer_;
        }
        return true;

      case State::kScheme:
        if (is_alpha(c) || is_digit(c) || c == '+' || c == '-' || c == '.') {
          buffer_.push_back(ascii_lower(c));
        } else if (c == ':') {
          set_scheme(std::move(buffer_));
          buffer_.clear();
          if (url_.scheme_ == "file") {
            state_ = State::kFile;
          } else if (special_ && base_ != nullptr && base_->scheme_ == url_.scheme_) {
            state_ = State::kSpecialRelativeOrAuthority;
          } else if (special_) {
            state_ = State::kSpecialAuthoritySlashes;
          } else if (remaining().starts_with('/')) {
            state_ = State::kPathOrAuthority;
            ++pointer_;
          } else {
            url_.opaque_path_ = true;
            state_ = State::kOpaquePath;
          }
        } else {
          buffer_.clear();
          state_ = State::kNoScheme;
          // There is no scheme after all, so the input is read again from its first byte. In "a/b"
          // only the '/' shows that "a" is not a scheme.
          pointer_ = -1;
        }
        return true;

      case State::kNoScheme:
        // Without a base the input must be absolute. A base with an opaque path, such as
        // "mailto:x", has no segments to resolve against, so it accepts nothing but a fragment.
        if (base_ == nullptr || (base_->opaque_path_ && c != '#')) return false;
        if (base_->opaque_path_) {
          set_scheme(base_->scheme_);
          url_.opaque_path_ = true;
          url_.opaque_path_text_ = base_->opaque_path_text_;
          url_.query_ = base_->query_;
          start_fragment();
        } else {
          state_ = base_->scheme_ == "file" ? State::kFile : State::kRelative;
          --pointer_;
        }
        return true;

      case State::kSpecialRelativeOrAuthority:
        if (c == '/' && remaining().starts_with('/')) {
          state_ = State::kSpecialAuthorityIgnoreSlashes;
          ++pointer_;
        } else {
          state_ = State::kRelative;
          --pointer_;
        }
        return true;

      case State::kPathOrAuthority:
        if (c == '/') {
          state_ = State::kAuthority;
        } else {
          state_ = State::kPath;
          --pointer_;
        }
        return true;

      case State::kRelative:
        set_scheme(base_->scheme_);
        if (c == '/' || (special_ && c == '\\')) {
          state_ = State::kRelativeSlash;
        } else {
          url_.username_ = base_->username_;
          url_.password_ = base_->password_;
          url_.host_ = base_->host_;
          url_.port_ = base_->port_;
          url_.path_segments_ = base_->path_segments_;
          url_.query_ = base_->query_;
          if (c == '?') {
            start_query();
          } else if (c == '#') {
            start_fragment();
          } else if (c != kEof) {
            url_.query_.reset();
            shorten_path();
            state_ = State::kPath;
            --pointer_;
          }
        }
        return true;

      case State::kRelativeSlash:
        if (special_ && (c == '/' || c == '\\')) {
          state_ = State::kSpecialAuthorityIgnoreSlashes;
        } else if (c == '/') {
          state_ = State::kAuthority;
        } else {
          url_.username_ = base_->username_;
          url_.password_ = base_->password_;
          url_.host_ = base_->host_;
          url_.port_ = base_->port_;
          state_ = State::kPath;
          --pointer_;
        }
        return true;

      case State::kSpecialAuthoritySlashes:
        state_ = State::kSpecialAuthorityIgnoreSlashes;
        if (c == '/' && remaining().starts_with('/')) {
          ++pointer_;
        } else {
          --pointer_;
        }
        return true;

      case State::kSpecialAuthorityIgnoreSlashes:
        if (c != '/' && c != '\\') {
          state_ = State::kAuthority;
          --pointer_;
        }
        return true;

      // Whether text is credentials or host is known only when '@' or the end of the authority
      // arrives, so it is gathered raw in buffer_. The last '@' decides: "a@b@c" gives the user
      // name "a%40b" and the host "c".
      case State::kAuthority:
        if (c == '@') {
          // The previous '@' turned out to be data. It can go in already encoded, because '%' is
          // not in the userinfo set.
          if (at_sign_seen_) buffer_.insert(0, "%40");
          at_sign_seen_ = true;
          for (unsigned char b : buffer_) {
            if (b == ':' && !password_token_seen_) {
              password_token_seen_ = true;
              continue;
            }
            append_encoded(password_token_seen_ ? url_.password_ : url_.username_, b,
                           EncodeSet::kUserinfo);
          }
          buffer_.clear();
        } else if (ends_authority(c)) {
          if (at_sign_seen_ && buffer_.empty()) return false;
          // Goes back to the first byte after the last '@' so that the host state reads it anew.
          // This works only while buffer_ holds exactly the input bytes since then, with nothing
          // encoded.
          pointer_ -= static_cast<std::ptrdiff_t>(buffer_.size()) + 1;
          buffer_.clear();
          state_ = State::kHost;
        } else {
          const bool special = special_;
          buffer_ += take_run([special](char b) {
            return b == '@' || b == '/' || b == '?' || b == '#' || (special && b == '\\');
          });
        }
        return true;

      case State::kHost:
        if (c == ':' && !inside_brackets_) {
          if (buffer_.empty()) return false;
          auto host = detail::parse_host(buffer_, !special_);
          if (!host) return false;
          url_.host_ = std::move(host);
          buffer_.clear();
          state_ = State::kPort;
        } else if (ends_authority(c)) {
          --pointer_;
          if (special_ && buffer_.empty()) return false;
          auto host = detail::parse_host(buffer_, !special_);
          if (!host) return false;
          url_.host_ = std::move(host);
          buffer_.clear();
          state_ = State::kPathStart;
        } else if (c == '[' || c == ']') {
          inside_brackets_ = c == '[';
          buffer_.push_back(static_cast<char>(c));
        } else {
          const bool special = special_;
          buffer_ += take_run([special](char b) {
            return b == ':' || b == '[' || b == ']' || b == '/' || b == '?' || b == '#' ||
                   (special && b == '\\');
          });
        }
        return true;

      case State::kPort:
        if (is_digit(c)) {
          // Leading zeros are allowed, so the digits are checked as they come, not counted.
          port_value_ = port_value_ * 10 + static_cast<std::uint32_t>(c - '0');
          // Testing after each digit keeps port_value_ at 65535 or less, so the multiplication
          // cannot overflow.
          if (port_value_ > 65535) return false;
          has_port_digits_ = true;
        } else if (ends_authority(c)) {
          if (has_port_digits_) {
            const auto port = static_cast<std::uint16_t>(port_value_);
            if (default_port(url_.scheme_) == port) {
              url_.port_.reset();
            } else {
              url_.port_ = port;
            }
          }
          state_ = State::kPathStart;
          --pointer_;
        } else {
          return false;
        }
        return true;

      case State::kFile:
        set_scheme("file");
        url_.host_.emplace();
        if (c == '/' || c == '\\') {
          state_ = State::kFileSlash;
        } else if (base_ != nullptr && base_->scheme_ == "file") {
          url_.host_ = base_->host_;
          url_.path_segments_ = base_->path_segments_;
          url_.query_ = base_->query_;
          if (c == '?') {
            start_query();
          } else if (c == '#') {
            start_fragment();
          } else if (c != kEof) {
            url_.query_.reset();
            if (!starts_with_windows_drive_letter(from_pointer())) {
              shorten_path();
            } else {
              url_.path_segments_.clear();
            }
            state_ = State::kPath;
            --pointer_;
          }
        } else {
          state_ = State::kPath;
          --pointer_;
        }
        return true;

      case State::kFileSlash:
        if (c == '/' || c == '\\') {
          state_ = State::kFileHost;
        } else {
          if (base_ != nullptr && base_->scheme_ == "file") {
            url_.host_ = base_->host_;
            if (!starts_with_windows_drive_letter(from_pointer()) &&
                !base_->path_segments_.empty() &&
                is_normalized_windows_drive_letter(base_->path_segments_[0])) {
              url_.path_segments_.push_back(base_->path_segments_[0]);
            }
          }
          state_ = State::kPath;
          --pointer_;
        }
        return true;

      case State::kFileHost:
        if (c == kEof || c == '/' || c == '\\' || c == '?' || c == '#') {
          --pointer_;
          if (is_windows_drive_letter(buffer_)) {
            // The buffer is kept: the path state takes it as the drive letter.
            state_ = State::kPath;
          } else if (buffer_.empty()) {
            url_.host_.emplace();
            state_ = State::kPathStart;
          } else {
            auto host = detail::parse_host(buffer_, false);
            if (!host) return false;
            if (*host == "localhost") host->clear();
            url_.host_ = std::move(host);
            buffer_.clear();
            state_ = State::kPathStart;
          }
        } else {
          buffer_.push_back(static_cast<char>(c));
        }
        return true;

      case State::kPathStart:
        if (special_) {
          state_ = State::kPath;
          if (c != '/' && c != '\\') --pointer_;
        } else if (c == '?') {
          start_query();
        } else if (c == '#') {
          start_fragment();
        } else if (c != kEof) {
          state_ = State::kPath;
          if (c != '/') --pointer_;
        }
        return true;

      case State::kPath:
        if (c == kEof || c == '/' || (special_ && c == '\\') || c == '?' || c == '#') {
          const bool slash = c == '/' || (special_ && c == '\\');
          if (is_double_dot(buffer_)) {
            shorten_path();
            // A dot segment at the end stands for a directory, so an empty segment keeps the final
            // slash: "/a/b/.." becomes "/a/".
            if (!slash) url_.path_segments_.emplace_back();
          } else if (is_single_dot(buffer_)) {
            if (!slash) url_.path_segments_.emplace_back();
          } else {
            if (url_.scheme_ == "file" && url_.path_segments_.empty() &&
                is_windows_drive_letter(buffer_)) {
              // Only the first segment of a file path is treated as a drive letter; "C|" is stored
              // as "C:", the form shorten_path recognises.
              buffer_[1] = ':';
            }
            url_.path_segments_.push_back(std::move(buffer_));
          }
          buffer_.clear();
          if (c == '?') start_query();
          if (c == '#') start_fragment();
        } else {
          const bool special = special_;
          append_encoded(buffer_, take_run([special](char b) {
                           return b == '/' || b == '?' || b == '#' || (special && b == '\\');
                         }),
                         EncodeSet::kPath);
        }
        return true;

      case State::kOpaquePath:
        if (c == '?') {
          start_query();
        } else if (c == '#') {
          start_fragment();
        } else if (c == ' ') {
          // A space right before the query or fragment is encoded, so that the serialized
          // URL parses back to the same path.
          const std::string_view rest = remaining();
          if (rest.starts_with('?') || rest.starts_with('#')) {
            url_.opaque_path_text_ += "%20";
          } else {
            url_.opaque_path_text_.push_back(' ');
          }
        } else if (c != kEof) {
          append_encoded(url_.opaque_path_text_, static_cast<unsigned char>(c),
                         EncodeSet::kC0Control);
        }
        return true;

      case State::kQuery:
        if (c == '#') {
          start_fragment();
        } else if (c != kEof) {
          append_encoded(*url_.query_, take_run([](char b) { return b == '#'; }),
                         special_ ? EncodeSet::kSpecialQuery : EncodeSet::kQuery);
        }
        return true;

      case State::kFragment:
        if (c != kEof) {
          append_encoded(*url_.fragment_, take_run([](char) { return false; }),
                         EncodeSet::kFragment);
        }
        return true;
    }
    return false;
  }

  // Null when there is no base. Otherwise it points to the caller's Url, which must outlive the
  // parse and is only read.
  const Url* base_;
  // in_ views either this string or the caller's text, so a Parser must not be copied or moved:
  // the new object's in_ could still point at the old one's storage.
  std::string owned_;
  std::string_view in_;
  // Signed, because a state may set it to -1 before run() adds one.
  std::ptrdiff_t pointer_ = 0;
  State state_ = State::kSchemeStart;
  Url url_;
  bool special_ = false;
  // Holds the part being read, raw in the authority and host states and already encoded in the
  // path state. Apart from the first scheme letter and a drive letter passed on by kFileHost, it
  // is empty when a new state begins.
  std::string buffer_;
  bool at_sign_seen_ = false;
  bool inside_brackets_ = false;
  bool password_token_seen_ = false;
  std::uint32_t port_value_ = 0;
  bool has_port_digits_ = false;
};

bool Url::is_special() const {
  return is_special_scheme(scheme_);
}

// Segments {"a", ""} give "/a/", a single empty one gives "/", and no segments give an empty
// string.
std::string Url::path() const {
  if (opaque_path_) return opaque_path_text_;
  std::string out;
  for (const auto& segment : path_segments_) {
    out.push_back('/');
    out += segment;
  }
  return out;
}

std::string Url::href() const {
  std::string out;
  out.reserve(scheme_.size() + 16 + (host_ ? host_->size() : 0));
  out += scheme_;
  out.push_back(':');
  if (host_) {
    out += "//";
    if (!username_.empty() || !password_.empty()) {
      out += username_;
      if (!password_.empty()) {
        out.push_back(':');
        out += password_;
      }
      out.push_back('@');
    }
    out += *host_;
    if (port_) {
      out.push_back(':');
      out += std::to_string(*port_);
    }
  }
  if (!host_ && !opaque_path_ && path_segments_.size() > 1 && path_segments_[0].empty()) {
    // Without this "/." a path starting "//" would read back as an authority.
    out += "/.";
  }
  out += path();
  if (query_) {
    out.push_back('?');
    out += *query_;
  }
  if (fragment_) {
    out.push_back('#');
    out += *fragment_;
  }
  return out;
}

std::string Url::origin() const {
  if (scheme_ == "blob") {
    // A blob URL carries another URL as its path and takes that one's origin if it is http or
    // https. The inner scheme is then not blob, so this recurses just once.
    auto inner = parse(path());
    if (inner && (inner->scheme_ == "http" || inner->scheme_ == "https")) return inner->origin();
    return "null";
  }
  if (scheme_ == "http" || scheme_ == "https" || scheme_ == "ws" || scheme_ == "wss" ||
      scheme_ == "ftp") {
    std::string out = scheme_ + "://" + host_.value_or("");
    if (port_) out += ":" + std::to_string(*port_);
    return out;
  }
  return "null";
}

std::optional<Url> parse(std::string_view input) {
  return Parser(input, nullptr).run();
}

std::optional<Url> parse(std::string_view input, const Url& base) {
  return Parser(input, &base).run();
}

}  // namespace weburl
