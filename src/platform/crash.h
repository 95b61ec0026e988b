// Crash handling for runs without anyone to read a dialog: a crash prints one
// line and ends the process with exit code 1.
#pragma once

void Platform_InstallHeadlessCrashHandlers();
// The run-time's error handler for a failed internal check while headless.
[[noreturn]] void Headless_ErrorHandler(int type, const char* file, int line, const char* function);
