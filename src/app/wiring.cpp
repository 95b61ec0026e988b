#include "app/wiring.h"

#include "app/game_loading.h"
#include "app/room_start.h"
#include "core/debug_overlay_state.h"
#include "core/memory_manager.h"
#include "core/object_routes.h"
#include "core/runtime_error.h"
#include "core/section_marks.h"
#include "debug/debug_link.h"
#include "debug/profiler.h"
#include "debug/timing_bars.h"
#include "draw/room_draw.h"
#include "ds/ds_files.h"
#include "gfx/display.h"
#include "gfx/window.h"
#include "io/dialog_window.h"
#include "io/extension.h"
#include "io/load_save.h"
#include "io/message_pump.h"
#include "io/network.h"
#include "io/secure_map.h"
#include "io/virtual_keys.h"
#include "physics/physics_startup.h"
#include "platform/dialogs.h"
#include "script/script_startup.h"
#include "services/platform_services.h"
#include "vm/constants.h"
#include "vm/vm_debug.h"
#include "vm/vm_internal.h"
#include "world/error_report.h"
#include "world/event_dispatch.h"
#include "world/run_state.h"
#include "world/world_hooks.h"

// Floor by floor from the ground up: the route a floor offers, and who answers.
void App_Wire() {
  // core: every error of game code is the world's error reporter's to show,
  // and a fatal one ends the program (or hands back to the launching game).
  Error_SetRoutes(Error_ReporterRoutes());
  // core: an object value's number and text are the script object runtime's.
  Value_SetObjectRoutes(JS_ObjectRoutes());
  // core: running out of memory tells a player with a display in the
  // platform's message box.
  Memory_SetOutOfMemoryDialog(&Platform_MessageBox);
  // core: the section marks are recorded by the profiler and the timing bars.
  SectionMarks_SetProfiler(Profiler_SectionRecorder());
  SectionMarks_SetTimingBars(TimingBars_Recorder());
  // core: the frames of the display are measured and overlaid by the debug
  // overlay.
  DebugOverlay_SetFrameHooks({&TimingBars_Reset, &DebugOverlay_Draw, &DebugOverlay_Free});

  // ds: buffers and memory streams read and write their files through the
  // file layer (the save area, then the program folder).
  Ds_SetFileRoutes({&LoadSave_ReadSaveOrBundleFile, &LoadSave_WriteSaveFile});

  // io: the quit message ends the run (the world's run state).
  MessagePump_SetQuitRoute(RunState_QuitRoute());
  // io: secure maps are bound to the running game's id (the run state).
  SecureMap_SetGameIdRoute(&RunState_GameId);
  // io: the virtual keys name their keys and buttons by the machine's
  // constants.
  IO_SetKeyNameRoute(&Constant_KeyNameValue);
  // io: the network event is raised by the world's event dispatch.
  Network_SetEventRaiser(&Event_RaiseNetwork);
  // io: extensions declare their constants and run their scripts through the
  // game loading.
  Extension_SetMachine(GameLoading_ExtensionMachine());
  // io: a dialog leaves full screen and takes the window's caption (the
  // display), and an attached debugger's link runs while it blocks.
  DialogWindow_Set(Display_DialogWindow());
  DialogWindow_SetBlockHooks(Debug_DialogBlockHooks());

  // world: rooms' physics worlds and instances' bodies are the physics
  // wrapper's; instances' accessor properties the script object runtime's.
  World_SetPhysicsHooks(Physics_WorldHooks());
  World_SetInstanceAccessorHook(&JS_AddInstanceAccessors);
  // world: naming the application surface gives it what the window holds
  // (the room drawing).
  ApplicationSurface_Named = &AppSurface_Name;
  // vm: the object mode of the instructions is the script object runtime's.
  VM_SetObjectMode(JS_MachineRoutes());
  // vm: the machine reaches the debugger through its link; a stop pauses the
  // profiler's clock.
  VMDebug_SetLink(Debug_MachineLink());
  VMDebug_SetStopHook(&Profiler_PauseForStop);

  // gfx: the window's loss of the focus signals the services' pause event.
  Window_SetFocusLostHandler(&PauseEvent_Signal);

  // debug: a game that waited for its debugger starts its first room through
  // the room start.
  Debug_SetFirstRoomStarter(&StartFirstRoomAfterDebugger);
}
