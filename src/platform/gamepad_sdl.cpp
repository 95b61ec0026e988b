/*
 * Polls SDL game controllers and keeps them in a fixed array of slots. Reading a slot's state or
 * name goes through Controller, which drops a detached device and opens a free one, so slots fill
 * on demand and not from events. PlatformPad_Load has to succeed first; until then reads find no
 * controller.
 */
#include "platform/gamepad_sdl.h"

#include "platform/sdl_library.h"

#include <vector>

namespace {

struct Slot {
  SDL_GameController* controller = nullptr;
  // SDL's id for this attachment of the device, unlike the device index, which shifts as others
  // come and go.
  SDL_JoystickID instance = -1;
  // The motor speeds last sent, kept to skip repeated requests.
  uint16_t left = 0;
  uint16_t right = 0;
};

Slot g_slots[kPlatformPadSlots];
bool g_loaded = false;
// Instance ids in device order, as PlatformPad_DevicesChanged last found them.
std::vector<SDL_JoystickID> g_seen;

void CloseSlot(Slot& s) {
  if (s.controller) SDL_GameControllerClose(s.controller);
  // Also zeroes the remembered motor speeds, so the next controller here does not inherit them.
  s = Slot{};
}

bool Taken(SDL_JoystickID id) {
  for (const Slot& s : g_slots) {
    if (s.controller && s.instance == id) return true;
  }
  return false;
}

// The slot's controller, following the devices attached now.
SDL_GameController* Controller(int slot) {
  if (!g_loaded || slot < 0 || slot >= kPlatformPadSlots) return nullptr;
  Slot& s = g_slots[slot];
  if (s.controller) {
    if (SDL_GameControllerGetAttached(s.controller)) return s.controller;
    // The search below may refill the slot in this same call.
    CloseSlot(s);
  }
  // The lowest free slot takes the first controller that has none.
  for (int i = 0; i < slot; ++i) {
    // With slots 0 and 1 both empty, reading slot 1 gives null until a read of slot 0 has taken a
    // controller.
    if (!g_slots[i].controller) return nullptr;
  }
  for (int device = 0; device < SDL_NumJoysticks(); ++device) {
    if (!SDL_IsGameController(device)) continue;
    const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(device);
    if (Taken(id)) continue;
    s.controller = SDL_GameControllerOpen(device);
    // A device that will not open leaves the slot empty and the search moves on.
    if (!s.controller) continue;
    s.instance = id;
    return s.controller;
  }
  return nullptr;
}

// SDL's y grows downwards; XInput's upwards, with its full range at both ends.
int16_t Upwards(int16_t y) {
  // The ends are swapped by hand: -(-32768) does not fit in 16 bits, and plain negation of 32767
  // would stop at -32767.
  if (y == 32767) return -32768;
  if (y == -32768) return 32767;
  return static_cast<int16_t>(-y);
}

// Scales 0..32767 to 0..255, rounding down: 16384 gives 127 and 32767 gives 255.
uint8_t Trigger(int16_t value) { return static_cast<uint8_t>(value <= 0 ? 0 : value * 255 / 32767); }

}  // namespace

bool PlatformPad_Load() {
  // A failed start leaves the flag false, so a later call tries again.
  if (g_loaded) return true;
  SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
  g_loaded = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
  return g_loaded;
}

bool PlatformPad_Loaded() { return g_loaded; }

bool PlatformPad_GetState(int slot, PlatformPadState* out) {
  if (!g_loaded) return false;
  // Refreshes SDL's readings here, so polling does not depend on an event loop.
  SDL_GameControllerUpdate();
  SDL_GameController* c = Controller(slot);
  if (!c) return false;
  static const struct {
    SDL_GameControllerButton button;
    uint16_t bit;
  } kButtons[] = {
      {SDL_CONTROLLER_BUTTON_DPAD_UP, PLATFORM_PAD_DPAD_UP},
      {SDL_CONTROLLER_BUTTON_DPAD_DOWN, PLATFORM_PAD_DPAD_DOWN},
      {SDL_CONTROLLER_BUTTON_DPAD_LEFT, PLATFORM_PAD_DPAD_LEFT},
      {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, PLATFORM_PAD_DPAD_RIGHT},
      {SDL_CONTROLLER_BUTTON_START, PLATFORM_PAD_START},
      {SDL_CONTROLLER_BUTTON_BACK, PLATFORM_PAD_BACK},
      {SDL_CONTROLLER_BUTTON_LEFTSTICK, PLATFORM_PAD_LEFT_THUMB},
      {SDL_CONTROLLER_BUTTON_RIGHTSTICK, PLATFORM_PAD_RIGHT_THUMB},
      {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, PLATFORM_PAD_LEFT_SHOULDER},
      {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, PLATFORM_PAD_RIGHT_SHOULDER},
      {SDL_CONTROLLER_BUTTON_A, PLATFORM_PAD_A},
      {SDL_CONTROLLER_BUTTON_B, PLATFORM_PAD_B},
      {SDL_CONTROLLER_BUTTON_X, PLATFORM_PAD_X},
      {SDL_CONTROLLER_BUTTON_Y, PLATFORM_PAD_Y},
  };
  // Filled locally and copied at the end; out stays untouched when false is returned.
  PlatformPadState state;
  for (const auto& b : kButtons) {
    if (SDL_GameControllerGetButton(c, b.button)) state.buttons |= b.bit;
  }
  state.leftTrigger = Trigger(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_TRIGGERLEFT));
  state.rightTrigger = Trigger(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_TRIGGERRIGHT));
  state.thumbLX = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTX);
  state.thumbLY = Upwards(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTY));
  state.thumbRX = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_RIGHTX);
  state.thumbRY = Upwards(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_RIGHTY));
  *out = state;
  return true;
}

std::string PlatformPad_Name(int slot) {
  SDL_GameController* c = Controller(slot);
  const char* name = c ? SDL_GameControllerName(c) : nullptr;
  return name ? name : "";
}

void PlatformPad_SetVibration(int slot, uint16_t left, uint16_t right) {
  if (!g_loaded || slot < 0 || slot >= kPlatformPadSlots) return;
  Slot& s = g_slots[slot];
  // Does not look for a controller itself: the slot must have been filled by an earlier read.
  if (!s.controller || (s.left == left && s.right == right)) return;
  s.left = left;
  s.right = right;
  // Held until the next change (SDL's longest rumble).
  SDL_GameControllerRumble(s.controller, left, right, SDL_HAPTIC_INFINITY);
}

bool PlatformPad_DevicesChanged() {
  if (!g_loaded) return false;
  SDL_GameControllerUpdate();
  std::vector<SDL_JoystickID> now;
  for (int device = 0; device < SDL_NumJoysticks(); ++device) {
    if (SDL_IsGameController(device)) now.push_back(SDL_JoystickGetDeviceInstanceID(device));
  }
  // Compares ids and not just the count, so one pad swapped for another is noticed. The first call
  // reports a change if controllers are already attached.
  const bool changed = now != g_seen;
  g_seen = now;
  return changed;
}

void PlatformPad_Shutdown() {
  // Controllers are closed while the subsystem that owns them is still running.
  for (Slot& s : g_slots) CloseSlot(s);
  g_seen.clear();
  if (g_loaded) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
  g_loaded = false;
}
