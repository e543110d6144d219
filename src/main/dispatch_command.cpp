#include "main/dispatch_command.h"

#include <utility>

#include "appframe/runtime.h"
#include "main/command_bodies.h"
#include "main/command_table.h"
#include "signin/signin_commands.h"

namespace kavro {
namespace {

template <void (*Body)(appframe::InvokeMessage)>
void start_task(appframe::InvokeMessage& msg) {
  appframe::runtime::spawn([task_msg = std::move(msg)]() mutable { Body(std::move(task_msg)); });
}

}  // namespace

bool dispatch_command(appframe::InvokeMessage& msg) {
  const auto command = find_shell_command(msg.command());
  if (!command) return false;
  switch (*command) {
    case ShellCommand::TtsStop:
      tts_stop(msg);
      break;
    case ShellCommand::TtsSpeak:
      tts_speak(msg);
      break;
    case ShellCommand::TtsAvailable:
      tts_available(msg);
      break;
    case ShellCommand::GateOpen:
    case ShellCommand::GateShow:
      kavro_gate_open(msg);
      break;
    case ShellCommand::AppReady:
      kavro_app_ready(msg);
      break;
    case ShellCommand::WindowCtl:
      start_task<&kavro_window_ctl>(msg);
      break;
    case ShellCommand::OpenWindow:
      start_task<&kavro_open_window>(msg);
      break;
    case ShellCommand::OpenAppWindow:
      kavro_open_app_window(msg);
      break;
    case ShellCommand::UpdateBegin:
      kavro_update_begin(msg);
      break;
    case ShellCommand::UpdateChunk:
      kavro_update_chunk(msg);
      break;
    case ShellCommand::UpdateInstall:
      kavro_update_install(msg);
      break;
    case ShellCommand::SigninState:
      kavro_signin_state(msg);
      break;
    case ShellCommand::SigninMint:
      start_task<&kavro_signin_mint>(msg);
      break;
    case ShellCommand::SigninShare:
      launch_signin_share(msg);
      break;
    case ShellCommand::SigninForget:
      launch_signin_forget(msg);
      break;
    case ShellCommand::SigninForgetHere:
      launch_signin_forget_here(msg);
      break;
  }
  return true;
}

bool dispatch_command_once(appframe::InvokeMessage msg) {
  if (dispatch_command(msg)) return true;
  // The message ends here, so it cannot be left to the layer's own "not found": give it.
  msg.reject_not_found();
  return false;
}

}  // namespace kavro
