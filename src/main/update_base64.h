// The encoding of the self-update chunks: the standard base64 alphabet; tab, LF, CR and
// space skipped; the first "=" ends the data; any other byte refuses the chunk. Padding is
// optional and leftover bits are dropped.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kavro {

// How long runs of symbols are decoded. Both paths accept and refuse exactly the same
// chunks and give the same bytes; the vector one needs AVX2.
enum class Base64Path { kScalar, kVector };

bool base64_path_available(Base64Path path);

// Decodes one chunk on the fastest path this CPU has; nullopt when a byte refuses it.
std::optional<std::string> decode_update_base64(std::string_view data);
std::optional<std::string> decode_update_base64(std::string_view data, Base64Path path);

}  // namespace kavro
