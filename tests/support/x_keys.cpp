/*
 * Finds windows on an X display by title, by polling the window tree, and sends them synthetic key
 * events, reads their pixels or counts them. IsNamed decides a match; FindNamed stops at the first
 * one, while CollectNamed gathers the viewable ones. WithWindow wraps the find-then-act pattern
 * for a single window, and X11_AnswerDialog has its own loop because it must tell a new dialog
 * from older windows of the same title. Functions given a display name open a connection for that
 * one call, whereas X11Watch holds its connection until destroyed. They install an error handler
 * that ignores X errors, since windows may vanish between two requests.
 */
#include "support/x_keys.h"

// Before the X headers, whose None and Bool macros gtest's names would meet.
#include "support/golden_image.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>
#include <thread>

namespace {

// Whether the window is named title, by its UTF-8 name (what a program under
// a UTF-8 locale sets, SDL's message boxes among them) or by its old one.
bool IsNamed(Display* d, Window w, const std::string& title) {
  const Atom utf8Name = XInternAtom(d, "_NET_WM_NAME", False);
  const Atom utf8String = XInternAtom(d, "UTF8_STRING", False);
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* value = nullptr;
  // The length 1024 counts 32-bit units, so up to 4096 bytes of the name are read. A property of
  // another type still makes the call succeed, which is why type and format are checked before the
  // bytes are compared.
  if (XGetWindowProperty(d, w, utf8Name, 0, 1024, False, utf8String, &type, &format, &count, &after, &value) ==
          Success &&
      value) {
    const bool match = type == utf8String && format == 8 &&
                       title == std::string(reinterpret_cast<const char*>(value), count);
    XFree(value);
    if (match) return true;
  }
  char* name = nullptr;
  if (XFetchName(d, w, &name) && name) {
    const bool match = title == name;
    XFree(name);
    return match;
  }
  return false;
}

// Depth first, a window before its children, so an outer window wins over a nested one of the same
// title. Returns 0 when nothing matches or the window can no longer be queried.
Window FindNamed(Display* d, Window w, const std::string& title) {
  if (IsNamed(d, w, title)) return w;
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(d, w, &root, &parent, &children, &count)) return 0;
  Window found = 0;
  for (unsigned int i = 0; i < count && !found; ++i) found = FindNamed(d, children[i], title);
  if (children) XFree(children);
  return found;
}

