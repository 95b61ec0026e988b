/*
 * Runs the program as a loop of passes, one game to a pass. A pass parses its command line, sets
 * up the subsystems, loads and prepares the game, ticks until g_runState.running goes false, then
 * tears everything down. After the teardown Runner_PrepareGameChange decides whether another game
 * follows, and leaves its command line in g_nextCommandLine for Runner_Main to pick up. The game
 * header has to be read before the window and graphics are made, because both take their size from
 * it.
 */
#include "app/runner.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "audio/audio_startup.h"
#include "vm/vm_startup.h"
#include "core/function_table.h"
#include "world/global_tables.h"
#include "core/memory_manager.h"
#include "vm/vm.h"
#include "core/console.h"
#include "debug/debug_startup.h"
#include "debug/profiler.h"
#include "debug/timing_bars.h"
#include "draw/draw_startup.h"
#include "ds/ds_functions.h"
#include "ds/ds_startup.h"
#include "io/buffer_async.h"
#include "gameplay/gameplay_startup.h"
#include "world/path.h"
#include "gfx/gfx_startup.h"
#include "gfx/model.h"
#include "gfx/primitives3d.h"
#include "gfx/vertex_builder.h"
#include "io/gamepad.h"
#include "io/input_events.h"
#include "io/io_startup.h"
#include "io/load_save.h"
#include "physics/physics_startup.h"
#include "platform/crash.h"
#include "platform/files.h"
#include "platform/messages.h"
#include "script/script_startup.h"
#include "services/os_variables.h"
#include "services/platform_services.h"
#include "app/game_loading.h"
#include "world/game_options.h"
#include "world/error_report.h"
#include "world/game_commands.h"
#include "io/program_paths.h"
#include "world/run_state.h"
#include "app/frame_tick.h"
#include "app/room_start.h"
#include "app/step.h"
#include "world/world_startup.h"

// Returned by Runner_Main once the last pass is over. The start-up steps below set it to 1 when
// the header, graphics, game data or preparation fails.
int g_processExitCode = 0;
// Meaningful only while g_gameChange is true; Runner_PrepareGameChange fills it.
CommandLine g_nextCommandLine;

