/*
 * Reads JSON and reports every problem as an error text instead of an exception. A caller parses
 * the text, checks the object's keys against a known list, then fetches fields by name and type.
 * The typed readers share one lookup, so a missing field gives the same message for each, and the
 * "where" text put in front tells which document failed.
 */
#include "json_fields.h"

namespace kavro::config {
namespace {

// Called with "capability", "permissions" and "is missing", it gives: capability: "permissions" is
// missing.
std::unexpected<std::string> field_error(std::string_view where, std::string_view key,
                                         std::string_view problem) {
  return std::unexpected(std::string(where) + ": \"" + std::string(key) + "\" " +
                         std::string(problem));
}

// The pointer leads into the caller's object and is good only while that object lives unchanged. A
// JSON null counts as present and is then refused by the type tests.
Expected<const Json*> field(const Json& object, std::string_view key, std::string_view where) {
  if (!object.is_object()) return std::unexpected(std::string(where) + ": not an object");
  const auto it = object.find(key);
  if (it == object.end()) return field_error(where, key, "is missing");
  return &*it;
}

}  // namespace

Expected<Json> parse_json(std::string_view text, std::string_view what) {
  // With exceptions off, bad input, empty text included, gives a discarded value that must be
  // tested before use.
  Json value = Json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) return std::unexpected(std::string(what) + ": not valid JSON");
  return value;
}

// Looks at the top level only and does not report missing keys; the field readers do that.
Expected<void> check_keys(const Json& object, std::initializer_list<std::string_view> known,
                          std::string_view where) {
  if (!object.is_object()) return std::unexpected(std::string(where) + ": not an object");
  for (const auto& [key, value] : object.items()) {
    bool found = false;
    for (std::string_view k : known) found = found || k == key;
    if (!found) return field_error(where, key, "is not a known setting");
  }
  return {};
}

Expected<std::string> string_field(const Json& object, std::string_view key,
                                   std::string_view where) {
  auto value = field(object, key, where);
  if (!value) return std::unexpected(value.error());
  if (!(*value)->is_string()) return field_error(where, key, "must be a string");
  return (*value)->get<std::string>();
}

// No conversion takes place: 1 and "true" are refused.
Expected<bool> bool_field(const Json& object, std::string_view key, std::string_view where) {
  auto value = field(object, key, where);
  if (!value) return std::unexpected(value.error());
  if (!(*value)->is_boolean()) return field_error(where, key, "must be true or false");
  return (*value)->get<bool>();
}

// An empty list is valid, but a single item that is not a string fails the whole field.
Expected<std::vector<std::string>> string_list_field(const Json& object, std::string_view key,
                                                     std::string_view where) {
  auto value = field(object, key, where);
  if (!value) return std::unexpected(value.error());
  if (!(*value)->is_array()) return field_error(where, key, "must be a list of strings");
  std::vector<std::string> out;
  out.reserve((*value)->size());
  for (const Json& item : **value) {
    if (!item.is_string()) return field_error(where, key, "must be a list of strings");
    out.push_back(item.get<std::string>());
  }
  return out;
}

}  // namespace kavro::config
