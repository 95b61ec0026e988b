// The tests' X11 helper finds a program's window by its title whichever of
// the two name properties the program set: the old one (a locale without
// UTF-8) or the UTF-8 one (what SDL's dialogs carry under a UTF-8 locale).
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <chrono>
#include <cstring>
#include <ostream>
#include <string>

#include "support/x_keys.h"
#include "support/x_server.h"

namespace {

struct Naming {
  const char* what;
  bool oldName;
  bool utf8Name;
  const char* title;
};

void PrintTo(const Naming& n, std::ostream* os) { *os << n.what; }

class XKeysNaming : public ::testing::TestWithParam<Naming> {};

TEST_P(XKeysNaming, TheKeyReachesTheWindowNamedSo) {
  const Naming& n = GetParam();
  XServer server;
  if (!server.running()) GTEST_SKIP() << "no X server";
  Display* d = XOpenDisplay(server.display().c_str());
  ASSERT_NE(d, nullptr);
  const Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 100, 50, 0, 0, 0);
  XSelectInput(d, w, KeyPressMask);
  const std::string title = n.title;
  const auto* bytes = reinterpret_cast<const unsigned char*>(title.data());
  const Atom utf8String = XInternAtom(d, "UTF8_STRING", False);
  if (n.oldName) XChangeProperty(d, w, XA_WM_NAME, XA_STRING, 8, PropModeReplace, bytes, title.size());
  if (n.utf8Name) {
    // A UTF-8 locale's program also writes the old property as UTF-8 text,
    // which the old property's plain reader does not take.
    XChangeProperty(d, w, XA_WM_NAME, utf8String, 8, PropModeReplace, bytes, title.size());
    XChangeProperty(d, w, XInternAtom(d, "_NET_WM_NAME", False), utf8String, 8, PropModeReplace, bytes,
                    title.size());
  }
  XMapWindow(d, w);
  XSync(d, False);

  EXPECT_TRUE(X11_PressKeyInWindow(server.display(), title, "Return", std::chrono::seconds(20)));
  // Another title is not taken for it.
  EXPECT_FALSE(X11_PressKeyInWindow(server.display(), title + "!", "Escape", std::chrono::milliseconds(0)));
  XEvent e;
  std::memset(&e, 0, sizeof e);
  XSync(d, False);
  ASSERT_TRUE(XCheckTypedWindowEvent(d, w, KeyPress, &e));
  EXPECT_EQ(XLookupKeysym(&e.xkey, 0), static_cast<KeySym>(XK_Return));
  EXPECT_FALSE(XCheckTypedWindowEvent(d, w, KeyPress, &e));
  XCloseDisplay(d);
}

INSTANTIATE_TEST_SUITE_P(Properties, XKeysNaming,
                         ::testing::Values(Naming{"OldName", true, false, "Code Error"},
                                           Naming{"Utf8Name", false, true, "Code Error"},
                                           Naming{"Utf8Title", false, true, "Erreur \xc3\xa9\xe2\x80\x94 \xe2\x9c\x93"}),
                         [](const ::testing::TestParamInfo<Naming>& info) { return std::string(info.param.what); });

}  // namespace
