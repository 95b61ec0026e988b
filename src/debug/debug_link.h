// The game's side of the debugger link: what the virtual machine, the frame
// loop, the dialogs and the error reporter call, and the shared state they
// read (connection, pause and step requests, watch strings: the machine's own,
// vm/vm_debug.h).
#pragma once

#include <atomic>
#include <cstdint>

#include "vm/vm_debug.h"

class IBuffer;
class VMBuffer;
struct DialogBlockHooks;
struct RValue;
struct qzSocket;


// The link's wait-for-debugger flag (the first room waits for the first
// resume) and its frame-pacing flag (the frame loop waits for the room speed;
// the debugger may clear it, a disconnection sets it again).
struct DebugWaitFlagsState {
  bool waitForDebugger = false;
  bool frameSync = true;
};
extern DebugWaitFlagsState DebugWaitFlags;


// Whether the game is held by the debugger.
bool Debug_IsPaused();
// Sets the debugger's and the profiler's paused flags and clears the step's
// line and code; on resume brings the game window to the front.
void Debug_SetPaused(bool paused);
// The per-frame work of the link: polls the debugger (breakpoints disarmed
// around it), starts the first room once a waiting game is resumed, pings,
// and counts the frame rate. The machine also calls it from long runs.
void Debug_Tick();
// What starts the first room of a game that waited for its debugger: the
// composition root's room start (app/room_start.cpp), installed by App_Wire
// (app/wiring.cpp).
void Debug_SetFirstRoomStarter(void (*start)());
// The time (microseconds) of the link's last poll; the machine compares
// against it before calling Debug_Tick from inside running code.
int64_t Debug_LastPollTime();
// Holds the game inside running code until the debugger resumes (0) or asks
// for a step (1); polls the link and pumps window messages meanwhile.
int Debug_WaitWhilePaused();
// Whether the run waits for a debugger to attach before the first room
// (the room start-up does not start the first room then).
bool Debug_WaitForDebugger();

// Runs one watch expression compiled by the debugger; the result is the
// watch's value or the string "Unable to evaluate". It runs none of the
// game's code and within a budget (core/watch_guard.h): of steps, those left
// in stepsLeft (which it lowers by what it takes), or a request's whole
// budget when null.
void Debug_EvaluateWatch(const char* name, VMBuffer* code, RValue* result, uint64_t* stepsLeft = nullptr);

// Text fields of the debugger's records: u32 length counting the NUL, then
// the bytes with the NUL; a null text goes as "<null>".
void Debug_WriteString(IBuffer* buffer, const char* text);
// A new zero-filled block (free with delete[]) read as a u32 length and that
// many bytes, never more than the request holds.
char* Debug_ReadString(IBuffer* buffer);

// Sections of the machine-state record: the console mirror text (emptied
// once written), the pending error text (cleared once written) and the
// surface list (u32 0 when not wanted).
void Debug_WriteConsoleText(IBuffer* buffer);
void Debug_WriteOutputText(IBuffer* buffer);
void Debug_WriteTextureList(IBuffer* buffer, bool wanted);
// The error text handed to the debugger (null withdraws it).
void Debug_SetOutputText(const char* text);
const char* Debug_GetOutputText();

// Console lines mirrored to the debugger (while the mirror setting is on).
void Debug_AppendConsoleText(const char* text);

// The modal dialogs run the link from a worker thread while they block.
void Debug_StartPollThread();
void Debug_StopPollThread();
// What the dialogs' block hooks answer with (io/dialog_window.h): the dialogs
// of the floors below hold the link's poll thread as a modal scope does.
DialogBlockHooks Debug_DialogBlockHooks();
// What the machine's link (vm/vm_debug.h) answers with: the per-frame tick,
// the last poll's time, the wait while paused, and the hold on an error whose
// text the debugger is shown.
VMDebugLink Debug_MachineLink();
// Held around a modal dialog: while a debugger is attached, the poll thread
// answers it until the dialog returns.
class DebugModalScope {
 public:
  DebugModalScope();
  ~DebugModalScope();
  DebugModalScope(const DebugModalScope&) = delete;
  DebugModalScope& operator=(const DebugModalScope&) = delete;

 private:
  bool active_;
};
// Tests: runs inside every modal scope once the poll thread is up, standing
// in for the dialog that blocks the main thread (null: none).
using DebugModalHook = void (*)();
void Debug_SetModalHook(DebugModalHook hook);

// Request handlers of the link (request buffer, reply buffer).
void Debug_HandleDSView(IBuffer* request, IBuffer* reply);
void Debug_HandleDSEdit(IBuffer* request, IBuffer* reply);
void Debug_HandleInstanceView(IBuffer* request, IBuffer* reply);
void Debug_HandleObjectView(IBuffer* request, IBuffer* reply);
void Debug_HandleStateRequest(IBuffer* request, IBuffer* reply);

// One complete debugger message of a connection; replies go through the
// socket's send buffer (reply).
void ProcessDebugPacket(qzSocket* connection, IBuffer* reply, const uint8_t* bytes, int32_t length);
