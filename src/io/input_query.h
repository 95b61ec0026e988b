// Dialogs with which a game asks the player something: a text or number, a
// yes/no question, a message with OK, a user name with a password. The query
// and the question exist in a modal form, which blocks the caller until the
// player answers, and all four in an asynchronous form: the call returns a
// request id at once, the dialog opens modeless, and the answer arrives as
// the asynchronous dialog event (63). At most one asynchronous dialog is open;
// the others wait in the dialog queue in the order they were asked for, and
// the next opens once the walker has delivered the previous answer.
// The dialogs themselves come from the platform's dialog provider.
#pragma once

#include <cstdint>
#include <string>

#include "io/async_request.h"

enum DialogKind : int32_t {
  kDialogInputQuery = 0,
  kDialogQuestion = 1,
  kDialogMessage = 2,
  kDialogLogin = 3,
};

struct DIALOG_REQ_CONTEXT : HTTP_REQ_CONTEXT {
  // At the head of the asynchronous list, with the next request id.
  DIALOG_REQ_CONTEXT(int32_t kind, const char* text1, const char* text2, const char* text3);
  // Leaves the dialog queue too (the game's end frees queued records).
  ~DIALOG_REQ_CONTEXT() override;

  DIALOG_REQ_CONTEXT* queueNext = nullptr;  // the next older request in the queue
  std::string text1;  // caption, or the login's default user name
  std::string text2;  // prompt or message, or the login's default password
  std::string text3;  // the query's default answer
  int32_t kind;
  // The answer, once finished.
  int32_t status = 0;
  std::string result;
  int32_t resultLength = 0;  // the login's user name: the bytes before its terminator
};

// Modal. The default is cut to 8193 bytes when longer than 8194; the answer is
// replaced only on OK.
bool Dialog_InputQuery(const char* caption, const char* prompt, const char* defaultText, std::string* answer);
// True for Yes.
bool Dialog_Question(const char* caption, const char* prompt);

// Asynchronous; each returns the request id.
int32_t Dialog_GetStringAsync(const char* caption, const char* prompt, const char* defaultText);
int32_t Dialog_ShowQuestionAsync(const char* caption, const char* prompt);
int32_t Dialog_ShowMessageAsync(const char* caption, const char* text);
int32_t Dialog_GetLoginAsync(const char* userName, const char* password);

// Gives the listed request of that id its answer and marks it done; nothing
// for an id no longer listed.
void Dialog_FinishRequest(int32_t id, int32_t status, const std::string& text);
// The login's text is "<user name>#<password>" with the user name n bytes
// long: status n + 1 (0 for an empty user name).
void Dialog_FinishLogin(int32_t id, int32_t n, const std::string& text);

// The number a text starts with (decimal: sign, digits, a fraction and an
// exponent), 0 when it starts with none.
double Dialog_LeadingNumber(const char* text);

// File dialogs: the chosen path, or false when cancelled. The save dialog
// adds the filter's first extension to a name typed without one.
bool Dialog_GetOpenFileName(const char* filter, const char* name, const char* folder, const char* title,
                            std::string* path);
bool Dialog_GetSaveFileName(const char* filter, const char* name, const char* folder, const char* title,
                            std::string* path);

// Id of the request whose dialog is open; -1 when none.
int32_t Dialog_OpenRequestId();
