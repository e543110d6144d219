#include "main/shell_main.h"

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>

#include "appframe/app.h"
#include "kavro_config/app_context.h"
#include "main/app_setup.h"
#include "main/command_line.h"
#include "main/context_thread.h"
#include "main/dispatch_command.h"
#include "main/display_title.h"
#include "main/process_arguments.h"
#include "main/start_address.h"
#include "main/webkit_switches.h"
#include "signin/shared_signin_enabled.h"
#include "signin/signin_cli_mode.h"
#include "signin/vault_connection.h"

namespace kavro {
namespace {

[[noreturn]] void fatal(const std::string& diagnostic) {
  std::fprintf(stderr, "%s\n", diagnostic.c_str());
  std::abort();
}

appframe::AppContext build_context_on_context_thread() {
  std::optional<std::expected<appframe::AppContext, std::string>> context;
  const auto ran =
      run_on_context_thread([&context] { context.emplace(config::build_app_context()); });
  if (!ran) fatal(ran.error());
  if (!*context) fatal("error while building the application description: " + context->error());
  return std::move(**context);
}

}  // namespace

void shell_main() {
  const std::vector<std::string> args = process_arguments();
  if (const auto request = find_signin_cli_request(args)) signin_cli_mode(*request);

  // Before any other thread exists and before GTK or WebKitGTK read the environment.
  set_webkit_switches();
  appframe::prepare_process_environment();
  // The environment is final: the Secret Service connection of the sign-in start-up opens
  // meanwhile, while the description is built and GTK starts.
  std::shared_ptr<const VaultConnection> vault_connection;
  if (shared_signin_enabled()) vault_connection = VaultConnection::open_in_background();
  std::optional<std::string_view> first_argument;
  if (args.size() > 1) first_argument = args[1];
  std::string start_url = choose_start_address(first_argument);
  std::string title = display_title();

  appframe::AppContext context = build_context_on_context_thread();

  appframe::AppBuilder builder;
  builder.invoke_handler(&dispatch_command);
  builder.setup(
      [state = SetupState{std::move(title), std::move(start_url), std::move(vault_connection)}](
          appframe::App app) mutable { return app_setup(std::move(state), app); });
  auto application = builder.build(std::move(context));
  if (!application) {
    fatal("error while running kavro desktop shell: " + application.error().message);
  }
  application->run();
}

}  // namespace kavro
