#include "world/error_report.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "vm/builtin_variables.h"
#include "world/game_options.h"
#include "core/stack_trace.h"
#include "core/runtime_error.h"
#include "core/value.h"
#include "vm/code_lines.h"
#include "vm/vm_debug.h"
#include "vm/vm_errors.h"
#include "vm/vm_exec.h"
#include "core/console.h"
#include "world/timeline.h"
#include "io/dialog_window.h"
#include "io/io_startup.h"
#include "platform/dialogs.h"
#include "core/startup_settings.h"
#include "world/game_commands.h"
#include "world/object.h"
#include "world/run_state.h"
#include "io/message_pump.h"
#include "world/world_startup.h"

namespace {

// The shader whose binding failed last, and whether its pixel program failed.
std::string g_failedShaderName;
bool g_failedShaderInFragment = false;

bool g_abort = false;
bool g_errorOccurred = false;
RefString* g_lastError = nullptr;

void EndAfterFatal(int exitCode) {
  if (g_startupSettings.returnToLauncher) {
    // The launching game takes over once this frame ends.
    Game_End();
    return;
  }
  // Through exit, so that the exit steps run and the logs are complete.
  std::exit(exitCode);
}

const std::string kHashRule(92, '#');
const std::string kDashRule(92, '-');
const std::string kDialogRule(43, '_');

// Log lines go through the console's line buffer; longer texts are written in
// pieces so the log keeps all of a report.
constexpr size_t kLogPiece = kConsoleLineMax / 2;

void LogError(const char* text) {
  std::string line = "ERROR!!! :: ";
  line += text;
  line += '\n';
  for (size_t at = 0; at < line.size(); at += kLogPiece) {
    OutputConsole->Output("%s", line.substr(at, kLogPiece).c_str());
  }
}

// The number formed by the run of digits that ends a name (0 when none).
int TrailingNumber(const char* name) {
  const char* end = name + std::strlen(name);
  const char* start = end;
  while (start > name && start[-1] >= '0' && start[-1] <= '9') --start;
  long long value = 0;
  for (const char* p = start; p < end; ++p) {
    value = value * 10 + (*p - '0');
    if (value > 0x7FFFFFFF) return 0x7FFFFFFF;
  }
  return static_cast<int>(value);
}

void FormatInto(std::vector<char>& buffer, const char* format, ...) __attribute__((format(printf, 2, 3)));
void FormatInto(std::vector<char>& buffer, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer.data(), buffer.size(), format, args);
  va_end(args);
}

}  // namespace

void Error_ShowAction(const char* message, bool fatal) {
  if (!message) message = "";
  const char* prefix = fatal ? "FATAL " : "";
  // The event context as event dispatch keeps it.
  const HeldVariableState& event = g_heldVariables;
  int actionNumber = event.eventAction + 1;

  // Where the running bytecode is, when it has a line table.
  VMExec* context = VM_CurrentContext;
  const uint32_t* lineEntry = nullptr;
  const char* directiveName = nullptr;
  int line = -1;
  if (context && VM_LineTable(context)) {
    lineEntry = Code_FindLineEntry(VM_LineTable(context), context->instructionPc);
    line = Code_GetLineNumber(lineEntry, VM_Source(context), &directiveName);
    if (directiveName && std::strncmp(directiveName, "twl_Object_", 10) == 0) {
      actionNumber = TrailingNumber(directiveName);
    }
  }

  TErrStreamConsole callStack;
  callStack.Output("%s\n", kDashRule.c_str());
  for (const StackTraceFrame* frame = StackTraceFrame::top; frame; frame = frame->previous) {
    const char* name = frame->name ? frame->name : "";
    if (frame->line < 0) {
      callStack.Output("called from - %s\n", name);
    } else {
      callStack.Output("called from - %s (line %d)\n", name, frame->line);
    }
  }

  std::vector<char> headline(kErrorHeadlineMax + 1);
  if (event.eventType == -1) {
    const char* stage = g_failedShaderInFragment ? "FATAL ERROR in Fragment Shader compilation\n\nShaderName: "
                                                 : "FATAL ERROR in Vertex Shader compilation\n\nShaderName: ";
    FormatInto(headline, "%s%s\n\n\n%s\n", stage, g_failedShaderName.c_str(), message);
  } else if (event.eventType == kEventTypeTimeLine) {
    const char* timeLine = TimeLine_GetName(event.eventObject);
    FormatInto(headline, "%sERROR in\naction number %d\nat time step%d\nof time line %s:\n\n\n%s", prefix,
               actionNumber, event.eventNumber, timeLine ? timeLine : "", message);
  } else {
    // Both names may come from static buffers: take a copy of the first.
    const char* eventName = Event_GetName(event.eventType, event.eventNumber);
    const std::string eventText = eventName ? eventName : "";
    const char* objectName = Object_GetName(event.eventObject);
    FormatInto(headline, "%sERROR in\naction number %d\nof %s\nfor object %s:\n\n\n%s", prefix, actionNumber,
               eventText.c_str(), objectName ? objectName : "<undefined>", message);
  }

  TErrStreamConsole report;
  report.Output("%s\n", kHashRule.c_str());
  report.Append(headline.data());
  report.Append("\n");
  if (context) {
    const char* codeName = VM_CodeName(context) ? VM_CodeName(context) : "";
    if (VM_LineTable(context)) {
      report.Output(" at %s (line %d) - %s\n", directiveName ? directiveName : codeName, line,
                    Code_GetSourceLine(lineEntry, VM_Source(context)));
    } else {
      report.Output("at %s\n", codeName);
    }
  }
  report.Output("%s\n", kHashRule.c_str());
  report.Append(callStack.text);

  if (!g_abort) Error_Show(report.text, fatal);
}

