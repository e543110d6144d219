// The start-up thread that builds the application description on a large stack.
#pragma once

#include <cstddef>
#include <expected>
#include <functional>
#include <string>

namespace kavro {

inline constexpr std::size_t kContextThreadStack = 8 * 1024 * 1024;

// Runs `body` on a new thread with a stack of `stack_bytes` and waits for it to end. The
// error is the diagnostic for a thread that could not be started: "unable to create thread
// with 8MiB stack: " and the system's description of the error.
std::expected<void, std::string> run_on_context_thread(
    std::move_only_function<void()> body, std::size_t stack_bytes = kContextThreadStack);

}  // namespace kavro
