/*
 * Routes dialog requests to one of three providers and supplies the two that need no screen: one
 * that answers at once and one that answers from scripted lists. The plain entries at the end
 * build a request and pass it to whatever Platform_Dialogs picks at that moment, so a change of
 * provider or of the headless flag takes effect with the next call. The choice rests on two
 * globals that are read and written without a lock.
 */
#include "platform/dialogs.h"

#include <cstdio>
#include <cstdlib>

#include "platform/dialog_window.h"
#include "platform/window_sdl.h"

namespace {

// Headless, or no display: every dialog answers at once as if dismissed.
class UnaskedDialogs : public PlatformDialogProvider {
 public:
  bool Interactive() const override { return false; }
  PlatformDialogAnswer Ask(const PlatformDialogRequest& request) override { return Platform_UnaskedAnswer(request); }
  // Nothing is shown; the request is kept so that the next Poll can answer by its kind. A second
  // Open replaces the first.
  void Open(const PlatformDialogRequest& request) override {
    open_ = true;
    pending_ = request;
  }
  bool Poll(PlatformDialogAnswer* answer) override {
    if (!open_) return false;
    open_ = false;
    *answer = Platform_UnaskedAnswer(pending_);
    return true;
  }
  void Close() override { open_ = false; }
  bool FileName(const PlatformFileDialog&, std::string* path) override {
    path->clear();
    return false;
  }
  int ErrorDialog(const std::string&, bool mayIgnore) override { return mayIgnore ? 0 : 1; }

 private:
  bool open_ = false;
  PlatformDialogRequest pending_;
};

UnaskedDialogs g_unasked;
PlatformDialogProvider* g_installed = nullptr;
bool g_headless = false;

}  // namespace

PlatformDialogAnswer Platform_UnaskedAnswer(const PlatformDialogRequest& request) {
  PlatformDialogAnswer answer;
  // Only a message counts as confirmed. A question or query gets ok false and empty strings, even
  // when the request carries a default text.
  answer.ok = request.kind == PlatformDialogKind::kMessage;
  return answer;
}

PlatformDialogProvider& Platform_Dialogs() {
  // An installed provider wins even in headless mode. The headless test comes before the display's
  // provider is asked for, so a headless run never calls for it.
  if (g_installed) return *g_installed;
  if (!g_headless) {
    if (PlatformDialogProvider* display = PlatformDialog_DisplayProvider()) return *display;
  }
  return g_unasked;
}

void Platform_SetDialogsHeadless(bool headless) { g_headless = headless; }
void Platform_SetDialogProvider(PlatformDialogProvider* provider) { g_installed = provider; }

// --- the scripted provider ---

PlatformDialogAnswer PlatformScriptedDialogs::Ask(const PlatformDialogRequest& request) {
  // Recorded before the list is checked, so a request shows up here even when no scripted answer
  // is left.
  asked.push_back(request);
  if (answers.empty()) return Platform_UnaskedAnswer(request);
  PlatformDialogAnswer answer = answers.front();
  answers.pop_front();
  return answer;
}

void PlatformScriptedDialogs::Open(const PlatformDialogRequest& request) {
  open_ = true;
  pending_ = request;
}

bool PlatformScriptedDialogs::Poll(PlatformDialogAnswer* answer) {
  if (!open_) return false;
  // Closed before Ask runs. The request is recorded and an answer used up here, not in Open, so a
  // dialog dropped by Close leaves no trace in either list.
  open_ = false;
  *answer = Ask(pending_);
  return true;
}

void PlatformScriptedDialogs::Close() { open_ = false; }

bool PlatformScriptedDialogs::FileName(const PlatformFileDialog& dialog, std::string* path) {
  fileDialogs.push_back(dialog);
  path->clear();
  if (paths.empty()) return false;
  *path = paths.front();
  paths.pop_front();
  // An empty entry is used up like any other but reports a cancel.
  return !path->empty();
}

int PlatformScriptedDialogs::ErrorDialog(const std::string& text, bool mayIgnore) {
  errors.push_back(text);
  if (errorAnswers.empty()) return mayIgnore ? 0 : 1;
  const int answer = errorAnswers.front();
  errorAnswers.pop_front();
  return answer;
}

// --- the run-time's plain entries ---

void Platform_MessageBox(const char* text, const char* caption) {
  if (caption && *caption) {
    std::fprintf(stderr, "%s: %s\n", caption, text ? text : "");
  } else {
    std::fprintf(stderr, "%s\n", text ? text : "");
  }
  // Flushed before Ask, which may block, so the text is already out while the dialog waits.
  std::fflush(stderr);
  PlatformDialogRequest request;
  request.kind = PlatformDialogKind::kMessage;
  request.caption = caption ? caption : "";
  request.prompt = text ? text : "";
  Platform_Dialogs().Ask(request);
}

bool Platform_OpenFileDialog(const char* filter, std::string& path) {
  PlatformFileDialog dialog;
  dialog.filter = filter ? filter : "";
  return Platform_Dialogs().FileName(dialog, &path);
}

bool Platform_HasDisplay() {
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  // A variable that is set but empty counts as no display.
  return (x11 && *x11) || (wayland && *wayland);
}

int Platform_ErrorDialog(const char* text, bool mayIgnore) {
  std::fprintf(stderr, "Code Error: %s\n", text ? text : "");
  std::fflush(stderr);
  return Platform_Dialogs().ErrorDialog(text ? text : "", mayIgnore);
}
