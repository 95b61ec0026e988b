// The report of an error in the game's code or its resources: composed with
// the event, object, source position and call stack between rules of '#',
// logged, recorded as the game's last error and shown in the "Code Error"
// dialog. A fatal error, or one the player aborts, stops the game.
#pragma once

#include <string>

#include "core/runtime_error.h"

struct RefString;

constexpr size_t kErrorHeadlineMax = 32767;
// The event type that marks a time-line moment in the event context.
constexpr int kEventTypeTimeLine = 100000;

// What the core's error routes answer with: this reporter, and the end of the
// program (or of the launched game) after a fatal report.
ErrorRoutes Error_ReporterRoutes();

// Reports an error of the code being run.
void Error_ShowAction(const char* message, bool fatal);
// The shader whose binding failed (and whether its pixel program failed),
// named by the report of the error raised with event type -1.
void Error_SetFailedShader(const char* name, bool inFragment);
// Logs, records and shows a text.
void Error_Show(const char* text, bool fatal);
// Lays the text out for the dialog and shows it; true when the player chose Abort.
bool Error_FormatDialogText(const char* text, bool mayIgnore);
// The dialog's layout of a text, cut at twice its length plus 256 bytes.
std::string Error_LayoutDialogText(const char* text);

// Set once an error has stopped the game; later reports are dropped.
void Error_ClearAbort();
bool Error_AbortRequested();
// error_occurred.
bool Error_Occurred();
void Error_SetOccurred(bool occurred);
// error_last: the record of the last error shown (null before any). Setting it
// takes a reference to the new record and releases the previous one.
RefString* Error_GetLast();
void Error_SetLast(RefString* record);
