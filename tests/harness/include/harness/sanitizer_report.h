// Sanitizer reports in what a program under test printed. In the sanitizer stage the shell
// and the layer's test application are instrumented, and a report there must fail the test
// even when the test ends the program without looking at how it ended.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace harness {

// The output from the first line of an address, leak or undefined-behaviour sanitizer
// report on; nullopt when there is none.
std::optional<std::string> sanitizer_report(std::string_view output);

// A test failure (gtest's ADD_FAILURE) naming `program` and quoting its report, when
// `output` holds one.
void fail_on_sanitizer_report(const std::string& program, std::string_view output);

}  // namespace harness
