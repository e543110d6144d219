// Brotli-compresses a text the way the asset table stores pages (test and benchmark code).
#pragma once

#include <cstdint>
#include <string>

#include <brotli/encode.h>

namespace appframe_test {

inline std::string brotli_pack(const std::string& text) {
  size_t size = BrotliEncoderMaxCompressedSize(text.size());
  std::string out(size, '\0');
  BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC,
                        text.size(), reinterpret_cast<const uint8_t*>(text.data()), &size,
                        reinterpret_cast<uint8_t*>(out.data()));
  out.resize(size);
  return out;
}

}  // namespace appframe_test
