// The debugger link's connection and game control: its server and ping, the
// connect and disconnect steps, pausing, stepping, the per-frame poll, the
// hold inside running code, the poll thread of the modal dialogs, the
// instance pick, and the texts that travel in the replies.
#include "debug/debug_link.h"

#include <malloc.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "core/console.h"
#include "debug/debug_link_internal.h"
#include "debug/debug_startup.h"
#include "debug/profiler.h"
#include "core/debug_overlay_state.h"
#include "ds/buffer.h"
#include "gfx/gui.h"
#include "gfx/window.h"
#include "io/dialog_window.h"
#include "io/input_events.h"
#include "io/net_server.h"
#include "io/net_socket.h"
#include "io/network.h"
#include "io/thread.h"
#include "platform/clock.h"
#include "vm/breakpoints.h"
#include "vm/code_record.h"
#include "vm/vm_exec.h"
#include "core/startup_settings.h"
#include "world/instance.h"
#include "world/room.h"
#include "world/room_table.h"
#include "world/run_state.h"
#include "io/message_pump.h"

DebugWaitFlagsState DebugWaitFlags;

namespace {

// Half a second between pings.
constexpr int64_t kPingIntervalMicros = 500000;
constexpr char kPingText[] = "TWS:Ping";
// Counts the characters without the terminator, which is not sent.
constexpr int32_t kPingTextLength = 8;
// The first byte of every loopback address (127.0.0.0/8), as it lies in
// memory in network order.
constexpr uint8_t kLoopbackFirstOctet = 127;

// The link's whole state, rebuilt in place at shutdown. The pause flag is atomic because the poll
// thread can change it, through a packet or a disconnect, while the main thread reads it.
struct LinkState {
  qzServer* server = nullptr;
  int32_t listeningPort = -1;
  std::atomic<bool> paused{false};
  bool pingOn = false;
  int32_t pingSlot = -1;
  std::string pingAddress;
  int32_t pingPort = 0;
  int64_t lastPingTime = 0;
  std::atomic<int64_t> lastPollTime{0};
  // The id under the last left press, -1 when that press hit nothing; it stays until the next
  // press.
  int32_t pickedId = -1;
  uint8_t previousLeft = 0;
  float fpsSum = 0.0f;
  int32_t framesCounted = 0;
  // Borrowed, not copied: the text must live until it is written into a reply or cleared.
  const char* outputText = nullptr;
  CThread* pollThread = nullptr;
  IBuffer* reply = nullptr;
  DebugModalHook modalHook = nullptr;
  std::thread::id mainThread = std::this_thread::get_id();
};

LinkState g_link;
// Installed by the composition root (app/room_start.cpp).
void (*g_firstRoomStarter)() = nullptr;

int64_t Now() { return Platform_GetTimeMicros(); }

// Once a debugger is there the ping has done its work, so its socket goes.
void OnConnected(qzSocket*) {
  DebuggerDestroyIPSocket();
  Debug_SetConnected(true);
}

// Lifts the breakpoints and the pause, since nobody is left to resume a game held by them.
void OnDisconnected(qzSocket*) {
  Debug_ClearBreakpoints();
  Debug_SetPaused(false);
  Debug_SetConnected(false);
}

void OnPacket(qzSocket* connection, const uint8_t* bytes, int32_t size) {
  IBuffer* reply = Debug_ReplyBuffer();
  // One buffer serves every reply, so it is rewound first; a reply's contents last only until the
  // next packet.
  reply->Seek(0, 0);
  ProcessDebugPacket(connection, reply, bytes, size);
}

// Breakpoints are out of the code while packets are handled, so that handlers meet the code's own
// words, and go back in afterwards from the table as the packets left it.
void PollServer() {
  if (!g_link.server) return;
  VM_DisarmBreakpoints();
  Server_Process(g_link.server);
  VM_ArmBreakpoints();
}

// Polls at once and then about every 16 ms, so a stop request may take that long to be seen. It
// serves only the connection: pings, picking and frame counts stay with Debug_Tick.
int32_t PollThreadMain(CThread* thread) {
  PollServer();
  while (!Thread_StopRequested(thread)) {
    Thread_Sleep(16);
    PollServer();
  }
  return 0;
}

}  // namespace

