// The shell's one command handler.
#pragma once

#include "appframe/invoke.h"

namespace kavro {

// True when the message names one of the shell's commands: an inline command has replied by
// the time this returns, a task command has been moved into a run-time task that replies
// when it ends. False for every other name; the message is left untouched and the layer
// rejects it with its "not found" text. Main thread, one message at a time.
bool dispatch_command(appframe::InvokeMessage& msg);

// The same handler taking the message by value. A name that is not the shell's gets the
// layer's "not found" rejection here, since the caller no longer holds the message.
bool dispatch_command_once(appframe::InvokeMessage msg);

}  // namespace kavro
