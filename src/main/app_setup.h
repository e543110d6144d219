// The one-shot setup step: runs inside the event loop before any window exists and builds
// the main window.
#pragma once

#include "appframe/app.h"
#include "main/setup_state.h"

namespace kavro {

// Registers the update slot, runs the sign-in start-up, builds the main window labelled
// "main" (maximised, with the page script behind its prefix), switches on WebRTC and media
// streams and installs the permission policy on its web view, and, while shared sign-in is
// on, installs the sign-out watch. Fails only with the layer's error when the main window
// cannot be built.
appframe::Result<void> app_setup(SetupState state, appframe::App app);

}  // namespace kavro
