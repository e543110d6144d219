// The layer's window label rule.
#pragma once

#include <string_view>

namespace appframe::detail {

// 1 to 128 characters of A-Z a-z 0-9 and "-/:_".
bool valid_window_label(std::string_view label);

}  // namespace appframe::detail
