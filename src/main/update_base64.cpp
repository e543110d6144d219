#include "main/update_base64.h"

#include <array>
#include <cstdint>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace kavro {

namespace {

constexpr signed char kSkip = -1, kRefuse = -2;

// Symbol values, kSkip or kRefuse for every byte; "=" is handled before the lookup.
constexpr std::array<signed char, 256> make_base64_table() {
  std::array<signed char, 256> t{};
  for (auto& v : t) v = kRefuse;
  for (int i = 0; i < 26; ++i) {
    t['A' + i] = static_cast<signed char>(i);
    t['a' + i] = static_cast<signed char>(26 + i);
  }
  for (int i = 0; i < 10; ++i) t['0' + i] = static_cast<signed char>(52 + i);
  t['+'] = 62;
  t['/'] = 63;
  for (unsigned char c : {'\t', '\n', '\r', ' '}) t[c] = kSkip;
  return t;
}
constexpr auto kBase64 = make_base64_table();

// For whole groups of four: each symbol's six bits already at their place in the group, and
// kNotSymbol for every other byte, which survives OR-ing the group together.
constexpr std::uint32_t kNotSymbol = 1u << 24;
constexpr std::array<std::array<std::uint32_t, 256>, 4> make_group_tables() {
  std::array<std::array<std::uint32_t, 256>, 4> t{};
  for (int place = 0; place < 4; ++place) {
    for (int c = 0; c < 256; ++c) {
      const signed char v = kBase64[static_cast<std::size_t>(c)];
      t[place][c] = v < 0 ? kNotSymbol : static_cast<std::uint32_t>(v) << (18 - 6 * place);
    }
  }
  return t;
}
constexpr auto kGroup = make_group_tables();

std::uint32_t group_bits(const unsigned char* s) {
  return kGroup[0][s[0]] | kGroup[1][s[1]] | kGroup[2][s[2]] | kGroup[3][s[3]];
}

// Input and output consumed by a run of whole blocks.
struct Run {
  std::size_t in = 0, out = 0;
};

#if defined(__x86_64__)
constexpr bool kHaveVector = true;

// Blocks of 32 symbols into 24 bytes, while a block holds symbols only and the 32-byte store
// fits in `room`. Symbols are told from other bytes by their two nibbles: a byte is a
// symbol when the bit classes of its low and its high nibble share no bit.
__attribute__((target("avx2"))) Run decode_blocks_avx2(const unsigned char* src, std::size_t n,
                                                       unsigned char* dst, std::size_t room) {
  const __m256i lo_classes =
      _mm256_setr_epi8(0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x13, 0x1A, 0x1B,
                       0x1B, 0x1B, 0x1A, 0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11,
                       0x13, 0x1A, 0x1B, 0x1B, 0x1B, 0x1A);
  const __m256i hi_classes =
      _mm256_setr_epi8(0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08, 0x10, 0x10, 0x10, 0x10, 0x10,
                       0x10, 0x10, 0x10, 0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08, 0x10, 0x10,
                       0x10, 0x10, 0x10, 0x10, 0x10, 0x10);
  // Added to a symbol, by its high nibble, to give its value; "/" takes the slot before its
  // nibble's, as it shares that nibble with "+".
  const __m256i shifts = _mm256_setr_epi8(0, 16, 19, 4, -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0,
                                          0, 16, 19, 4, -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0);
  const __m256i nibble = _mm256_set1_epi8(0x0F);
  const __m256i slash = _mm256_set1_epi8('/');
  const __m256i pairs = _mm256_set1_epi32(0x01400140);
  const __m256i quads = _mm256_set1_epi32(0x00011000);
  const __m256i bytes_in_order =
      _mm256_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1, 2, 1, 0, 6, 5, 4, 10,
                       9, 8, 14, 13, 12, -1, -1, -1, -1);
  const __m256i lanes_joined = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 7, 7);
  Run run;
  while (run.in + 32 <= n && run.out + 32 <= room) {
    const __m256i in = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + run.in));
    const __m256i hi = _mm256_and_si256(_mm256_srli_epi32(in, 4), nibble);
    const __m256i lo = _mm256_and_si256(in, nibble);
    if (!_mm256_testz_si256(_mm256_shuffle_epi8(lo_classes, lo),
                            _mm256_shuffle_epi8(hi_classes, hi)))
      break;
    const __m256i shift =
        _mm256_shuffle_epi8(shifts, _mm256_add_epi8(_mm256_cmpeq_epi8(in, slash), hi));
    const __m256i values = _mm256_add_epi8(in, shift);
    // Four 6-bit values into one 24-bit number per 32-bit lane, then its three bytes, first
    // bits first, packed together.
    const __m256i merged = _mm256_madd_epi16(_mm256_maddubs_epi16(values, pairs), quads);
    const __m256i packed =
        _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(merged, bytes_in_order), lanes_joined);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + run.out), packed);
    run.in += 32;
    run.out += 24;
  }
  return run;
}

