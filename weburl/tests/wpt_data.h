// Reads the web-platform-tests URL data shipped beside the project.
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace weburl::testing {

// Parses $KAVRO_SHARED_DIR/testdata/wpt/<relative>. Unpaired surrogate escapes, which strict
// JSON readers refuse, are read as U+FFFD (what a UTF-8 caller would pass). nullopt when the
// file cannot be read.
std::optional<nlohmann::json> load_wpt_json(const std::string& relative);

// Replaces every unpaired \uD800-\uDFFF escape of JSON text with \uFFFD.
std::string replace_unpaired_surrogates(const std::string& json_text);

}  // namespace weburl::testing
