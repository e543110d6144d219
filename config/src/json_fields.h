// Strict reading of the configuration files: every field is checked for its type, and a
// key the reader does not know is an error, so a misspelt setting cannot pass unnoticed.
#pragma once

#include <expected>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace kavro::config {

using Json = nlohmann::json;

template <class T>
using Expected = std::expected<T, std::string>;

// Parses `text`; the error names `what`.
Expected<Json> parse_json(std::string_view text, std::string_view what);

// Fails when `object` is not an object or holds a key outside `known`.
Expected<void> check_keys(const Json& object, std::initializer_list<std::string_view> known,
                          std::string_view where);

Expected<std::string> string_field(const Json& object, std::string_view key,
                                   std::string_view where);
Expected<bool> bool_field(const Json& object, std::string_view key, std::string_view where);
Expected<std::vector<std::string>> string_list_field(const Json& object, std::string_view key,
                                                     std::string_view where);

}  // namespace kavro::config