bool cpu_has_avx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}
#else
constexpr bool kHaveVector = false;

Run decode_blocks_avx2(const unsigned char*, std::size_t, unsigned char*, std::size_t) {
  return {};
}

bool cpu_has_avx2() {
  return false;
}
#endif

Base64Path fastest_path() {
  return kHaveVector && cpu_has_avx2() ? Base64Path::kVector : Base64Path::kScalar;
}

// Decodes into `dst`, which has room for `room` = data.size() / 4 * 3 + 3 bytes; the decoded
// size, or nullopt at a byte that is neither a symbol nor a blank.
std::optional<std::size_t> decode_into(std::string_view data, unsigned char* dst, std::size_t room,
                                       Base64Path path) {
  const auto* src = reinterpret_cast<const unsigned char*>(data.data());
  const std::size_t n = data.size();
  std::size_t i = 0, o = 0;
  std::uint32_t bits = 0;
  int pending = 0;
  for (;;) {
    // Runs of whole groups while no bits are pending: the common case of a chunk without
    // blanks. A group or block that holds any other byte is left to the loop below.
    if (pending == 0 && path == Base64Path::kVector) {
      const Run run = decode_blocks_avx2(src + i, n - i, dst + o, room - o);
      i += run.in;
      o += run.out;
    }
    while (pending == 0 && i + 4 <= n) {
      const std::uint32_t v = group_bits(src + i);
      if (v & kNotSymbol) break;
      dst[o] = static_cast<unsigned char>(v >> 16);
      dst[o + 1] = static_cast<unsigned char>(v >> 8);
      dst[o + 2] = static_cast<unsigned char>(v);
      o += 3;
      i += 4;
    }
    if (i >= n || src[i] == '=') break;
    int v = kBase64[src[i++]];
    if (v == kSkip) continue;
    if (v == kRefuse) return std::nullopt;
    bits = ((bits << 6) | static_cast<std::uint32_t>(v)) & 0xFFFFFF;
    pending += 6;
    if (pending >= 8) {
      pending -= 8;
      dst[o++] = static_cast<unsigned char>(bits >> pending);
    }
  }
  return o;
}

}  // namespace

bool base64_path_available(Base64Path path) {
  return path == Base64Path::kScalar || fastest_path() == Base64Path::kVector;
}

std::optional<std::string> decode_update_base64(std::string_view data) {
  return decode_update_base64(data, fastest_path());
}

std::optional<std::string> decode_update_base64(std::string_view data, Base64Path path) {
  if (!base64_path_available(path)) path = Base64Path::kScalar;
  bool refused = false;
  std::string out;
  // Every byte up to the decoded size is written by the decoder: nothing is cleared first.
  out.resize_and_overwrite(data.size() / 4 * 3 + 3, [&](char* buffer, std::size_t room) {
    const auto size = decode_into(data, reinterpret_cast<unsigned char*>(buffer), room, path);
    refused = !size;
    return size.value_or(0);
  });
  if (refused) return std::nullopt;
  return out;
}

}  // namespace kavro
