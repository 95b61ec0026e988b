// Message boxes and file dialogs. Until the window layer draws its own, a
// message box prints its text on stderr and never blocks; the open-file dialog
// answers "cancelled" when there is no display to show it on.
#pragma once

#include <string>

void Platform_MessageBox(const char* text, const char* caption);
// The chosen path, or false when cancelled.
bool Platform_OpenFileDialog(const char* filter, std::string& path);