namespace {

// Cleared at the start of each pass and set by Runner_PrepareGameChange, so a pass that asks for
// no successor ends the loop in Runner_Main.
bool g_gameChange = false;
bool g_windowDestroyed = false;

// The splash picture, read from the bundle at the first drawn frame and kept until
// Splash_DrawFrame gets a negative frame, which frees it.
struct SplashState {
  void* bytes = nullptr;
  size_t size = 0;
  int frame = 0;
} g_splash;

void Banner() {
  const char* stars = "***************************************";
  DebugConsole->Output("\n");
  DebugConsole->OutputLine(stars);
  DebugConsole->Output("*     Ombu Games Runner v%d.%d(%d)[r%d]    *\n", 1, 0, 999, 32908);
  DebugConsole->Output("%s\t \n", stars);
}

// The display mode that the game options ask for at start.
void ApplyStartupDisplayMode() {
  const GameOptions& o = g_gameOptions;
  if (!o.changeDisplayMode) return;
  static const int kWidths[] = {320, 640, 800, 1024, 1280, 1600};
  static const int kHeights[] = {240, 480, 600, 768, 1024, 1200};
  static const int kFrequencies[] = {60, 70, 85, 100, 120};
  // A setting that is 0 or out of range leaves its value at -1. The options count from 1:
  // resolution 4 picks index 3, 1024 by 768, frequency 2 gives 70, and colour depth 2 gives 32
  // bits.
  int width = -1, height = -1, frequency = -1, depth = -1;
  if (o.colourDepth == 1) depth = 16;
  if (o.colourDepth == 2) depth = 32;
  if (o.resolution >= 1 && o.resolution <= 6) {
    width = kWidths[o.resolution - 1];
    height = kHeights[o.resolution - 1];
  }
  if (o.frequency >= 1 && o.frequency <= 5) frequency = kFrequencies[o.frequency - 1];
  Display_SetAll(width, height, frequency, depth);
}

bool Runner_InitGraphics() {
  ApplyStartupDisplayMode();
  // Set before GR_D3D_Init, so the choice is already in place when the graphics start.
  TexturesM_SetCreateOnDemand(g_startupSettings.createTexturesOnDemand);
  DebugConsole->Output("GR_D3D_Init()\n");
  if (!GR_D3D_Init(static_cast<int>(g_gameHeader.windowWidth), static_cast<int>(g_gameHeader.windowHeight),
                   g_gameHeader.flags)) {
    return false;
  }
  // Sprites, backgrounds and fonts draw from the texture pages, and those
  // made at run time get their textures when they are made: these steps
  // have nothing to do but their lines.
  DebugConsole->Output("Background_InitTextures()\n");
  DebugConsole->Output("Sprite_InitTextures()\n");
  DebugConsole->Output("Font_InitTextures()\n");
  return true;
}

void ShowSplash() {
  // Interpolation is forced on for the five splash frames, and the game's own setting is put back
  // afterwards.
  const bool interpolation = Graphics_GetInterpolation();
  Graphics_SetInterpolation(true);
  for (int frame = 0; frame < 5; ++frame) {
    Start_Frame();
    Graphics_Clear(0xFF000000);
    Splash_DrawFrame(frame);
    End_Frame(true);
    Window_ProcessMessages();
  }
  Graphics_SetInterpolation(interpolation);
  // A negative frame draws nothing and releases the picture.
  Splash_DrawFrame(-1);
}

// One pass of the outer loop: one game from start to shutdown.
void RunPass(const CommandLine& line) {
  StartupSettings& s = g_startupSettings;
  g_gameChange = false;

  Runner_ParseCommandLine(&line);
  // Help ends the pass before any subsystem is set up, so there is nothing to shut down, and with
  // g_gameChange still false the program ends too.
  if (CommandLine_HelpAsked()) {
    CommandLine_PrintHelp(stdout, line.args.empty() ? std::string() : line.args[0]);
    return;
  }
  // A game beside the program is played when the line names none (looked
  // for only then: finding the program's folder is a look at the system).
  if (!CommandLine_NamedGame()) {
    if (std::string beside = GameData_GameBesideProgram(); !beside.empty()) s.gameFileName = std::move(beside);
  }
  for (size_t i = 0; i < line.args.size(); ++i) {
    if (line.args[i] == "-headless") Platform_InstallHeadlessCrashHandlers();
  }
  if (!s.gameFileName.empty()) s.gameFileName = Platform_GetFullPath(s.gameFileName);

  if (!Runner_InitSubsystems()) return;
  // The result is not used here: g_runState.running alone decides whether the loop below is
  // entered, and the shutdown steps follow a failed start as well.
  Runner_Start();
  Window_SetFocus();
  while (g_runState.running) {
    IO_CopyTouchPoints();
    Runner_Tick();
    Window_ProcessMessages();
  }
  Game_Cleanup();
  Runner_EndServices();
  Window_PostQuit();
  Runner_Shutdown();
  // Comes after Runner_Shutdown, so the save prefix of the next game is set only once
  // HighScore_Save has run for this one. It must also come before the pass returns, since
  // Runner_Main then reads g_gameChange.
  Runner_PrepareGameChange();
  RunState_Free();
  GamePass_EndFirst();
}

}  // namespace

int Runner_Main(int argc, char** argv, GameLinkProvider provider) {
  // Memory and the global tables are started once for the process, ahead of the passes, and are
  // not set up again for a following game.
  Memory_Startup();
  GlobalTables_Startup();
  if (provider) Game_SetLinkProvider(provider);
  Platform_InstallQuitSignals();
  // Only a game that reads the pads or hears of them pays for the
  // controller layer.
  XInput_LoadOnFirstUse(true);

  CommandLine line;
  for (int i = 0; i < argc; ++i) line.args.emplace_back(argv[i]);
  do {
    RunPass(line);
    // The whole line is replaced, so options given for the first game do not reach the next one
    // unless Runner_PrepareGameChange put them there.
    if (g_gameChange) line = g_nextCommandLine;
  } while (g_gameChange);
  return g_processExitCode;
}

// Runs once in each pass, which gives every game fresh run state, view map and active lists.
// RunState_Init here is matched by RunState_Free at the end of RunPass.
bool Runner_InitSubsystems() {
  TexturesM_SetEmbeddedImages();
  Timing_Init();
  File_SetupTempDirectory();
  Graphics_InitPrimitives();
  Constant_InitBuiltIns();
  ViewMap_Reset();
  Particle_Init();
  RunState_Init();
  BuiltinVariable_Init();
  InitOSVariables();
  Path_Init();
  HighScore_Clear();
  ActiveList_Reset();
  Window_ProcessMessages();
  return true;
}

