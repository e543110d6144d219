/*
 * Finds a process's window by asking the X server, then focuses it or tells whether it is there.
 * Each public call opens and closes its own display connection, so no X state is carried between
 * calls. XSync makes the server handle a focus change before the call returns.
 */
#include "x11_focus.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <optional>

#include "harness/x11_errors.h"

namespace signin_test {
namespace {

// Returns the raw bytes, at most 4096 as the server counts them. A property of another type gives
// an empty string, not nullopt.
std::optional<std::string> string_property(Display* display, Window w, const char* name,
                                           Atom type) {
  Atom actual;
  int format;
  unsigned long items, after;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, w, XInternAtom(display, name, False), 0, 1024, False, type,
                         &actual, &format, &items, &after, &data) != Success ||
      data == nullptr)
    return std::nullopt;
  // Xlib hands 32-bit items over as longs.
  const std::size_t size = format == 32 ? sizeof(long) : static_cast<std::size_t>(format / 8);
  std::string value(reinterpret_cast<char*>(data), items * size);
  XFree(data);
  return value;
}

// Looks only at direct children of the root, so a window placed inside a window manager's frame is
// not matched.
std::optional<Window> find_window(Display* display, int pid, const std::string& title) {
  Window root, parent;
  Window* children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
    return std::nullopt;
  std::optional<Window> found;
  const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  for (unsigned i = 0; i < count && !found; ++i) {
    const auto pid_bytes = string_property(display, children[i], "_NET_WM_PID", XA_CARDINAL);
    // The size check must come before the read as a long, as the value can be empty.
    if (!pid_bytes || pid_bytes->size() < sizeof(long)) continue;
    if (*reinterpret_cast<const long*>(pid_bytes->data()) != pid) continue;
    XWindowAttributes attributes;
    // XSetInputFocus fails with BadMatch on a window that is not viewable.
    if (!XGetWindowAttributes(display, children[i], &attributes) ||
        attributes.map_state != IsViewable)
      continue;
    if (string_property(display, children[i], "_NET_WM_NAME", utf8) == title) found = children[i];
  }
  if (children) XFree(children);
  return found;
}

}  // namespace

bool focus_window_of(int pid, const std::string& title) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return false;
  // A window can vanish between the listing and a later request, and Xlib's default error handler
  // would end the test process.
  harness::XErrorsIgnored gone_windows;
  const auto w = find_window(display, pid, title);
  if (w) {
    XSetInputFocus(display, *w, RevertToPointerRoot, CurrentTime);
    XSync(display, False);
  }
  XCloseDisplay(display);
  return w.has_value();
}

bool has_window(int pid, const std::string& title) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return false;
  harness::XErrorsIgnored gone_windows;
  const bool found = find_window(display, pid, title).has_value();
  XCloseDisplay(display);
  return found;
}

bool focus_nothing() {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return false;
  XSetInputFocus(display, None, RevertToNone, CurrentTime);
  XSync(display, False);
  XCloseDisplay(display);
  return true;
}

}  // namespace signin_test
