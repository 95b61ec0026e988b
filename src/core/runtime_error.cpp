/*
 * Sends error reports through a replaceable table of three functions. Runtime_Error passes its
 * arguments to Error_ReportFatal, which shows the message first and then calls the ending route.
 * While errors are being collected, both return without using the routes; Error_Report and
 * Error_ReportText do not look at that flag.
 */
#include "core/runtime_error.h"

#include <cstdio>
#include <cstdlib>

bool g_vmCollectingErrors = false;
bool g_vmErrorCollected = false;

namespace {

void ShowOnStandardError(const char* message, bool fatal) {
  std::fprintf(stderr, "%s%s\n", fatal ? "FATAL ERROR: " : "", message);
}

void Exit(int exitCode) { std::exit(exitCode); }

ErrorRoutes g_runtimeErrorRoutes{ShowOnStandardError, Exit, ShowOnStandardError};

}  // namespace

void Error_SetRoutes(const ErrorRoutes& routes) {
  // A null member selects the default, so the reporting functions can call their route without
  // testing it.
  g_runtimeErrorRoutes.show = routes.show ? routes.show : ShowOnStandardError;
  g_runtimeErrorRoutes.endAfterFatal = routes.endAfterFatal ? routes.endAfterFatal : Exit;
  g_runtimeErrorRoutes.showText = routes.showText ? routes.showText : ShowOnStandardError;
}

void Error_Report(const char* message, bool fatal) { g_runtimeErrorRoutes.show(message ? message : "", fatal); }

void Error_ReportText(const char* text, bool fatal) { g_runtimeErrorRoutes.showText(text ? text : "", fatal); }

void Error_ReportFatal(int exitCode, const char* format, va_list args) {
  char message[kVMErrorMessageMax];
  // A longer message is cut to 1023 bytes plus the closing zero.
  std::vsnprintf(message, sizeof message, format ? format : "", args);
  if (g_vmCollectingErrors) return;
  g_runtimeErrorRoutes.show(message, true);
  g_runtimeErrorRoutes.endAfterFatal(exitCode);
}

void Runtime_Error(const char* format, ...) {
  if (g_vmCollectingErrors) {
    g_vmErrorCollected = true;
    return;
  }
  va_list args;
  va_start(args, format);
  Error_ReportFatal(kRuntimeErrorExitCode, format, args);
  va_end(args);
}
