/*
 * Finds a process's top-level window through Xlib and copies its title, place, size and state into
 * a TopLevel. Both public functions open a display connection of their own, run the same search
 * over the root window's children and close the connection again. One repeats the search until a
 * deadline, the other looks once for an exact title. An empty result may mean no display or no
 * matching window.
 */
#include "x11_windows.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <thread>

#include "harness/x11_errors.h"

namespace spine_test {
namespace {

// The first viewable, titled top-level window of `pid`; with `title`, the first so titled.
std::optional<TopLevel> find_toplevel(Display* display, int pid,
                                      const std::optional<std::string>& title = std::nullopt) {
  const Atom pid_atom = XInternAtom(display, "_NET_WM_PID", False);
  const Atom name_atom = XInternAtom(display, "_NET_WM_NAME", False);
  const Atom utf8_atom = XInternAtom(display, "UTF8_STRING", False);
  const Atom state_atom = XInternAtom(display, "_NET_WM_STATE", False);
  Window root_return, parent_return;
  Window* children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(display, DefaultRootWindow(display), &root_return, &parent_return, &children,
                  &count)) {
    return std::nullopt;
  }
  std::optional<TopLevel> found;
  // Stops at the first match. XQueryTree lists children from the bottom of the stack up, so that
  // is the lowest matching window.
  for (unsigned i = 0; i < count && !found; ++i) {
    const Window w = children[i];
    Atom type;
    int format;
    unsigned long items, after;
    unsigned char* data = nullptr;
    // A window without the property still gives Success, but with null data.
    if (XGetWindowProperty(display, w, pid_atom, 0, 1, False, XA_CARDINAL, &type, &format, &items,
                           &after, &data) != Success ||
        data == nullptr) {
      continue;
    }
    // Xlib hands out 32-bit property items as C longs, even where a long has 64 bits.
    const long window_pid = items == 1 ? *reinterpret_cast<long*>(data) : -1;
    XFree(data);
    if (window_pid != pid) continue;
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, w, &attributes) || attributes.map_state != IsViewable) {
      continue;
    }
    TopLevel top;
    // The old pointer was freed above; clearing it keeps a failed call from leaving it to be read
    // again.
    data = nullptr;
    // The length counts 4-byte units, so up to 4096 bytes of title are read. A name of another
    // type yields no items, and the window then counts as untitled.
    if (XGetWindowProperty(display, w, name_atom, 0, 1024, False, utf8_atom, &type, &format, &items,
                           &after, &data) == Success &&
        data != nullptr) {
      top.title.assign(reinterpret_cast<char*>(data), items);
      XFree(data);
    }
    if (top.title.empty() || (title && top.title != *title)) continue;
    Window child;
    // Turns the window's own corner into root coordinates.
    XTranslateCoordinates(display, w, DefaultRootWindow(display), 0, 0, &top.x, &top.y, &child);
    top.width = attributes.width;
    top.height = attributes.height;
    data = nullptr;
    if (XGetWindowProperty(display, w, state_atom, 0, 64, False, XA_ATOM, &type, &format, &items,
                           &after, &data) == Success &&
        data != nullptr) {
      const auto* atoms = reinterpret_cast<Atom*>(data);
      for (unsigned long k = 0; k < items; ++k) {
        if (char* name = XGetAtomName(display, atoms[k])) {
          top.state.emplace_back(name);
          XFree(name);
        }
      }
      XFree(data);
    }
    found = std::move(top);
  }
  if (children) XFree(children);
  return found;
}

}  // namespace

std::optional<TopLevel> wait_for_toplevel(int pid, std::chrono::milliseconds timeout) {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return std::nullopt;
  // A window can vanish between being listed and being read, and Xlib's default handler ends the
  // process on such an error.
  harness::XErrorsIgnored gone_windows;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::optional<TopLevel> found;
  // The search comes before the clock, so even a zero timeout gets one look.
  while (!(found = find_toplevel(display, pid)) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  XCloseDisplay(display);
  return found;
}

std::optional<TopLevel> toplevel_titled(int pid, const std::string& title) {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return std::nullopt;
  auto found = find_toplevel(display, pid, title);
  XCloseDisplay(display);
  return found;
}

}  // namespace spine_test