void Debug_InitRemoteInterface() {
  const StartupSettings& settings = g_startupSettings;
  g_link.mainThread = std::this_thread::get_id();
  // Cleared first and set only once the server listens; otherwise a failed start would leave the
  // game waiting for a debugger that cannot connect.
  DebugWaitFlags.waitForDebugger = false;
  // A negative port turns the link off, and a second call while the server runs changes nothing.
  if (g_link.server || settings.debugPort < 0) return;
  uint32_t address = 0;
  if (!Socket_ResolveAddress(settings.debugAddress.c_str(), &address)) {
    DebugConsole->Output("Debugger: cannot resolve the address %s\n", settings.debugAddress.c_str());
    return;
  }
  auto* server = new qzServer(false);
  server->debuggerAddress = address;
  if (Server_Start(server, 0, settings.debugPort, 1, true) != 0) {
    delete server;
    return;
  }
  g_link.server = server;
  // Read back from the socket because a requested port of 0 lets the system choose one.
  g_link.listeningPort = Sock_LocalPort(server->listening->handle);
  g_netDebuggerHooks.connected = OnConnected;
  g_netDebuggerHooks.disconnected = OnDisconnected;
  g_netDebuggerHooks.packet = OnPacket;
  DebugConsole->Output("Debugger listening on %s:%d\n", settings.debugAddress.c_str(), g_link.listeningPort);
  // The link runs no login: whoever reaches the port can pause, inspect and
  // change the game. On loopback that is only this machine's users.
  if (reinterpret_cast<const uint8_t*>(&address)[0] != kLoopbackFirstOctet) {
    OutputConsole->Output(
        "Warning: the debugger listens on %s, beyond this machine: anyone who can reach port %d controls the "
        "game\n",
        settings.debugAddress.c_str(), g_link.listeningPort);
  }
  DebugWaitFlags.waitForDebugger = settings.debugWait;
  // The profiler is set up for the debugger whenever the link is on, so that
  // a debugger's request to profile works without -debugwait too.
  Profiler_Init(nullptr, 0);
  Debug_SetConsoleMirror(settings.debugMirror);
  if (!settings.debugPingAddress.empty()) {
    const int32_t slot = Network_AllocSlot();
    // Without a free slot only the ping is missing; the link itself works on.
    if (slot >= 0) {
      auto* s = new qzSocket(1);
      g_netSlots[slot].socket = s;
      s->slot = slot;
      Socket_CreateHandle(s);
      g_link.pingSlot = slot;
      g_link.pingOn = true;
      g_link.pingAddress = settings.debugPingAddress;
      g_link.pingPort = settings.debugPingPort;
    }
  }
}

void Debug_ShutdownRemoteInterface() {
  // The poll thread uses the server, so it must have ended before anything below is freed.
  Debug_StopPollThread();
  if (g_link.pingSlot >= 0 && g_link.pingSlot < kNetSlotCount && g_netSlots[g_link.pingSlot].used) {
    Network_DestroySocket(g_link.pingSlot);
  }
  if (g_link.server) {
    // The code gets its own words back before the table is emptied.
    VM_DisarmBreakpoints();
    // Each client goes through the disconnect step before the server ends.
    for (qzSocket* client : std::vector<qzSocket*>(g_link.server->clients)) {
      // The loop walks a copy of the list because removing a client changes the original. The
      // listening socket is left to the server.
      if (client == g_link.server->listening) continue;
      if (client->state == 2) OnDisconnected(client);
      Server_RemoveClient(g_link.server, client);
      delete client;
    }
    delete g_link.server;
  }
  g_netDebuggerHooks = NetDebuggerHooks{};
  delete g_link.reply;
  const DebugModalHook hook = g_link.modalHook;
  const std::thread::id mainThread = g_link.mainThread;
  // The atomic members make LinkState impossible to assign, so it is destroyed and built again in
  // the same place. The modal hook and the main thread's id are carried over, as they were not set
  // for this one session.
  g_link.~LinkState();
  new (&g_link) LinkState();
  g_link.modalHook = hook;
  g_link.mainThread = mainThread;
  DebuggerConnected = false;
  DebugWaitFlags = DebugWaitFlagsState{};
  DebugStepRequest = DebugStepRequestState{};
  DebugPauseRequest = 0;
  DebugStringTable = nullptr;
  DebugStringCount = 0;
  Debug_SetConsoleMirror(false);
}

