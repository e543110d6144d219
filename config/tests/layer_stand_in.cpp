// Stand-in for the layer's page API script while the layer is not part of the build.
#include "appframe/description.h"

namespace appframe {
std::string_view global_api_script() {
  return "/* page API */";
}
}  // namespace appframe
