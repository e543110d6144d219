#include "main/command_table.h"

#include <array>
#include <utility>

namespace kavro {

std::optional<ShellCommand> find_shell_command(std::string_view name) {
  static constexpr std::array<std::pair<std::string_view, ShellCommand>, 17> kCommands = {{
      {"tts_stop", ShellCommand::TtsStop},
      {"tts_speak", ShellCommand::TtsSpeak},
      {"tts_available", ShellCommand::TtsAvailable},
      {"kavro_gate_open", ShellCommand::GateOpen},
      {"kavro_gate_show", ShellCommand::GateShow},
      {"kavro_app_ready", ShellCommand::AppReady},
      {"kavro_window_ctl", ShellCommand::WindowCtl},
      {"kavro_open_window", ShellCommand::OpenWindow},
      {"kavro_open_app_window", ShellCommand::OpenAppWindow},
      {"kavro_update_begin", ShellCommand::UpdateBegin},
      {"kavro_update_chunk", ShellCommand::UpdateChunk},
      {"kavro_update_install", ShellCommand::UpdateInstall},
      {"kavro_signin_state", ShellCommand::SigninState},
      {"kavro_signin_mint", ShellCommand::SigninMint},
      {"kavro_signin_share", ShellCommand::SigninShare},
      {"kavro_signin_forget", ShellCommand::SigninForget},
      {"kavro_signin_forget_here", ShellCommand::SigninForgetHere},
  }};
  for (const auto& [command_name, command] : kCommands) {
    if (command_name == name) return command;
  }
  return std::nullopt;
}

}  // namespace kavro
