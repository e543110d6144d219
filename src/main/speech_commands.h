// Speech through the desktop's speech program. The command bodies themselves are declared
// in command_bodies.h; they run on the main thread.
#pragma once

#include <optional>
#include <string>

namespace kavro {

// Whether the speech program can be found, as answered by the first tts_available of the
// process. Main thread only, so plain flags suffice.
struct SpeechProbe {
  bool probed = false;
  bool available = false;
};
extern SpeechProbe SPEECH_PROBE;

// "spd-say" when `which` finds it on PATH (and exits 0), else nullopt. Waits for `which`.
std::optional<std::string> find_speech_program();

}  // namespace kavro
