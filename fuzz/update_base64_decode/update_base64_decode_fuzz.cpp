// Any chunk must decode exactly as the plain rule decodes it, or be refused by both; the
// fast path's whole groups of four must never read or write past either buffer.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "main/update_rules.h"
#include "plain_base64.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  if (kavro::decode_update_base64(input) != kavro::plain_decode(input)) {
    std::fprintf(stderr, "decoders disagree on a chunk of %zu bytes\n", size);
    std::abort();
  }
  return 0;
}
