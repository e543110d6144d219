#include "labels.h"

namespace appframe::detail {

bool valid_window_label(std::string_view label) {
  if (label.empty() || label.size() > 128) return false;
  for (char c : label) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '-' || c == '/' || c == ':' || c == '_';
    if (!ok) return false;
  }
  return true;
}

}  // namespace appframe::detail
