// Message boxes and file dialogs. Until the window layer draws its own, a
// message box prints its text on stderr and never blocks; the open-file dialog
// answers "cancelled" when there is no display to show it on.
#pragma once

#include <string>

void Platform_MessageBox(const char* text, const char* caption);
// The chosen path, or false when cancelled.
bool Platform_OpenFileDialog(const char* filter, std::string& path);
// Whether a display is there to show a dialog on.
bool Platform_HasDisplay();
// The "Code Error" dialog (Copy, Clear, Abort and, when offered, Ignore):
// 1 for Abort, 0 for Ignore. Until the window layer draws it, the text goes to
// stderr and the answer is Ignore when it is offered, else Abort.
int Platform_ErrorDialog(const char* text, bool mayIgnore);
