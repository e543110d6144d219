// The description as the shell builds it, built once for all tests of this program.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>

#include "kavro_config/app_context.h"

namespace kavro::config::testing {

inline const appframe::AppContext& built_context() {
  static const appframe::AppContext context = [] {
    auto built = build_app_context();
    if (!built) {
      std::cerr << "build_app_context failed: " << built.error() << "\n";
      std::abort();
    }
    return std::move(*built);
  }();
  return context;
}

}  // namespace kavro::config::testing
