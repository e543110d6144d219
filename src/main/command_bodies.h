// The bodies of the shell's page commands, as the dispatcher calls them. Inline commands
// take the message by reference and reply before they return; task commands take it by
// value and reply when they end.
#pragma once

#include "appframe/invoke.h"

namespace kavro {

// Speech.
void tts_available(appframe::InvokeMessage& msg);
void tts_speak(appframe::InvokeMessage& msg);
void tts_stop(appframe::InvokeMessage& msg);

// Readiness.
void kavro_gate_open(appframe::InvokeMessage& msg);  // also answers kavro_gate_show
void kavro_app_ready(appframe::InvokeMessage& msg);

// Self-update (the UpdateSlot is found in the application's managed state).
void kavro_update_begin(appframe::InvokeMessage& msg);
void kavro_update_chunk(appframe::InvokeMessage& msg);
void kavro_update_install(appframe::InvokeMessage& msg);

// Windows.
void kavro_window_ctl(appframe::InvokeMessage msg);   // task
void kavro_open_window(appframe::InvokeMessage msg);  // task
void kavro_open_app_window(appframe::InvokeMessage& msg);

}  // namespace kavro
