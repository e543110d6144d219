#include "main/speech_commands.h"

#include "main/child_process.h"
#include "main/command_bodies.h"
#include "main/speech_args.h"
#include "main/system_error_text.h"

namespace kavro {

SpeechProbe SPEECH_PROBE;

std::optional<std::string> find_speech_program() {
  auto which = start_child({{"which", std::string(kSpeechProgram)}, true, /*quiet=*/true});
  if (!which) return std::nullopt;
  if (wait_child(*which) != 0) return std::nullopt;
  return std::string(kSpeechProgram);
}

namespace {

// Interrupts what is being spoken; whether it worked does not matter to any caller.
void stop_speaking() {
  auto stop = start_child({stop_speech_argv(), true, /*quiet=*/false});
  if (stop) (void)wait_child(*stop);
}

}  // namespace

void tts_available(appframe::InvokeMessage& msg) {
  if (!SPEECH_PROBE.probed) {
    SPEECH_PROBE.available = find_speech_program().has_value();
    SPEECH_PROBE.probed = true;
  }
  msg.resolve(SPEECH_PROBE.available);
}

void tts_stop(appframe::InvokeMessage& msg) {
  if (find_speech_program()) stop_speaking();
  msg.resolve(nullptr);
}

void tts_speak(appframe::InvokeMessage& msg) {
  auto text = msg.required_string("text");
  if (!text) return msg.reject(text.error().message);
  auto lang = msg.optional_string("lang");
  if (!lang) return msg.reject(lang.error().message);
  auto rate = msg.optional_float("rate");
  if (!rate) return msg.reject(rate.error().message);
  // The speech program gets C strings: a NUL would silently cut what is spoken.
  if (text->find('\0') != std::string::npos)
    return msg.reject("tts_speak: text holds a NUL character");
  if (lang->has_value() && (*lang)->find('\0') != std::string::npos)
    return msg.reject("tts_speak: lang holds a NUL character");

  if (!find_speech_program()) return msg.reject("no tts backend");
  std::string spoken = cut_to_chars(*text, kMaxSpokenChars);
  if (is_blank_text(spoken)) return msg.resolve(nullptr);
  stop_speaking();

  auto child = start_child({speak_argv(spoken, *lang, rate->value_or(1.0f)), true, /*quiet=*/true});
  if (!child) return msg.reject(system_error_text(child.error()));
  release_child(*child);
  msg.resolve(nullptr);
}

}  // namespace kavro
