// Keys for the windows of another program on a test's X server: what a
// player's key press would do to a dialog that the program shows.
#pragma once

#include <chrono>
#include <string>
#include <vector>

struct Image;

// Waits until a top-level window named title is on the display, then sends it
// the key (an X key name: "Return", "Escape", "a") pressed and released. False
// when no such window came within the time.
bool X11_PressKeyInWindow(const std::string& display, const std::string& title, const std::string& key,
                          std::chrono::milliseconds wait);
// The pixels of the window named title as the display shows them now, once
// it is viewable; false when it did not come within the time.
bool X11_WindowImage(const std::string& display, const std::string& title, Image* image,
                     std::chrono::milliseconds wait);
// Types the text (letters, digits and blanks) into the window the same way.
bool X11_TypeInWindow(const std::string& display, const std::string& title, const std::string& text,
                      std::chrono::milliseconds wait);
// Waits until more than `others` viewable windows named title are on the
// display, sends the keys (X key names) to the newest of them, then waits
// until it has gone. False when it did not come, or did not go, in time.
bool X11_AnswerDialog(const std::string& display, const std::string& title, int others,
                      const std::vector<std::string>& keys, std::chrono::milliseconds wait);
// Waits until more than `others` viewable windows named title are on the
// display (a dialog over its main window); false when none came in time.
bool X11_WaitForWindows(const std::string& display, const std::string& title, int others,
                        std::chrono::milliseconds wait);
// One connection to a display, kept while a test watches windows come and
// go: a connection opened for each look, many times a second, now and then
// makes the program's own fail to open on Xvfb.
class X11Watch {
 public:
  explicit X11Watch(const std::string& display);
  ~X11Watch();
  X11Watch(const X11Watch&) = delete;
  X11Watch& operator=(const X11Watch&) = delete;
  bool connected() const { return display_ != nullptr; }
  // The viewable top-level windows now: all of them, or those named title.
  int ViewableWindows();
  int ViewableWindows(const std::string& title);

 private:
  struct _XDisplay* display_ = nullptr;
};
// The X key names that type the text (letters, digits and blanks).
std::vector<std::string> X11_KeysOf(const std::string& text);