void Error_Show(const char* text, bool fatal) {
  if (g_abort) return;
  if (!text) text = "";
  if (g_gameOptions.everyErrorFatal) fatal = true;

  // Without a display there is no one to ask: as with -headless. An attached
  // debugger is someone to ask, display or not.
  if (Debug_IsConnected() || (!g_startupSettings.headlessNoDialogs && Platform_HasDisplay())) {
    DialogWindow_LeaveFullscreen();
    if (g_gameOptions.showErrors) {
      if (fatal) {
        Error_FormatDialogText(text, false);
      } else {
        fatal = Error_FormatDialogText(text, true);
      }
    }
  }
  // Keys held when the dialog opened must not stay down.
  IO_Clear();

  RefString* record = RefString_New(text);
  Error_SetLast(record);
  RefString_Release(record);

  if (!g_vmCollectingErrors) LogError(text);
  g_errorOccurred = true;

  if (fatal) {
    g_abort = true;
    g_runState.pendingRoomCode = kRoomCodeStop;
    Window_PostQuit();
  }
}

std::string Error_LayoutDialogText(const char* text) {
  if (!text) text = "";
  const size_t length = std::strlen(text);
  const size_t limit = 2 * length + 256 - 1;  // bytes before the terminator
  std::string out = "\r\n" + kDialogRule + "\r\n";
  std::string lineText;
  auto put = [&](const std::string& piece) {
    if (out.size() >= limit) return;
    out.append(piece, 0, limit - out.size());
  };
  for (size_t i = 0; i < length; ++i) {
    const char c = text[i];
    if (c == '\t') {
      lineText.append(7, ' ');
    } else if (c == '\r' || c == '\n') {
      put(lineText);
      put("\r\n");
      lineText.clear();
      // CR LF, LF CR, CR CR and LF LF each end one line.
      if (i + 1 < length && (text[i + 1] == '\r' || text[i + 1] == '\n')) ++i;
    } else {
      lineText += c;
    }
  }
  put(lineText);
  return out;
}

bool Error_FormatDialogText(const char* text, bool mayIgnore) {
  DialogWindow_LeaveFullscreen();
  g_errorForm.text = Error_LayoutDialogText(text);
  g_errorForm.mayIgnore = mayIgnore;
  if (Debug_IsConnected()) {
    // The debugger shows the error and decides when the game goes on.
    VMDebug_HoldOnError(g_errorForm.text.c_str());
    return false;
  }
  return ErrorDialog_Show() == 1;
}

void Error_ClearAbort() { g_abort = false; }
bool Error_AbortRequested() { return g_abort; }
bool Error_Occurred() { return g_errorOccurred; }
void Error_SetOccurred(bool occurred) { g_errorOccurred = occurred; }
RefString* Error_GetLast() { return g_lastError; }

void Error_SetLast(RefString* record) {
  if (record) record->refCount++;
  if (g_lastError) RefString_Release(g_lastError);
  g_lastError = record;
}

void Error_SetFailedShader(const char* name, bool inFragment) {
  g_failedShaderName = name ? name : "";
  g_failedShaderInFragment = inFragment;
}

ErrorRoutes Error_ReporterRoutes() { return {Error_ShowAction, EndAfterFatal, Error_Show}; }
