// Windows by label. A Window is a cheap handle usable from any thread: each operation runs
// on the main thread (at once when already there) and its result comes back. An operation
// on a window that has gone fails with an error text.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "appframe/result.h"

typedef struct _WebKitWebView WebKitWebView;
typedef struct _GtkWindow GtkWindow;

namespace appframe {

class App;
struct WindowCore;

enum class WindowEvent { FocusGained, FocusLost, Destroyed };

class Window {
 public:
  const std::string& label() const;
  bool alive() const;

  Result<void> show();
  Result<void> hide();
  Result<void> focus();
  Result<void> close();  // as when the user closes it
  Result<void> set_decorations(bool on);
  Result<void> maximize();
  Result<void> unmaximize();
  Result<void> set_fullscreen(bool on);
  Result<void> set_inner_size(double width, double height);  // logical pixels
  // Centres the window for the inner size it has just been asked to take (set_inner_size
  // with the same numbers), before the windowing system has reported that size back.
  Result<void> center_for_inner_size(double width, double height);
  // The address of the page the web view shows now: a pending load's target only once it
  // has replaced the page on screen (or while no page has been shown yet).
  Result<std::string> url() const;
  Result<void> navigate(const std::string& url);
  Result<void> clear_all_browsing_data();
  Result<void> eval(const std::string& script);
  Result<void> set_title(const std::string& title);
  // Runs f with the native web view (and its GtkWindow) on the main thread, waiting for it.
  Result<void> with_webview(const std::function<void(WebKitWebView*)>& f) const;
  Result<void> with_gtk_window(const std::function<void(GtkWindow*)>& f) const;
  // Listeners run on the main thread.
  Result<void> on_event(std::function<void(WindowEvent)> listener);

  explicit Window(std::shared_ptr<WindowCore> core);

 private:
  std::shared_ptr<WindowCore> core_;
};

struct WindowContent {
  enum class Kind { Remote, AppPage };
  Kind kind = Kind::Remote;
  std::string location;  // an absolute address, or a path of the asset table ("index.html")
  static WindowContent remote(std::string url) { return {Kind::Remote, std::move(url)}; }
  static WindowContent app_page(std::string path) { return {Kind::AppPage, std::move(path)}; }
};

// Window labels: 1 to 128 characters of A-Z a-z 0-9 and "-/:_". A duplicate or invalid
// label makes build() fail with a clear text.
class WindowBuilder {
 public:
  WindowBuilder(App app, std::string label, WindowContent content);
  WindowBuilder& title(std::string title);
  WindowBuilder& inner_size(double width, double height);
  WindowBuilder& min_inner_size(double width, double height);
  WindowBuilder& maximized(bool on);
  WindowBuilder& focused(bool on);
  WindowBuilder& visible(bool on);
  WindowBuilder& decorations(bool on);
  // Runs in the top frame of every page load, before the page's own scripts.
  WindowBuilder& initialization_script(std::string script);
  WindowBuilder& drag_drop_handling(bool on);
  Result<Window> build();  // any thread

 private:
  struct Options;
  std::shared_ptr<Options> options_;
};

}  // namespace appframe
