#include <cstddef>

#include "appframe/access.h"

namespace appframe {

Result<GlobPattern> GlobPattern::compile(std::string_view text) {
  // Every character but '*' stands for itself, so any text is a valid pattern.
  GlobPattern pattern;
  pattern.text_ = std::string(text);
  return pattern;
}

bool GlobPattern::matches(std::string_view label) const {
  // Greedy match with one backtrack point: on a mismatch, let the last '*' seen swallow one
  // more character. Linear in practice, quadratic at worst, and allocation-free.
  const std::string_view pattern = text_;
  std::size_t p = 0, l = 0;
  std::size_t star = std::string_view::npos, star_l = 0;
  while (l < label.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      star_l = l;
    } else if (p < pattern.size() && pattern[p] == label[l]) {
      ++p;
      ++l;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      l = ++star_l;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace appframe
