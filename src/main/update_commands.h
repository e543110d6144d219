// The self-update commands' links to the application: the progress event and the exit that
// follows a started installer. The command bodies are declared in command_bodies.h.
#pragma once

#include "appframe/app.h"
#include "appframe/result.h"
#include "main/update_rules.h"

namespace kavro {

inline constexpr std::string_view kUpdateProgressEvent = "kavro://update-progress";

// Sends "kavro://update-progress" to every page of the application.
appframe::Result<void> emit_update_progress(const appframe::App& app, const UpdateProgress& p);

// The body of the thread that ends the shell 0.9 s after an installer has started: asks the
// event loop to exit with 0, or exits at once when the loop is gone.
void delayed_exit(appframe::App app);

}  // namespace kavro
