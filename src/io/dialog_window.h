// What a dialog asks of the game's window: to leave full screen (and be
// shown) before the dialog opens over it, and its caption for the dialog's
// title. Both are the display's (gfx/display.h), installed by App_Wire
// (app/wiring.cpp); until then a dialog opens as things are, with an empty
// title.
#pragma once

struct DialogWindow {
  void (*leaveFullscreen)();
  const char* (*caption)();
};
void DialogWindow_Set(DialogWindow window);

void DialogWindow_LeaveFullscreen();
// Never null.
const char* DialogWindow_Caption();

// Held around a dialog that blocks the main thread: what must go on meanwhile
// (an attached debugger's link, debug/debug_link.h, installed by App_Wire in
// app/wiring.cpp) runs from a worker thread until the dialog returns.
struct DialogBlockHooks {
  bool (*begin)();  // false: nothing to keep going
  void (*end)();
};
void DialogWindow_SetBlockHooks(DialogBlockHooks hooks);
class DialogBlockScope {
 public:
  DialogBlockScope();
  ~DialogBlockScope();
  DialogBlockScope(const DialogBlockScope&) = delete;
  DialogBlockScope& operator=(const DialogBlockScope&) = delete;

 private:
  bool active_;
};