int32_t Debug_ListeningPort() { return g_link.server ? g_link.listeningPort : -1; }

IBuffer* Debug_ReplyBuffer() {
  // Made on first use and freed at shutdown; later calls return the same buffer.
  if (!g_link.reply) g_link.reply = new Buffer_Standard(4096, kBufferGrow, 1);
  return g_link.reply;
}

bool Debug_OnMainThread() { return std::this_thread::get_id() == g_link.mainThread; }

void Debug_SetConnected(bool connected) {
  DebuggerConnected = connected;
  if (connected) {
    OutputConsole->Output("Debugger connected\n");
    return;
  }
  OutputConsole->Output("Debugger disconnected\n");
  // Frame sync goes back on and the debugger's profiling off, so neither setting outlasts the
  // session.
  DebugWaitFlags.frameSync = true;
  Profiler_SetDebuggerEnabled(false);
}

bool Debug_IsPaused() { return g_link.paused; }

void Debug_SetPaused(bool paused) {
  Profiler_SetPaused(paused);
  g_link.paused = paused;
  // Forgets the position an earlier step was taken from.
  DebugStepRequest.line = -1;
  DebugStepRequest.code = nullptr;
  // The window belongs to the main thread; a resume taken by the poll thread
  // leaves it where it is.
  if (!paused && std::this_thread::get_id() == g_link.mainThread && Window_Exists()) Window_BringToFront();
}

// Records the line, code and call depth the machine stands at, so that a step can be measured from
// there. With no code running the position is empty: no code, depth 0, line -1.
void Debug_Step(int32_t mode) {
  VMExec* ctx = VM_CurrentContext;
  if (!ctx) {
    DebugStepRequest.code = nullptr;
    DebugStepRequest.depth = 0;
    DebugStepRequest.line = -1;
  } else {
    DebugStepRequest.line =
        Code_GetLineNumber(Code_FindLineEntry(VM_LineTable(ctx), ctx->pc), VM_Source(ctx), nullptr);
    DebugStepRequest.code = VM_Source(ctx);
    DebugStepRequest.depth = ctx->callDepth;
  }
  // Cleared directly, not through Debug_SetPaused, which would wipe the line and code just
  // recorded.
  g_link.paused = false;
  DebugStepRequest.kind = mode;
}

void Debug_ClearBreakpoints() { VM_ClearBreakpoints(); }

int64_t Debug_LastPollTime() { return g_link.lastPollTime; }

// The once-per-frame poll. It stamps the time, serves the connection, then either picks an
// instance while paused or adds the frame to the average; paused frames are not counted.
void Debug_Tick() {
  if (!g_link.server) return;
  g_link.lastPollTime = Now();
  PollServer();
  // Debug_WaitForDebugger leaves the game paused, so the first resume lands here and starts the
  // first room. Clearing the flag first makes that happen once.
  if (DebugWaitFlags.waitForDebugger && !g_link.paused) {
    DebugWaitFlags.waitForDebugger = false;
    if (g_firstRoomStarter) g_firstRoomStarter();
    g_link.paused = false;
  }
  if (g_link.pingOn) Debug_Ping();
  if (g_link.paused) {
    Debug_PickInstance();
    if (g_link.paused) return;
  }
  ++g_link.framesCounted;
  g_link.fpsSum += DebugOverlay_LastFrameRate();
}

