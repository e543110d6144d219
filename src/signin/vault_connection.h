// The Secret Service connection of the sign-in start-up, opened on a thread of its own while
// the windowing layer starts instead of on the main thread just before the main window.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace kavro {

class VaultConnection {
 public:
  // Starts the thread that opens the connection. The environment must be final by then (the
  // thread reads the session bus address). nullptr when no thread can be started; the
  // sign-in start-up then opens the connection itself, as it always could.
  static std::shared_ptr<const VaultConnection> open_in_background();

  // Waits until the attempt has ended, whatever its outcome, for at most `bound`. Past the
  // bound the caller goes on and the store opens a connection of its own if it needs one.
  bool wait(std::chrono::milliseconds bound) const;

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable ended_;
  bool done_ = false;
};

}  // namespace kavro
