#include "main/speech_args.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <climits>
#include <cmath>

namespace kavro {

std::string cut_to_chars(std::string_view text, std::size_t max_chars) {
  const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  std::int32_t i = 0;
  for (std::size_t n = 0; n < max_chars && i < length; ++n) {
    UChar32 c;
    U8_NEXT(s, i, length, c);
    (void)c;
  }
  return std::string(text.substr(0, static_cast<std::size_t>(i)));
}

bool is_blank_text(std::string_view text) {
  const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  for (std::int32_t i = 0; i < length;) {
    UChar32 c;
    U8_NEXT(s, i, length, c);
    if (c < 0 || !u_isUWhiteSpace(c)) return false;
  }
  return true;
}

std::int32_t speech_rate_value(float rate) {
  // In float throughout, as the speech program's scale was tuned with it.
  float clamped = rate < 0.1f ? 0.1f : (rate > 2.0f ? 2.0f : rate);
  float scaled = std::round((clamped - 1.0f) * 100.0f);
  std::int32_t r;
  if (std::isnan(scaled)) {
    r = 0;
  } else if (scaled >= 2147483647.0f) {
    r = INT32_MAX;
  } else if (scaled <= -2147483648.0f) {
    r = INT32_MIN;
  } else {
    r = static_cast<std::int32_t>(scaled);
  }
  return r < -100 ? -100 : (r > 100 ? 100 : r);
}

std::string speech_lang_prefix(std::string_view lang) {
  return std::string(lang.substr(0, lang.find_first_of("-_")));
}

std::vector<std::string> speak_argv(std::string_view text, const std::optional<std::string>& lang,
                                    float rate) {
  std::vector<std::string> argv{std::string(kSpeechProgram), "-r",
                                std::to_string(speech_rate_value(rate))};
  if (lang) {
    argv.push_back("-l");
    argv.push_back(speech_lang_prefix(*lang));
  }
  argv.push_back("--");
  argv.emplace_back(text);
  return argv;
}

std::vector<std::string> stop_speech_argv() {
  return {std::string(kSpeechProgram), "-C"};
}

}  // namespace kavro
