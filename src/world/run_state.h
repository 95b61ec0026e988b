// Game-wide values that no resource owns: running, pending room change, the
// current room, score, lives, health and their captions, step counter and the
// application surface's settings.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

class CRoom;
struct QuitRoute;

constexpr int kRoomCodeNone = -1;
constexpr int kRoomCodeEndGame = -100;
constexpr int kRoomCodeRestartGame = -200;
constexpr int kRoomCodeStop = -400;
constexpr uint32_t kApplicationSurfaceId = 0xFEEEDEAD;

struct ApplicationSurfaceState {
  bool enabled = true;
  // Drawn into this frame (enabled, and a surface could be made).
  bool inUse = true;
  int savedWidth = -1;
  int savedHeight = -1;
  uint32_t id = kApplicationSurfaceId;
  int width = -1;
  int height = -1;
  int requestedWidth = -1;
  int requestedHeight = -1;
  bool drawEnabled = true;
  bool resizePending = false;
  uint32_t drawState = 0;
  // The room of the frame was drawn straight into the window: the surface
  // does not hold it.
  bool drawnInWindow = false;
  // The game has named the surface or read the screen through it: every
  // frame from then on is drawn into the surface.
  bool named = false;
};

// Called when the game names the application surface (reads its id): the
// room drawing's, which gives the surface what the window holds
// (draw/room_draw.h), installed by App_Wire (app/wiring.cpp); null until then.
extern void (*ApplicationSurface_Named)();

struct RunState {
  bool running = false;
  // A quit that arrived before the main loop started still ends the run.
  bool quitReceived = false;
  bool paused = false;
  int pendingRoomCode = 0;
  CRoom* currentRoom = nullptr;
  int currentRoomIndex = 0;
  int transitionKind = 0;
  int score = 0;
  int lives = -1;
  double health = 100.0;
  bool showScore = true;
  bool showLives = false;
  bool showHealth = false;
  bool captionFlag = false;
  std::optional<std::string> captionScore;
  std::optional<std::string> captionLives;
  std::optional<std::string> captionHealth;
  int cursorSprite = -1;
  int currentView = 0;
  int stepCounter = 0;
  bool drawEnabled = true;
  int gameId = 0;
  uint8_t gameIdentifier[16] = {};
  bool fileLayerFlag = false;
  ApplicationSurfaceState applicationSurface;
};

extern RunState g_runState;

void RunState_Init();
void RunState_Free();

// What the message pump's quit route answers with (io/message_pump.h): the
// quit message ends the run and is marked received.
QuitRoute RunState_QuitRoute();
// The running game's id, which secure maps are bound to (the secure map's
// game-id route, io/secure_map.h).
int RunState_GameId();

// The microseconds between the last two steps (delta_time).
extern int64_t g_deltaTime;
// Set when an instance is activated or deactivated; the step rebuilds its
// active lists.
extern bool g_activationChanged;
