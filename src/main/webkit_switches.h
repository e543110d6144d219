// Environment switches read by WebKitGTK at start-up.
#pragma once

namespace kavro {

// Sets the variable `name` to "1", replacing any value.
void set_env_to_one(const char* name);

// Turns off WebKitGTK's DMA-BUF renderer and compositing mode, each only when its variable
// is absent: a value the user set (empty included) is left alone. Call before any other
// thread exists.
void set_webkit_switches();

}  // namespace kavro
