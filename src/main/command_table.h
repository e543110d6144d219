// The names of the shell's page commands.
#pragma once

#include <optional>
#include <string_view>

namespace kavro {

enum class ShellCommand {
  TtsStop,
  TtsSpeak,
  TtsAvailable,
  GateOpen,
  GateShow,
  AppReady,
  WindowCtl,
  OpenWindow,
  OpenAppWindow,
  UpdateBegin,
  UpdateChunk,
  UpdateInstall,
  SigninState,
  SigninMint,
  SigninShare,
  SigninForget,
  SigninForgetHere,
};

// The command named exactly `name` (byte for byte, nothing trimmed), or nullopt.
std::optional<ShellCommand> find_shell_command(std::string_view name);

}  // namespace kavro
