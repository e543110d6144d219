// The record's text form and validity rules: nothing here reads the clock or the store, so
// the parser can be built on its own (the fuzz target does).
#include "shared_signin/record.h"

#include <array>
#include <cstdio>
#include <limits>

#include <nlohmann/json.hpp>

namespace kavro::signin {
namespace {

// Compares ASCII ranges directly, so the result does not depend on the locale and bytes from 0x80
// up are refused.
bool is_alnum(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

bool is_user_id_byte(unsigned char c) {
  return is_alnum(c) || c == '_' || c == '-';
}

bool is_token_byte(unsigned char c) {
  switch (c) {
    case '+':
    case '-':
    case '.':
    case '/':
    case '=':
    case '_':
    case '~':
      return true;
    default:
      return is_alnum(c);
  }
}

// Returns true for empty text, so the validity rules below need their own length checks.
template <typename Pred>
bool all_bytes(std::string_view text, Pred pred) {
  for (unsigned char c : text) {
    if (!pred(c)) return false;
  }
  return true;
}

void append_json_string(std::string& out, std::string_view text) {
  out += '"';
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      std::array<char, 8> buf{};
      std::snprintf(buf.data(), buf.size(), "\\u%04x", c);
      out += buf.data();
    } else {
      out += static_cast<char>(c);
    }
  }
  out += '"';
}

// Reads the record with a SAX handler so that duplicate keys and the kind of each number
// are visible; a DOM parse would silently keep the last duplicate and accept 1.0 as 1.
class RecordReader : public nlohmann::json_sax<nlohmann::json> {
 public:
  using json = nlohmann::json;

  bool null() override { return scalar_of_wrong_kind(); }
  bool boolean(bool) override { return scalar_of_wrong_kind(); }
  bool number_float(json::number_float_t, const json::string_t&) override {
    return scalar_of_wrong_kind();
  }
  bool binary(json::binary_t&) override { return scalar_of_wrong_kind(); }

  // The parser calls this for numbers written with a minus sign. "-0" arrives as 0, is not
  // negative and is accepted like a plain 0.
  bool number_integer(json::number_integer_t val) override {
    return integer(val < 0, static_cast<std::uint64_t>(val), val);
  }
  bool number_unsigned(json::number_unsigned_t val) override { return integer(false, val, 0); }

  bool string(json::string_t& val) override {
    // Depth 1 holds the record's own values. Anything deeper lies inside a member that is being
    // skipped and is accepted unread; the scalar and key handlers follow the same rule.
    if (depth_ != 1) return true;
    Field f = next_field();
    switch (f) {
      case Field::user_id:
        record_.user_id = std::move(val);
        return true;
      case Field::refresh_token:
        record_.refresh_token = std::move(val);
        return true;
      case Field::skip:
        return true;
      default:
        return false;
    }
  }

  bool start_object(std::size_t) override { return open_container(Form::object); }
  bool start_array(std::size_t) override { return open_container(Form::array); }
  bool end_object() override { return close_container(); }
  bool end_array() override { return close_container(); }

