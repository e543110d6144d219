#include "harness/sanitizer_report.h"

#include <gtest/gtest.h>

#include <regex>

namespace harness {

std::optional<std::string> sanitizer_report(std::string_view output) {
  // "==12==ERROR: AddressSanitizer: ...", "==12==ERROR: LeakSanitizer: ..." and
  // "file.cpp:3:7: runtime error: ...", each at the start of a line.
  static const std::regex start(
      R"((^|\n)(==[0-9]+==ERROR: [A-Za-z]+Sanitizer|[^\s:]+:[0-9]+:[0-9]+: runtime error: ))");
  std::match_results<std::string_view::const_iterator> m;
  if (!std::regex_search(output.begin(), output.end(), m, start)) return std::nullopt;
  return std::string(m[2].first, output.end());
}

void fail_on_sanitizer_report(const std::string& program, std::string_view output) {
  if (auto report = sanitizer_report(output)) {
    ADD_FAILURE() << program << " made a sanitizer report:\n" << *report;
  }
}

}  // namespace harness
