#include "main/remote_address.h"

namespace kavro {

bool opens_as_remote_page(std::string_view address) {
  // Any letter case: a start address written "HTTPS://..." is accepted at start-up and must
  // open the page it names, not the placeholder.
  constexpr std::string_view kScheme = "http";
  if (address.size() < kScheme.size()) return false;
  for (std::size_t i = 0; i < kScheme.size(); ++i) {
    char c = address[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kScheme[i]) return false;
  }
  return true;
}

}  // namespace kavro