  bool key(json::string_t& val) override {
    if (depth_ != 1) return true;
    int index = -1;
    if (val == "v") index = 0;
    if (val == "user_id") index = 1;
    if (val == "refresh_token") index = 2;
    if (val == "updated_at") index = 3;
    if (index < 0) {
      pending_ = Field::skip;
      return true;
    }
    // Only the four known names are tracked: a second "user_id" stops the parse, while an unknown
    // name may repeat.
    if (seen_[index]) return false;
    seen_[index] = true;
    pending_ = static_cast<Field>(index);
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

  // An object needs v, user_id and refresh_token; an array needs its first three elements in that
  // order. updated_at may be absent from both and is then 0. The contents are not judged here: a v
  // of 7 is returned and left for is_valid_stored_record to refuse.
  std::optional<SharedRecord> result() const {
    if (!complete_) return std::nullopt;
    if (form_ == Form::object) {
      if (!seen_[0] || !seen_[1] || !seen_[2]) return std::nullopt;
    } else if (elements_ < 3) {
      return std::nullopt;
    }
    return record_;
  }

 private:
  // The first four numbers serve as indexes into seen_ and as positions in the array form, so they
  // must stay in step with key().
  enum class Field { v = 0, user_id = 1, refresh_token = 2, updated_at = 3, skip, none };
  enum class Form { object, array };

  // Which field the value now arriving at the top level belongs to.
  Field next_field() {
    // Each call uses up one value: it clears the pending key or advances the array position, so a
    // handler must call it exactly once per value at depth 1. A fifth array element has index 4,
    // gets Field::none and is refused by whichever handler asked.
    if (form_ == Form::object) {
      Field f = pending_;
      pending_ = Field::none;
      return f;
    }
    int index = elements_++;
    if (index > 3) return Field::none;
    return static_cast<Field>(index);
  }

  bool scalar_of_wrong_kind() {
    if (depth_ != 1) return true;
    return next_field() == Field::skip;
  }

  // For v, 255 is stored and 256 fails rather than wrapping to 0. For updated_at,
  // 9223372036854775808 fits the unsigned type but not the signed one and fails. Integers too
  // large for 64 bits reach number_float instead and are refused there for known fields.
  bool integer(bool negative, std::uint64_t as_unsigned, std::int64_t as_signed) {
    if (depth_ != 1) return true;
    switch (next_field()) {
      case Field::v:
        if (negative || as_unsigned > 255) return false;
        record_.v = static_cast<std::uint8_t>(as_unsigned);
        return true;
      case Field::updated_at:
        if (negative) {
          record_.updated_at = as_signed;
        } else {
          if (as_unsigned > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return false;
          record_.updated_at = static_cast<std::int64_t>(as_unsigned);
        }
        return true;
      case Field::skip:
        return true;
      default:
        return false;
    }
  }

  bool open_container(Form form) {
    if (depth_ == 0) {
      form_ = form;
      depth_ = 1;
      return true;
    }
    // A container is welcome only under an unknown key, as none of the four fields holds one. In
    // the array form this refuses every nested container among the elements.
    if (depth_ == 1 && next_field() != Field::skip) return false;
    ++depth_;
    return true;
  }

  bool close_container() {
    --depth_;
    if (depth_ == 0) complete_ = true;
    return true;
  }

  SharedRecord record_{.v = 0, .user_id = {}, .refresh_token = {}, .updated_at = 0};
  Form form_ = Form::object;
  Field pending_ = Field::none;
  std::array<bool, 4> seen_{};
  int elements_ = 0;
  int depth_ = 0;
  bool complete_ = false;
};

bool is_json_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

}  // namespace

bool is_valid_user_id(std::string_view user_id) {
  return !user_id.empty() && user_id.size() <= 64 && all_bytes(user_id, is_user_id_byte);
}

bool is_valid_refresh_token(std::string_view token) {
  return token.size() >= 16 && token.size() <= 4096 && all_bytes(token, is_token_byte);
}

// Parsing alone does not imply this: the parser checks structure and number ranges, this checks
// the version and the permitted bytes and lengths.
bool is_valid_stored_record(const SharedRecord& record) {
  return record.v == 1 && is_valid_user_id(record.user_id) &&
         is_valid_refresh_token(record.refresh_token);
}

// Writes the object form with a fixed member order and no spaces, so equal records give identical
// text. Validity is not checked.
std::string shared_record_to_json(const SharedRecord& record) {
  std::string out;
  out.reserve(128);
  out += "{\"v\":";
  out += std::to_string(record.v);
  out += ",\"user_id\":";
  append_json_string(out, record.user_id);
  out += ",\"refresh_token\":";
  append_json_string(out, record.refresh_token);
  out += ",\"updated_at\":";
  out += std::to_string(record.updated_at);
  out += '}';
  return out;
}

std::optional<SharedRecord> parse_shared_record(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size() && is_json_space(text[start])) ++start;
  // Refuses a top-level scalar before parsing, since the handlers accept anything seen at depth 0.
  // A leading byte order mark, which the library would skip, is refused too.
  if (start == text.size() || (text[start] != '{' && text[start] != '[')) return std::nullopt;
  RecordReader reader;
  // Strict: after the value only JSON white space may follow.
  bool ok = nlohmann::json::sax_parse(text.begin() + start, text.end(), &reader,
                                      nlohmann::json::input_format_t::json, true);
  if (!ok) return std::nullopt;
  return reader.result();
}

}  // namespace kavro::signin
