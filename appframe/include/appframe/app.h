// The application: built from a builder, run once; and the App handle that commands,
// tasks and windows use. App is a cheap handle usable from any thread.
#pragma once

#include <any>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include <nlohmann/json.hpp>

#include "appframe/description.h"
#include "appframe/invoke.h"
#include "appframe/result.h"
#include "appframe/window.h"

namespace appframe {

struct AppCore;

class App {
 public:
  explicit App(std::shared_ptr<AppCore> core);

  std::optional<Window> window(std::string_view label) const;
  std::vector<Window> windows() const;
  const AppContext& context() const;

  // Events to pages: every page of the application, or the pages of one window. Delivered
  // to listeners registered through the page API.
  Result<void> emit(std::string_view event, const nlohmann::json& payload) const;
  // As emit, with the payload already written as JSON text; it reaches the page as written
  // (key order kept). Text that is not JSON fails.
  Result<void> emit_json_text(std::string_view event, std::string payload_json) const;
  Result<void> emit_to(std::string_view label, std::string_view event,
                       const nlohmann::json& payload) const;

  // Managed state: one value per type for the life of the process.
  template <class T>
  bool manage(std::shared_ptr<T> value) const {
    return manage_any(std::type_index(typeid(T)), std::move(value));
  }
  template <class T>
  std::shared_ptr<T> state() const {
    return std::static_pointer_cast<T>(state_any(std::type_index(typeid(T))));
  }

  // Asks the event loop to end with `code`, from any thread. Fails when the loop is gone.
  Result<void> request_exit(int code) const;
  // The layer's exit clean-up, then an immediate process exit with `code`.
  [[noreturn]] void exit_now(int code) const;

  // The layer's own state; for the layer's code only.
  const std::shared_ptr<AppCore>& core() const { return core_; }

 private:
  bool manage_any(std::type_index type, std::shared_ptr<void> value) const;
  std::shared_ptr<void> state_any(std::type_index type) const;
  std::shared_ptr<AppCore> core_;
};

// Runs f on the main thread and hands its result back; at once when already there. Fails
// only when the event loop is gone.
Result<void> run_on_main_thread(std::move_only_function<void()> f);
bool on_main_thread();

using SetupStep = std::function<Result<void>(App)>;

class Application {
 public:
  // Runs the setup step once on the main thread, then the GTK main loop. Exits the process
  // with 0 when the last window closes, or with the code of an exit request.
  [[noreturn]] void run();
  App handle() const;

  explicit Application(std::shared_ptr<AppCore> core);

 private:
  std::shared_ptr<AppCore> core_;
};

// Makes the process environment fit for the web processes' sandbox (a session bus address
// whose socket is missing is settled; see session_bus.h). build() does it too; a program that
// starts threads of its own before build() calls this first, while it has no other thread.
void prepare_process_environment();

class AppBuilder {
 public:
  AppBuilder& invoke_handler(CommandHandler handler);
  AppBuilder& setup(SetupStep step);
  // Initialises GTK and the core plugins. Fails (with the reason) when GTK cannot start.
  Result<Application> build(AppContext context);

 private:
  CommandHandler handler_;
  SetupStep setup_;
};

}  // namespace appframe
