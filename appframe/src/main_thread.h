// Hands work to the GTK main thread from any thread, and knows whether the loop still runs.
#pragma once

#include <functional>

#include "appframe/result.h"

namespace appframe::detail {

// Called once by the builder on the thread that initialised GTK.
void adopt_main_thread();

// The loop's life: work handed over before it starts waits for it; once it has ended every
// waiting hand-over fails and new ones fail at once.
void main_loop_started();
void main_loop_ended();
bool main_loop_gone();

// Runs f on the main thread, waiting for it; at once when already there.
Result<void> run_on_main_and_wait(std::move_only_function<void()> f);
// Queues f for the main thread without waiting. False (f dropped unrun) when the loop is gone.
bool post_to_main(std::move_only_function<void()> f);

// Waits, off the main thread, until `done` returns true or the loop is gone. `done` is
// read under the hand-over lock; a completer calls notify_main_waiters() after setting it.
bool wait_until(const std::function<bool()>& done);
void notify_main_waiters(const std::function<void()>& set_done);

}  // namespace appframe::detail
