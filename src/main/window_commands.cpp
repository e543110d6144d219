#include "main/window_commands.h"

#include <unistd.h>

#include <cerrno>
#include <climits>

#include "appframe/app.h"
#include "appframe/window.h"
#include "build_settings.h"
#include "main/child_process.h"
#include "main/command_bodies.h"
#include "main/panel_url.h"
#include "main/system_error_text.h"
#include "main/window_rules.h"

namespace kavro {

namespace {

// Runs the steps of one op on the calling window; an error ends the op.
appframe::Result<void> run_window_op(appframe::Window& window, WindowOp op, WindowSize size) {
  switch (op) {
    case WindowOp::Size:
      (void)window.set_fullscreen(false);
      (void)window.unmaximize();
      if (auto r = window.set_inner_size(size.width, size.height); !r) return r;
      // Centred for the size just asked for: the window may not have taken it yet.
      (void)window.center_for_inner_size(size.width, size.height);
      return {};
    case WindowOp::Close:
      return window.close();
    case WindowOp::Front:
      (void)window.show();
      return window.focus();
    case WindowOp::Framed:
      return window.set_decorations(true);
    case WindowOp::Frameless:
      return window.set_decorations(false);
    case WindowOp::Maximize:
      return window.maximize();
    case WindowOp::Fullscreen:
      return window.set_fullscreen(true);
  }
  return {};
}

appframe::Result<std::string> own_executable_path() {
  std::string buf(PATH_MAX, '\0');
  ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
  if (n < 0) return appframe::fail(system_error_text(errno));
  buf.resize(static_cast<std::size_t>(n));
  return buf;
}

}  // namespace

std::string window_build_error_text(const appframe::Error& error) {
  return error.message;
}

bool is_panel_host_address(const weburl::Url& address, const weburl::Url& panel) {
  return address.scheme() == "https" && address.host().has_value() && panel.host().has_value() &&
         *address.host() == *panel.host();
}

void kavro_window_ctl(appframe::InvokeMessage msg) {
  auto window = msg.window();
  if (!window) return msg.reject(window.error().message);
  auto op = msg.required_string("op");
  if (!op) return msg.reject(op.error().message);
  auto width = msg.optional_double("width");
  if (!width) return msg.reject(width.error().message);
  auto height = msg.optional_double("height");
  if (!height) return msg.reject(height.error().message);

  auto parsed = parse_window_op(*op);
  if (!parsed) return msg.reject("kavro_window_ctl: unknown op");
  auto done = run_window_op(*window, *parsed, window_size(kResizeRule, *width, *height));
  if (!done) return msg.reject(done.error().message);
  msg.resolve(nullptr);
}

void kavro_open_window(appframe::InvokeMessage msg) {
  auto url = msg.required_string("url");
  if (!url) return msg.reject(url.error().message);
  auto width = msg.optional_double("width");
  if (!width) return msg.reject(width.error().message);
  auto height = msg.optional_double("height");
  if (!height) return msg.reject(height.error().message);
  auto label_arg = msg.optional_string("label");
  if (!label_arg) return msg.reject(label_arg.error().message);
  auto title = msg.optional_string("title");
  if (!title) return msg.reject(title.error().message);

  auto panel = weburl::parse(panel_url());
  if (!panel) return msg.reject("kavro_open_window: no panel address");
  auto address = weburl::parse(*url);
  if (!address) return msg.reject("kavro_open_window: bad address");
  if (!is_panel_host_address(*address, *panel))
    return msg.reject("kavro_open_window: foreign host refused");

  std::string label = clean_window_label(*label_arg);
  appframe::App app = msg.app();
  WindowSize size = window_size(kNewWindowRule, *width, *height);
  // Look-up and build are one step on the main thread: concurrent calls with one label then
  // find the window the first of them built instead of racing it to the label.
  appframe::Result<void> reply;
  auto hop = appframe::run_on_main_thread([&] {
    if (auto existing = app.window(label)) {
      (void)existing->show();
      (void)existing->focus();
      return;
    }
    auto built =
        appframe::WindowBuilder(app, label, appframe::WindowContent::remote(address->href()))
            .title(title->has_value() ? **title : std::string(default_window_title()))
            .inner_size(size.width, size.height)
            .focused(true)
            .initialization_script(further_window_script(panel->href(), settings::page_script()))
            .build();
    if (!built) {
      reply = appframe::fail(window_build_error_text(built.error()));
      return;
    }
    (void)built->focus();
  });
  if (!hop) return msg.reject(hop.error().message);
  if (!reply) return msg.reject(reply.error().message);
  msg.resolve(nullptr);
}

void kavro_open_app_window(appframe::InvokeMessage& msg) {
  auto url = msg.required_string("url");
  if (!url) return msg.reject(url.error().message);

  auto panel = weburl::parse(panel_url());
  if (!panel) return msg.reject("kavro_open_app_window: no panel address");
  auto address = weburl::parse(*url);
  if (!address) return msg.reject("bad address");
  if (!is_panel_host_address(*address, *panel)) return msg.reject("foreign host refused");

  auto exe = own_executable_path();
  if (!exe) return msg.reject(exe.error().message);
  auto child = start_child({{*exe, address->href()}, false, /*quiet=*/false});
  if (!child) return msg.reject(system_error_text(child.error()));
  release_child(*child);
  msg.resolve(nullptr);
}

}  // namespace kavro
