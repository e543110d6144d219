// Base64 (RFC 4648, with padding) for the control protocol, which carries bodies as bytes.
#pragma once

#include <string>

namespace harness {

std::string base64_encode(const std::string& bytes);
// Throws std::runtime_error on text that is not base64.
std::string base64_decode(const std::string& text);

}  // namespace harness
