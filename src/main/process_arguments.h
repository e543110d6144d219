// The process's own arguments, argv[0] included, as the C library handed them to main.
#pragma once

#include <string>
#include <vector>

namespace kavro {

std::vector<std::string> process_arguments();

}  // namespace kavro