// Holds the game inside running code until the debugger acts. Returns 1 when a step was asked for,
// and 0 on a resume, on quitting or when there is no server. Window messages are still handled, so
// the window keeps responding during the hold.
int Debug_WaitWhilePaused() {
  if (!g_link.server) return 0;
  // The request is being met now, so it must not cause another hold afterwards.
  DebugPauseRequest = 0;
  g_link.paused = true;
  do {
    Debug_PickInstance();
    // Kept current so that readers of Debug_LastPollTime do not take the hold for a long time
    // without a poll.
    g_link.lastPollTime = Now();
    Window_ProcessMessages();
    // Closing the game while it is held ends the hold: the game goes on to
    // its end instead of waiting for a debugger that may never resume it.
    if (g_runState.quitReceived) {
      g_link.paused = false;
      break;
    }
    PollServer();
    // Tested before the pause flag: Debug_Step clears that flag too, and the loop's end would
    // report the step as a plain resume.
    if (DebugStepRequest.kind >= 0) return 1;
    // Nothing to do until the debugger speaks: give the processor back.
    if (g_link.paused) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  } while (g_link.paused);
  return 0;
}

// Returns true when the game is to wait. It does not block: it sets the pause, which Debug_Tick
// sees lifted later.
bool Debug_WaitForDebugger() {
  g_link.paused = false;
  if (!DebugWaitFlags.waitForDebugger) return false;
  g_link.paused = true;
  Profiler_Init(nullptr, 0);
  OutputConsole->Output("...Waiting for debugger to connect...\n");
  return true;
}

void Debug_PickInstance() {
  const uint8_t left = g_liveInput.buttonDown[0];
  // Only a change of the button counts, so holding it down picks once. A release is remembered but
  // picks nothing.
  if (left == g_link.previousLeft) return;
  g_link.previousLeft = left;
  if (!left) return;
  g_link.pickedId = -1;
  CRoom* room = g_runState.currentRoom;
  if (!room) return;
  int rx = 0;
  int ry = 0;
  Mouse_WindowToRoom(g_liveInput.mouseX, g_liveInput.mouseY, &rx, &ry);
  // The first hit in the order of the active list wins; destroyed and deactivated instances are
  // passed over.
  for (CInstance* i = room->activeList.first; i; i = i->next) {
    if (i->markedForDestruction || i->deactivated) continue;
    if (i->CollisionPoint(static_cast<float>(rx), static_cast<float>(ry), true)) {
      g_link.pickedId = i->id;
      return;
    }
  }
}

int32_t Debug_PickedInstanceId() { return g_link.pickedId; }

void Debug_TakeFrameRate(int32_t* average) {
  *average = g_link.framesCounted > 0 ? static_cast<int32_t>(g_link.fpsSum / static_cast<float>(g_link.framesCounted))
                                      : 0;
  // Each call starts a new average: rates summing to 179 over 3 frames answer 59, and a call with
  // no frames since answers 0.
  g_link.fpsSum = 0.0f;
  g_link.framesCounted = 0;
}

void Debug_StartPollThread() {
  // The profiler pauses even when no thread is started; Debug_StopPollThread resumes it just as
  // unconditionally.
  Profiler_SetPaused(true);
  if (g_link.pollThread || !g_link.server) return;
  auto* thread = new CThread();
  if (!Thread_Start(thread, PollThreadMain, nullptr)) {
    delete thread;
    return;
  }
  g_link.pollThread = thread;
}

void Debug_StopPollThread() {
  Profiler_SetPaused(false);
  CThread* thread = g_link.pollThread;
  if (!thread) return;
  Thread_RequestStop(thread);
  // The thread object may be freed only after the thread has ended, since its loop reads the stop
  // request from it.
  Thread_Wait(thread);
  delete thread;
  g_link.pollThread = nullptr;
}

namespace {

// A modal dialog stops the frames and with them Debug_Tick, so a thread polls meanwhile. False
// means nothing was begun, and DebugModal_End is then not due.
bool DebugModal_Begin() {
  if (!Debug_IsConnected()) return false;
  Debug_StartPollThread();
  if (g_link.modalHook) g_link.modalHook();
  return true;
}

void DebugModal_End() { Debug_StopPollThread(); }

}  // namespace

DialogBlockHooks Debug_DialogBlockHooks() { return {&DebugModal_Begin, &DebugModal_End}; }

