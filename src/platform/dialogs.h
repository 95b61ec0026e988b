// Dialogs: message boxes, questions, text and login queries, file dialogs
// and the "Code Error" dialog, all through one provider.
// - With a display: SDL message boxes, and small SDL windows of our own for
//   what needs a text field (drawn with a built-in bitmap font).
// - Headless or without a display: nothing blocks; a message answers OK, a
//   question No, a text or login query Cancel, a file dialog is cancelled.
// - Tests install a scripted provider that answers from a list.
// Modeless dialogs (one at a time) are opened, then polled once a frame.
#pragma once

#include <deque>
#include <string>
#include <vector>

enum class PlatformDialogKind { kMessage, kQuestion, kInput, kLogin };

struct PlatformDialogRequest {
  PlatformDialogKind kind = PlatformDialogKind::kMessage;
  std::string caption;
  std::string prompt;    // the message, the question or the query's prompt
  std::string text;      // the default answer, or the default user name
  std::string password;  // the login's default password
};

struct PlatformDialogAnswer {
  bool ok = false;       // OK or Yes
  std::string text;      // the typed text, or the user name
  std::string password;  // the login's password
};

struct PlatformFileDialog {
  bool save = false;
  std::string filter;   // "Text|*.txt|All|*.*"
  std::string name;     // the default file name
  std::string folder;   // the folder to start in ("" : the current one)
  std::string title;    // "" : the kind's own title
};

class PlatformDialogProvider {
 public:
  virtual ~PlatformDialogProvider() = default;
  // False when answers come without asking anyone (headless, no display).
  virtual bool Interactive() const = 0;
  // Blocks until the player answers.
  virtual PlatformDialogAnswer Ask(const PlatformDialogRequest& request) = 0;
  // A modeless dialog: Open shows it; Poll is true once it has its answer,
  // and the dialog is then closed. One at a time; Close drops it unanswered.
  virtual void Open(const PlatformDialogRequest& request) = 0;
  virtual bool Poll(PlatformDialogAnswer* answer) = 0;
  virtual void Close() = 0;
  // The chosen path, or false when cancelled.
  virtual bool FileName(const PlatformFileDialog& dialog, std::string* path) = 0;
  // The "Code Error" dialog (Abort, Ignore when offered, Copy, Clear): 1 for
  // Abort, 0 for Ignore.
  virtual int ErrorDialog(const std::string& text, bool mayIgnore) = 0;
};

// The provider in use: the one a test installed, else the display's when
// there is one and dialogs may block, else the one that never blocks.
PlatformDialogProvider& Platform_Dialogs();
// Dialogs never block (the -headless runs).
void Platform_SetDialogsHeadless(bool headless);
// Installs a provider (null: back to the built-in ones); the caller keeps it.
void Platform_SetDialogProvider(PlatformDialogProvider* provider);

// Answers from lists, in order, and keeps what it was asked. A list that has
// run dry answers as the non-blocking provider does.
class PlatformScriptedDialogs : public PlatformDialogProvider {
 public:
  bool Interactive() const override { return true; }
  PlatformDialogAnswer Ask(const PlatformDialogRequest& request) override;
  void Open(const PlatformDialogRequest& request) override;
  bool Poll(PlatformDialogAnswer* answer) override;
  void Close() override;
  bool FileName(const PlatformFileDialog& dialog, std::string* path) override;
  int ErrorDialog(const std::string& text, bool mayIgnore) override;

  std::deque<PlatformDialogAnswer> answers;
  std::deque<std::string> paths;  // "" : cancelled
  std::deque<int> errorAnswers;
  std::vector<PlatformDialogRequest> asked;
  std::vector<PlatformFileDialog> fileDialogs;
  std::vector<std::string> errors;

 private:
  bool open_ = false;
  PlatformDialogRequest pending_;
};

// What a dialog answers when nobody can be asked.
PlatformDialogAnswer Platform_UnaskedAnswer(const PlatformDialogRequest& request);

// A plain message box with an OK button.
void Platform_MessageBox(const char* text, const char* caption);
// The chosen path, or false when cancelled.
bool Platform_OpenFileDialog(const char* filter, std::string& path);
// Whether a display is there to show a dialog on.
bool Platform_HasDisplay();
// The "Code Error" dialog for the text: 1 for Abort, 0 for Ignore. The text
// also goes to the standard error.
int Platform_ErrorDialog(const char* text, bool mayIgnore);

// The window layer hands over events of the open modeless dialog's window
// (and keys sent to no window while one is open); true when taken.
bool PlatformDialog_TakeEvent(const void* sdlEvent);
