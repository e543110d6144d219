// Event names and delivery to the pages that listen.
#pragma once

#include <string_view>

#include <nlohmann/json.hpp>

#include "appframe/result.h"

namespace appframe {
struct AppCore;
}

namespace appframe::detail {

// Non-empty, of A-Z a-z 0-9 and "-/:_".
bool valid_event_name(std::string_view name);

// Delivers to the listening pages of every window (label empty) or of one window, from any
// thread.
Result<void> emit_event(const std::shared_ptr<AppCore>& app, std::string_view label,
                        std::string_view event, const nlohmann::json& payload);
// The same with a payload already written as JSON text, delivered as written.
Result<void> emit_event_text(const std::shared_ptr<AppCore>& app, std::string_view label,
                             std::string_view event, std::string payload_json);

}  // namespace appframe::detail