// Goes from finding the game to its running state, stopping at the first step that fails. Only the
// header is read at first, as much as the window and graphics need; the full load waits for
// Runner_DoTheWork, after the splash has been shown and the VM is up.
bool Runner_Start() {
  Banner();
  if (!RunnerLoadGame()) return false;
  DebugConsole->Output("Get Resolution\n");
  if (!GameData_ReadHeader(g_gameData.bytes, g_gameData.size)) {
    DebugConsole->Output("Failed to load the game\n");
    g_processExitCode = 1;
    return false;
  }
  // The game's strings are known now; its resources are loaded later, so
  // files it names are in place before it looks for them.
  Program_MoveGameAtFiles();
  DebugConsole->Output("Create Window\n");
  Window_Create(static_cast<int>(g_gameHeader.windowWidth), static_cast<int>(g_gameHeader.windowHeight));
  DebugConsole->Output("Init Graphics\n");
  if (!Runner_InitGraphics()) {
    g_processExitCode = 1;
    return false;
  }
  DebugConsole->Output("IO Init\n");
  IO_Init();
  DebugConsole->Output("Process Messages\n");
  Window_ProcessMessages();
  DebugConsole->Output("Splash!\n");
  if (!g_startupSettings.headlessNoSplash && Splash_IsAvailable()) ShowSplash();
  DebugConsole->Output("Start Frame\n");
  Start_Frame();
  DebugConsole->Output("Part Create Textures\n");
  Particle_InitShapeTextures();
  DebugConsole->Output("Debug Init Remote Interface\n");
  Debug_InitRemoteInterface();
  DebugConsole->Output("VM Init\n");
  VM_Init();
  DebugConsole->Output("Create Score Form\n");
  ScoreForm_Create();
  DebugConsole->Output("Create Load Form\n");
  DebugConsole->Output("Create Error Form\n");
  ErrorForm_Create();
  DebugConsole->Output("Do The Work\n");
  return Runner_DoTheWork();
}

bool Runner_DoTheWork() {
  // A fixed seed makes the std::rand sequence the same in each run and for each game, until
  // something seeds it again.
  std::srand(2101988);
  if (!LoadGameData()) {
    DebugConsole->Output("Failed to load the game\n");
    g_processExitCode = 1;
    return false;
  }
  Variable_InitFlags();
  DebugConsole->Output("PrepareGame()\n");
  // Preparation works on what LoadGameData brought in, and Run_Start comes last, when the
  // resources are ready.
  if (!PrepareGame()) {
    g_processExitCode = 1;
    return false;
  }
  DebugConsole->Output("Run_Start\n");
  // The overlay word as -debug, -audiodebug and the options' "Debug" key left it.
  DebugOverlay_SetFlags(static_cast<int>(g_startupSettings.debugOverlayFlags));
  Run_Start();
  return true;
}

// Stops input, sound and profiling ahead of Runner_Shutdown, which later frees the sound and
// profiler data with Sound_FreeAll and Profiler_Free.
void Runner_EndServices() {
  IO_End();
  Sound_Quit();
  Profiler_Finish();
}

// The order matters when adding a step. High scores are saved near the start, rooms and instances
// go before the objects they refer to, the game data is freed after the resources loaded from it,
// and the window goes after the graphics that draw in it. The VM is shut down last.
void Runner_Shutdown() {
  Debug_ShutdownRemoteInterface();
  Ombu_Shutdown();
  Network_DestroyAll();
  Steam_Shutdown();
  HighScore_Save();
  Constant_FreeAll();
  Function_FreeTable();
  Code_Shutdown();
  CodeVariable_Shutdown();
  MPGrid_DeleteAll();
  Room_FreeAll();
  Physics_Shutdown();
  Instance_DeleteAll();
  // Copies still waiting to enter a room belong to no room, so they need a deletion of their own.
  PersistentInstances_FreeAll();
  Object_FreeEventLists();
  Object_FreeAll();
  JS_ShutdownRuntime();
  Particle_Shutdown();
  Sprite_Shutdown();
  File_DeleteTempDirectory();
  VertexFormat_FreeAll();
  Timing_LogFPSSummary();
  Background_Shutdown();
  Texture_Shutdown();
  Script_Shutdown();
  BuiltinVariable_FreeAll();
  Font_Shutdown();
  Text_Shutdown();
  VertexFormat_FreeSpareTable();
  File_CloseAllBinary();
  TimeLine_Finalize();
  GameData_Free();
  Sound_FreeAll();
  Profiler_Free();
  VertexBuilder_ReleaseFrozenAll();
  VertexBuilder_FreeAll();
  Model_DestroyAll();
  Graphics_Shutdown();
  // No window exists when the start failed before Window_Create, for example on an unreadable
  // header.
  if (Window_Exists()) {
    Window_Destroy();
    g_windowDestroyed = true;
  }
  VM_Shutdown();
}

