#include "main/update_commands.h"

#include <chrono>
#include <system_error>
#include <thread>

#include "main/command_bodies.h"
#include "main/update_files.h"
#include "main/update_slot.h"

namespace kavro {

namespace {

std::shared_ptr<UpdateSlot> update_slot(const appframe::InvokeMessage& msg) {
  return msg.app().state<UpdateSlot>();
}

constexpr std::string_view kNoSlot = "update slot not registered";

}  // namespace

appframe::Result<void> emit_update_progress(const appframe::App& app, const UpdateProgress& p) {
  // The page receives the keys in the order received, total, percent.
  return app.emit_json_text(kUpdateProgressEvent, update_progress_json_text(p));
}

void delayed_exit(appframe::App app) {
  std::this_thread::sleep_for(std::chrono::milliseconds(900));
  if (!app.request_exit(0)) app.exit_now(0);
}

void kavro_update_begin(appframe::InvokeMessage& msg) {
  auto slot = update_slot(msg);
  if (!slot) return msg.reject(std::string(kNoSlot));
  auto filename = msg.required_string("filename");
  if (!filename) return msg.reject(filename.error().message);
  auto total = msg.optional_u64("total");
  if (!total) return msg.reject(total.error().message);

  auto path = begin_download(*slot, *filename, total->value_or(0));
  if (!path) return msg.reject(path.error().message);
  msg.resolve(lossy_utf8(*path));
}

void kavro_update_chunk(appframe::InvokeMessage& msg) {
  appframe::App app = msg.app();
  auto slot = update_slot(msg);
  if (!slot) return msg.reject(std::string(kNoSlot));
  // A chunk is a megabyte or more: read it in place when the layer shows it as a string,
  // else take it the usual way (which also gives the layer's rejection).
  const nlohmann::json* raw = msg.raw("data");
  const std::string* data = raw && raw->is_string() ? &raw->get_ref<const std::string&>() : nullptr;
  std::string taken;
  if (data == nullptr) {
    auto arg = msg.required_string("data");
    if (!arg) return msg.reject(arg.error().message);
    taken = std::move(*arg);
    data = &taken;
  }

  auto progress = append_chunk(*slot, *data);
  if (!progress) return msg.reject(progress.error().message);
  (void)emit_update_progress(app, *progress);
  msg.resolve(progress->received);
}

void kavro_update_install(appframe::InvokeMessage& msg) {
  appframe::App app = msg.app();
  auto slot = update_slot(msg);
  if (!slot) return msg.reject(std::string(kNoSlot));

  auto installer = check_download(*slot);
  if (!installer) return msg.reject(installer.error().message);
  if (auto started = start_installer(*installer); !started)
    return msg.reject(started.error().message);

  try {
    std::thread(delayed_exit, app).detach();
  } catch (const std::system_error&) {
    // The installer is running and expects the shell to make way: leave at once.
    if (!app.request_exit(0)) app.exit_now(0);
  }
  msg.resolve(lossy_utf8(installer->path));
}

}  // namespace kavro
