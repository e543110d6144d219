#include "signin/signin_log.h"

#include <unistd.h>

#include <cerrno>
#include <string>

namespace kavro {

void signin_log(std::string_view message) {
  std::string line = "[kavro-signin] ";
  line.append(message);
  line.push_back('\n');
  std::string_view rest = line;
  while (!rest.empty()) {
    const ssize_t n = ::write(STDERR_FILENO, rest.data(), rest.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // a closed standard error loses the line, nothing more
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace kavro
