#include "main/system_error_text.h"

#include <string.h>

namespace kavro {

std::string system_error_text(int err) {
  char buf[256];
  // The GNU strerror_r may return a static string instead of filling buf.
  const char* text = strerror_r(err, buf, sizeof buf);
  return std::string(text) + " (os error " + std::to_string(err) + ")";
}

}  // namespace kavro
