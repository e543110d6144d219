// The pure rules of the speech commands: how much text is spoken, the rate and language
// arguments, and the argument vectors given to the speech program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kavro {

// The speech program is always started by this name, looked up on PATH when started.
inline constexpr std::string_view kSpeechProgram = "spd-say";
// Bounds the argument handed to the speech program, whatever the page sends.
inline constexpr std::size_t kMaxSpokenChars = 400;

// The first `max_chars` Unicode scalar values of a UTF-8 text (bytes of a broken sequence
// count one each); a shorter text comes back whole.
std::string cut_to_chars(std::string_view text, std::size_t max_chars);

// True when the text holds nothing but Unicode White_Space characters (or nothing at all).
bool is_blank_text(std::string_view text);

// The speech program's rate, -90 .. 100, from a page rate where 1.0 is normal speed.
std::int32_t speech_rate_value(float rate);

// The part of a language tag before its first "-" or "_"; may be empty.
std::string speech_lang_prefix(std::string_view lang);

// The full argument vector of a speaking run (argv[0] is the program name). `text` is passed
// as given, after an end-of-options marker so that a leading dash is spoken.
std::vector<std::string> speak_argv(std::string_view text, const std::optional<std::string>& lang,
                                    float rate);

// The argument vector of the run that stops what is being spoken.
std::vector<std::string> stop_speech_argv();

}  // namespace kavro
