// The test binaries run as on a machine without a desktop, whatever shell
// starts them: a window or a message box opens only on a display that a test
// starts itself (tests/support/x_server.h) and names. On a display inherited
// from the desktop the run-time's message boxes, in the test process or in a
// program it runs, would wait for a click that never comes.
#include <cstdlib>

namespace {

const bool kInheritedDisplayForgotten = [] {
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  return true;
}();

}  // namespace
