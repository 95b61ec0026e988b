// Errors of game code found outside the machine's knowledge (argument
// readers, value conversions, built-in functions), and the two routes every
// error report takes: shown through the game's error reporter, and for a fatal
// error the end of the program. Both are the world's error reporter
// (world/error_report.h), installed by App_Wire (app/wiring.cpp); until then a
// report goes to standard error and a fatal one exits.
#pragma once

#include <cstdarg>
#include <cstddef>

// While set, errors are only recorded (the debugger's watch evaluation).
extern bool g_vmCollectingErrors;
// Set while collecting; cleared when code starts to run.
extern bool g_vmErrorCollected;

constexpr int kRuntimeErrorExitCode = 1;
constexpr size_t kVMErrorMessageMax = 1024;

struct ErrorRoutes {
  // Shows the report of an error of the code being run.
  void (*show)(const char* message, bool fatal);
  // Ends the program after a fatal report; returns only when the game hands
  // back to the game that launched it.
  void (*endAfterFatal)(int exitCode);
  // Logs, records and shows a text as it is (no event or call stack around it).
  void (*showText)(const char* text, bool fatal);
};
void Error_SetRoutes(const ErrorRoutes& routes);

// A non-fatal or fatal report through the installed routes (built-in
// functions of the core report their domain errors here).
void Error_Report(const char* message, bool fatal);

// A text shown as it is, through the installed routes.
void Error_ReportText(const char* text, bool fatal);

// Formats the message, reports it as fatal and ends the program with
// exitCode, unless errors are being collected (then it only returns).
void Error_ReportFatal(int exitCode, const char* format, va_list args);

// Outside collection it returns only when the game is ending through Game_End
// (a game launched by another one hands back to it).
void Runtime_Error(const char* format, ...) __attribute__((format(printf, 1, 2)));