DebugModalScope::DebugModalScope() : active_(DebugModal_Begin()) {}

DebugModalScope::~DebugModalScope() {
  // Goes by what the constructor began, not by the present connection, so the thread is stopped
  // even if the debugger left during the dialog.
  if (active_) DebugModal_End();
}

void Debug_SetModalHook(DebugModalHook hook) { g_link.modalHook = hook; }

void Debug_SetFirstRoomStarter(void (*start)()) { g_firstRoomStarter = start; }

void Debug_Ping() {
  const int64_t now = Now();
  // A ping at 1000000 allows the next one only after 1500000.
  if (now <= g_link.lastPingTime + kPingIntervalMicros) return;
  g_link.lastPingTime = now;
  const int32_t slot = g_link.pingSlot;
  if (slot < 0 || slot >= kNetSlotCount || !g_netSlots[slot].used || !g_netSlots[slot].socket) return;
  OutputConsole->Output("PingIP %s Port:%d\n", g_link.pingAddress.c_str(), g_link.pingPort);
  const int32_t sent = Socket_SendUdp(g_netSlots[slot].socket, g_link.pingAddress.c_str(), g_link.pingPort,
                                      kPingText, kPingTextLength, true);
  DebugConsole->Output("---sent= %d\n", sent);
}

// Forgets the slot, so calling it again destroys nothing. Pinging stays off until the link has
// been shut down and set up again.
void DebuggerDestroyIPSocket() {
  if (g_link.pingSlot >= 0) {
    OutputConsole->Output("DebuggerDestroyIPSocket %d\n", g_link.pingSlot);
    Network_DestroySocket(g_link.pingSlot);
    g_link.pingSlot = -1;
  }
  g_link.pingOn = false;
}

void Debug_SetOutputText(const char* text) { g_link.outputText = text; }
const char* Debug_GetOutputText() { return g_link.outputText; }

void Debug_WriteOutputText(IBuffer* buffer) {
  Debug_WriteString(buffer, g_link.outputText ? g_link.outputText : "");
  // Taken once: the next reply carries an empty text unless a new one is set.
  g_link.outputText = nullptr;
}

void Debug_WriteConsoleText(IBuffer* buffer) {
  const std::string text = Debug_TakeConsoleText();
  // The length includes the terminator: "abc" goes out as 4 and four bytes, an empty text as 1 and
  // a single zero byte.
  DebugLink_PutU32(buffer, static_cast<uint32_t>(text.size() + 1));
  buffer->WriteBytes(text.c_str(), 1, static_cast<int32_t>(text.size() + 1));
}

uint32_t Debug_GetHeapUsage(uint64_t* reserved) {
  if (reserved) *reserved = 0;
  const struct mallinfo2 info = mallinfo2();
  return static_cast<uint32_t>(info.uordblks);
}

// Heap in use less what the link itself holds: its reply buffer, its server with one socket, and
// the console mirror. The comparison keeps the unsigned difference from wrapping: 1000 used
// against 1200 own gives 0.
uint32_t Debug_GameMemory() {
  uint64_t used = Debug_GetHeapUsage(nullptr);
  uint64_t own = g_link.reply ? static_cast<uint64_t>(g_link.reply->allocSize) : 0;
  if (g_link.server) own += sizeof(qzServer) + sizeof(qzSocket);
  if (Debug_ConsoleMirrorExists()) own += kConsoleMirrorSize;
  return static_cast<uint32_t>(used > own ? used - own : 0);
}

namespace {

// The text is set before the hold so that the debugger can fetch it meanwhile, and cleared
// afterwards because the pointer belongs to the caller.
void HoldOnError(const char* text) {
  Debug_SetOutputText(text);
  Debug_WaitWhilePaused();
  Debug_SetOutputText(nullptr);
}

}  // namespace

// The machine's way into the link: the per-frame poll, the last poll's time, and the holds for a
// pause and for an error.
VMDebugLink Debug_MachineLink() { return {&Debug_Tick, &Debug_LastPollTime, &Debug_WaitWhilePaused, &HoldOnError}; }
