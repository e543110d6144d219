// Direct access to the Secret Service for the store's tests: what another client of the
// shared record would write and see, bypassing the library under test.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kavro::signin::testing_support {

struct RawItem {
  std::map<std::string, std::string> attributes;
  std::string label;
  std::string secret;
  std::string content_type;
  std::string collection_path;
};

// Every item carrying the shared record's three identifying attributes.
std::vector<RawItem> shared_items();
// Deletes every such item.
void delete_shared_items();
// Creates an item in the default collection with exactly these attributes (no schema).
void create_raw_item(const std::map<std::string, std::string>& attributes,
                     const std::string& secret, const std::string& content_type = "text/plain",
                     const std::optional<std::string>& schema_name = std::nullopt);
// The object path of the collection the alias "default" names.
std::string default_collection_path();

}  // namespace kavro::signin::testing_support