Window WaitForWindow(Display* d, const std::string& title, std::chrono::milliseconds wait) {
  const auto end = std::chrono::steady_clock::now() + wait;
  for (;;) {
    if (Window w = FindNamed(d, DefaultRootWindow(d), title)) {
      // A window can carry its title before it is mapped; until it is viewable the loop keeps
      // polling.
      XWindowAttributes a;
      if (XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable) return w;
    }
    // The deadline is tested after the look, so even a wait of zero looks once.
    if (std::chrono::steady_clock::now() > end) return 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

void Send(Display* d, Window w, const std::string& key) {
  const KeySym sym = XStringToKeysym(key.c_str());
  XKeyEvent e;
  std::memset(&e, 0, sizeof e);
  e.display = d;
  e.window = w;
  e.root = DefaultRootWindow(d);
  e.subwindow = None;
  e.time = CurrentTime;
  e.x = e.y = e.x_root = e.y_root = 1;
  e.same_screen = True;
  // The server's keyboard mapping turns the key symbol into a keycode. The state of 0 below means
  // that no modifier is held.
  e.keycode = XKeysymToKeycode(d, sym);
  e.state = 0;
  e.type = KeyPress;
  XSendEvent(d, w, True, KeyPressMask, reinterpret_cast<XEvent*>(&e));
  e.type = KeyRelease;
  XSendEvent(d, w, True, KeyReleaseMask, reinterpret_cast<XEvent*>(&e));
  // XSendEvent only queues the request; the flush gets both events out before a caller sleeps
  // between keys.
  XFlush(d);
}

// A window that goes away while it is being spoken to is no error here (a
// key press closes a dialog before its release arrives).
int IgnoreErrors(Display*, XErrorEvent*) { return 0; }

// The result tells only whether the window was found, not whether f succeeded; a caller that needs
// to know that keeps its own flag. f must not keep the Display, which is closed right after it.
template <typename F>
bool WithWindow(const std::string& display, const std::string& title, std::chrono::milliseconds wait, F f) {
  // Xlib's default handler ends the process on an error such as BadWindow. The handler is set for
  // the whole process and is not restored afterwards.
  XSetErrorHandler(IgnoreErrors);
  Display* d = XOpenDisplay(display.c_str());
  if (!d) return false;
  const Window w = WaitForWindow(d, title, wait);
  if (w) f(d, w);
  XCloseDisplay(d);
  return w != 0;
}

// The viewable windows named title, oldest (lowest in the stack) first.
void CollectNamed(Display* d, Window w, const std::string& title, std::vector<Window>* out) {
  XWindowAttributes a;
  if (IsNamed(d, w, title) && XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable) out->push_back(w);
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  // A window destroyed since its parent was listed ends only this branch of the walk.
  if (!XQueryTree(d, w, &root, &parent, &children, &count)) return;
  for (unsigned int i = 0; i < count; ++i) CollectNamed(d, children[i], title, out);
  if (children) XFree(children);
}

}  // namespace

bool X11_AnswerDialog(const std::string& display, const std::string& title, int others,
                      const std::vector<std::string>& keys, std::chrono::milliseconds wait) {
  XSetErrorHandler(IgnoreErrors);
  Display* d = XOpenDisplay(display.c_str());
  if (!d) return false;
  const auto end = std::chrono::steady_clock::now() + wait;
  std::vector<Window> named;
  for (;;) {
    named.clear();
    CollectNamed(d, DefaultRootWindow(d), title, &named);
    // With others = 1, one window of the title is taken as already there and the loop waits for a
    // second.
    if (static_cast<int>(named.size()) > others || std::chrono::steady_clock::now() > end) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  bool gone = false;
  if (static_cast<int>(named.size()) > others) {
    // The dialog is the newest window of that name (one connection hands out
    // ever larger ids; a window can be replaced while it is set up), and it
    // takes typed text only once it holds the keyboard: wait for the input
    // focus to reach it.
    Window dialog = 0;
    // The focus wait gets at most 10 seconds and never outlasts the overall deadline: with 3
    // seconds left it ends after 3. When it runs out, the keys are sent all the same.
    const auto focusEnd = std::min(end, std::chrono::steady_clock::now() + std::chrono::seconds(10));
    for (;;) {
      // If the latest look found nothing, the previous choice stays.
      if (!named.empty()) dialog = *std::max_element(named.begin(), named.end());
      Window focus = 0;
      int revert = 0;
      XGetInputFocus(d, &focus, &revert);
      if (focus == dialog || std::chrono::steady_clock::now() > focusEnd) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      named.clear();
      CollectNamed(d, DefaultRootWindow(d), title, &named);
    }
    // Give the window a moment to take its first events.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    for (const std::string& key : keys) {
      Send(d, dialog, key);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    while (!gone && std::chrono::steady_clock::now() < end) {
      named.clear();
      CollectNamed(d, DefaultRootWindow(d), title, &named);
      // Compares by id, so other windows of the same title don't matter. A dialog that is merely
      // unmapped counts as gone too, as the list holds viewable windows only.
      gone = std::find(named.begin(), named.end(), dialog) == named.end();
      if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  XCloseDisplay(d);
  return gone;
}

bool X11_WaitForWindows(const std::string& display, const std::string& title, int others,
                        std::chrono::milliseconds wait) {
  XSetErrorHandler(IgnoreErrors);
  Display* d = XOpenDisplay(display.c_str());
  if (!d) return false;
  const auto end = std::chrono::steady_clock::now() + wait;
  bool found = false;
  for (;;) {
    std::vector<Window> named;
    CollectNamed(d, DefaultRootWindow(d), title, &named);
    found = static_cast<int>(named.size()) > others;
    if (found || std::chrono::steady_clock::now() > end) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  XCloseDisplay(d);
  return found;
}

X11Watch::X11Watch(const std::string& display) {
  XSetErrorHandler(IgnoreErrors);
  display_ = XOpenDisplay(display.c_str());
}

X11Watch::~X11Watch() {
  if (display_) XCloseDisplay(display_);
}

int X11Watch::ViewableWindows() {
  if (!display_) return 0;
  int count = 0;
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned int n = 0;
  if (XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &n)) {
    // Only direct children of the root are counted here; the overload with a title searches the
    // whole tree, nested windows included.
    for (unsigned int i = 0; i < n; ++i) {
      XWindowAttributes a;
      if (XGetWindowAttributes(display_, children[i], &a) && a.map_state == IsViewable) ++count;
    }
    if (children) XFree(children);
  }
  return count;
}

int X11Watch::ViewableWindows(const std::string& title) {
  if (!display_) return 0;
  std::vector<Window> named;
  CollectNamed(display_, DefaultRootWindow(display_), title, &named);
  return static_cast<int>(named.size());
}

std::vector<std::string> X11_KeysOf(const std::string& text) {
  std::vector<std::string> keys;
  // A blank has no one-character key name, so "a b" becomes "a", "space", "b".
  for (char c : text) keys.push_back(c == ' ' ? std::string("space") : std::string(1, c));
  return keys;
}

bool X11_PressKeyInWindow(const std::string& display, const std::string& title, const std::string& key,
                          std::chrono::milliseconds wait) {
  return WithWindow(display, title, wait, [&](Display* d, Window w) { Send(d, w, key); });
}

bool X11_WindowImage(const std::string& display, const std::string& title, Image* image,
                     std::chrono::milliseconds wait) {
  // Set only once the pixels are copied, because WithWindow returns true even if the image could
  // not be fetched.
  bool read = false;
  WithWindow(display, title, wait, [&](Display* d, Window w) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(d, w, &a) || a.width <= 0 || a.height <= 0) return;
    XImage* x = XGetImage(d, w, 0, 0, static_cast<unsigned>(a.width), static_cast<unsigned>(a.height), AllPlanes,
                          ZPixmap);
    if (!x) return;
    image->width = a.width;
    image->height = a.height;
    // Filling with 0xFF sets the fourth byte of each pixel, which the loop below leaves alone.
    image->bgra.assign(static_cast<size_t>(a.width) * static_cast<size_t>(a.height) * 4, 0xFF);
    for (int y = 0; y < a.height; ++y) {
      for (int px = 0; px < a.width; ++px) {
        const unsigned long p = XGetPixel(x, px, y);
        uint8_t* out = &image->bgra[(static_cast<size_t>(y) * static_cast<size_t>(a.width) + px) * 4];
        // The low byte goes first: a pixel value of 0x102030 is stored as 0x30, 0x20, 0x10, 0xFF.
        out[0] = static_cast<uint8_t>(p & 0xFF);
        out[1] = static_cast<uint8_t>((p >> 8) & 0xFF);
        out[2] = static_cast<uint8_t>((p >> 16) & 0xFF);
      }
    }
    // Frees the pixel data along with the XImage.
    XDestroyImage(x);
    read = true;
  });
  return read;
}

bool X11_TypeInWindow(const std::string& display, const std::string& title, const std::string& text,
                      std::chrono::milliseconds wait) {
  return WithWindow(display, title, wait, [&](Display* d, Window w) {
    // The keys go out back to back, without the pauses of X11_AnswerDialog and without waiting for
    // the input focus.
    for (char c : text) Send(d, w, c == ' ' ? std::string("space") : std::string(1, c));
  });
}
