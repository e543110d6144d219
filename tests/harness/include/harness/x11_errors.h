// For tests that look at the windows of the program under test over X11. Test code only.
#pragma once

#include <X11/Xlib.h>

namespace harness {

// A window of another process can go at any moment between listing it and asking about it,
// and Xlib's default error handler ends the test process on the BadWindow that follows,
// leaving the program under test running into the next tests. While a guard lives, an X error
// only makes the call that caused it fail.
class XErrorsIgnored {
 public:
  XErrorsIgnored() : previous_(XSetErrorHandler(&ignore)) {}
  ~XErrorsIgnored() { XSetErrorHandler(previous_); }
  XErrorsIgnored(const XErrorsIgnored&) = delete;
  XErrorsIgnored& operator=(const XErrorsIgnored&) = delete;

 private:
  static int ignore(Display*, XErrorEvent*) { return 0; }
  XErrorHandler previous_;
};

}  // namespace harness