// Picks the game for the next pass. A change requested by the game comes first; failing that, a
// recorded return game is started; with neither, g_gameChange stays false and the program ends.
void Runner_PrepareGameChange() {
  StartupSettings& s = g_startupSettings;
  GameChangeRequest& r = g_gameChangeRequest;
  if (r.pending) {
    // A request for b.win with the return path a.win gives the program's path followed by -game
    // b.win -exit a.win. Without a return path the line stops after the game.
    g_nextCommandLine.args = {Program_GetExecutablePath(), "-game", r.gamePath};
    if (!r.returnPath.empty()) {
      g_nextCommandLine.args.push_back("-exit");
      g_nextCommandLine.args.push_back(r.returnPath);
      std::printf("-game \"%s\" -exit \"%s\"\n", r.gamePath.c_str(), r.returnPath.c_str());
      std::fflush(stdout);
      s.returnToLauncher = true;
    }
    g_gameChange = true;
    SavePrePend_Set(r.savePrefix);
    // The request is emptied so that the end of the next game does not repeat it.
    r = GameChangeRequest{};
  } else if (!s.returnGameFile.empty()) {
    Error_ClearAbort();
    g_nextCommandLine.args = {Program_GetExecutablePath(), "-game", s.returnGameFile};
    s.returnToLauncher = false;
    g_gameChange = true;
    // Cleared once it is copied into the arguments; otherwise the game returned to would be
    // started again each time it ended.
    s.returnGameFile.clear();
    SavePrePend_Set("");
    g_gameHeader.gameName.clear();
  }
}

void InitTWLFunctions() {
  // Each group's label goes to the console ahead of its registrations. The
  // groups are calls, not a table of routines, so that no table of
  // addresses is left for the loader to relocate.
  const auto group = [](const char* label, auto... routines) {
    DebugConsole->Output("%s", label);
    (routines(), ...);
  };
  // Unlike the groups after it, this one loads the saved scores, which Runner_InitSubsystems had
  // cleared and Runner_Shutdown writes back.
  group("HighScore..", HighScore_Load);
  group("Game..", InitGameFunctions);
  group("Math..", Math_Register);
  group("Graphic..", InitGraphicFunctions);
  group("Action..", InitActionFunctions);
  group("File..", InitFileFunctions);
  group("Resource..", InitResourceFunctions);
  group("Interaction..", InitInteractionFunctions);
  group("3D..", InitD3DFunctions, InitD3DPrimitiveFunctions);
  group("Particle..", InitParticleFunctions);
  group("Misc..", InitMiscFunctions);
  group("DS..", InitDSFunctions);
  group("Sound..", Sound_RegisterFunctions);
  group("Physics..", Physics_RegisterFunctions);
  group("Gamepad..", InitGamepadFunctions);
  group("Buffers..", InitBufferFunctions, InitBufferSurfaceFunctions, InitBufferAsyncFunctions,
        InitVertexBufferFunctions);
  group("Networking..", InitNetworkingFunctions);
  group("Shaders..", InitShaderFunctions, InitVertexFormatFunctions, InitSteamFunctions, InitPushFunctions);
  group("Ombu..", InitOmbuFunctions, InitWin8Functions);
  DebugConsole->Output("Fini\n");
}

bool Splash_IsAvailable() { return LoadSave_BundleFileExists("splash.png"); }

void Splash_DrawFrame(int frame) {
  if (frame < 0) {
    // The graphics side is handed null before the bytes are freed.
    Graphics_DrawSplash(nullptr, 0);
    MemoryManager_Free(g_splash.bytes);
    g_splash.bytes = nullptr;
    g_splash.size = 0;
    return;
  }
  // Read once and reused for the later frames. If the read gives null, nothing is drawn and the
  // next frame tries again.
  if (!g_splash.bytes) g_splash.bytes = LoadSave_ReadBundleFile("splash.png", &g_splash.size);
  if (g_splash.bytes) Graphics_DrawSplash(static_cast<const uint8_t*>(g_splash.bytes), g_splash.size);
  ++g_splash.frame;
}

