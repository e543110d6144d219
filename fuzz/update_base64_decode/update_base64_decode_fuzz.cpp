// Any chunk must decode exactly as the plain rule decodes it, or be refused by both, on each
// decoding path; whole groups of four and vector blocks must never read or write past either
// buffer.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "main/update_base64.h"
#include "plain_base64.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const auto expected = kavro::plain_decode(input);
  for (auto path : {kavro::Base64Path::kScalar, kavro::Base64Path::kVector}) {
    if (!kavro::base64_path_available(path)) continue;
    if (kavro::decode_update_base64(input, path) != expected) {
      std::fprintf(stderr, "decoders disagree on a chunk of %zu bytes (path %d)\n", size,
                   static_cast<int>(path));
      std::abort();
    }
  }
  return 0;
}
