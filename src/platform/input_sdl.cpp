/*
 * Answers keyboard and joystick questions in Windows terms from SDL's state. Key queries walk
 * SDL's keyboard array and translate the held scan codes, while posted keys become messages on the
 * program's own queue. Joystick calls go through Joystick(), which starts SDL's joystick layer on
 * first use and keeps a handle for each slot in step with the devices attached. The slots and the
 * layer flag are globals without a lock, so joystick calls must not overlap. Shutdown empties
 * both, and a later query starts them again.
 */
#include "platform/input_sdl.h"

#include <SDL.h>

#include "platform/messages.h"
#include "platform/window_sdl.h"

namespace {

constexpr uint32_t VK_SHIFT = 16, VK_CONTROL = 17, VK_MENU = 18;
constexpr uint32_t VK_LSHIFT = 160, VK_RSHIFT = 161, VK_LCONTROL = 162, VK_RCONTROL = 163, VK_LMENU = 164,
                   VK_RMENU = 165;
constexpr int kJoystickSlots = 2;
constexpr int kAxes = 6;
constexpr uint32_t kAxisCentre = 32768;

// The Windows codes a held scan code stands for: its own code, and for the
// two halves of shift, control and alt also the side's code.
bool ScancodeIs(SDL_Scancode s, uint32_t virtualKey) {
  // Codes 160 to 165 are matched against the physical key and never reach the translation below.
  switch (virtualKey) {
    case VK_LSHIFT: return s == SDL_SCANCODE_LSHIFT;
    case VK_RSHIFT: return s == SDL_SCANCODE_RSHIFT;
    case VK_LCONTROL: return s == SDL_SCANCODE_LCTRL;
    case VK_RCONTROL: return s == SDL_SCANCODE_RCTRL;
    case VK_LMENU: return s == SDL_SCANCODE_LALT;
    case VK_RMENU: return s == SDL_SCANCODE_RALT;
    default: break;
  }
  bool extended = false;
  return PlatformWindow_VirtualKey(SDL_GetKeyFromScancode(s), s, &extended) == virtualKey;
}

uint32_t ModifierKeys() {
  const SDL_Keymod mod = SDL_GetModState();
  uint32_t keys = 0;
  // KMOD_SHIFT covers both sides, so a held right shift sets PLATFORM_KEY_SHIFT as well as
  // PLATFORM_KEY_RSHIFT.
  if (mod & KMOD_SHIFT) keys |= PLATFORM_KEY_SHIFT;
  if (mod & KMOD_ALT) keys |= PLATFORM_KEY_ALT;
  if (mod & KMOD_CTRL) keys |= PLATFORM_KEY_CTRL;
  if (mod & KMOD_RSHIFT) keys |= PLATFORM_KEY_RSHIFT;
  return keys;
}

// The character a key types on its own (0 for none).
uint32_t TypedCharacter(uint32_t virtualKey) {
  const SDL_Keymod mod = SDL_GetModState();
  if (virtualKey >= 'A' && virtualKey <= 'Z') {
    // Shift and caps lock cancel each other: 'A' (65) gives 97, 'a', with neither or both, and 65
    // with just one.
    const bool upper = ((mod & KMOD_SHIFT) != 0) != ((mod & KMOD_CAPS) != 0);
    return upper ? virtualKey : virtualKey - 'A' + 'a';
  }
  if (virtualKey >= '0' && virtualKey <= '9') return virtualKey;
  // The keypad types digits only under num lock: 0x65 becomes '0' + 5, which is '5'.
  if (virtualKey >= 0x60 && virtualKey <= 0x69 && (mod & KMOD_NUM)) return '0' + (virtualKey - 0x60);
  switch (virtualKey) {
    // For these keys the virtual-key code and the character code are the same number.
    case 8: case 9: case 13: case 27: case 32: return virtualKey;
    default: return 0;
  }
}

// An empty slot has a null joystick; instance tells which attached device the handle was opened
// for.
struct OpenJoystick {
  SDL_Joystick* joystick = nullptr;
  SDL_JoystickID instance = -1;
};
OpenJoystick g_joysticks[kJoystickSlots];
bool g_joystickLayer = false;

bool StartJoysticks() {
  if (g_joystickLayer) return true;
  // Set before the layer starts, so that joysticks also report while the window lacks focus.
  SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
  // A failed start leaves the flag false, so the next call tries again.
  g_joystickLayer = SDL_InitSubSystem(SDL_INIT_JOYSTICK) == 0;
  return g_joystickLayer;
}

void CloseSlot(OpenJoystick& slot) {
  if (slot.joystick) SDL_JoystickClose(slot.joystick);
  slot = OpenJoystick{};
}

// The open joystick of the slot, following the devices attached now.
SDL_Joystick* Joystick(int joystick) {
  if (joystick < 0 || joystick >= kJoystickSlots || !StartJoysticks()) return nullptr;
  SDL_JoystickUpdate();
  OpenJoystick& slot = g_joysticks[joystick];
  if (joystick >= SDL_NumJoysticks()) {
    CloseSlot(slot);
    return nullptr;
  }
  const SDL_JoystickID instance = SDL_JoystickGetDeviceInstanceID(joystick);
  // An index can pass to another device, an instance id does not: when device 0 is unplugged, the
  // former device 1 moves to index 0, the ids differ and the slot is reopened.
  if (slot.joystick && slot.instance == instance && SDL_JoystickGetAttached(slot.joystick)) return slot.joystick;
  CloseSlot(slot);
  slot.joystick = SDL_JoystickOpen(joystick);
  if (!slot.joystick) return nullptr;
  slot.instance = instance;
  // A second poll, so that the first read of a new handle follows an update.
  SDL_JoystickUpdate();
  return slot.joystick;
}

// Each eighth of a turn clockwise adds 4500, so right-down, three steps from up, is 13500. A hat
// at rest falls to the default.
uint32_t Pov(uint8_t hat) {
  switch (hat) {
    case SDL_HAT_UP: return 0;
    case SDL_HAT_RIGHTUP: return 4500;
    case SDL_HAT_RIGHT: return 9000;
    case SDL_HAT_RIGHTDOWN: return 13500;
    case SDL_HAT_DOWN: return 18000;
    case SDL_HAT_LEFTDOWN: return 22500;
    case SDL_HAT_LEFT: return 27000;
    case SDL_HAT_LEFTUP: return 31500;
    default: return kPlatformPovCentred;
  }
}

}  // namespace

bool PlatformInput_KeyDownNow(uint32_t virtualKey) {
  if (virtualKey == 0 || virtualKey > 255) return false;
  int count = 0;
  const Uint8* state = SDL_GetKeyboardState(&count);
  if (!state) return false;
  // Either side answers for the pair; the side codes do not recurse further.
  if (virtualKey == VK_SHIFT) return PlatformInput_KeyDownNow(VK_LSHIFT) || PlatformInput_KeyDownNow(VK_RSHIFT);
  if (virtualKey == VK_CONTROL) {
    return PlatformInput_KeyDownNow(VK_LCONTROL) || PlatformInput_KeyDownNow(VK_RCONTROL);
  }
  if (virtualKey == VK_MENU) return PlatformInput_KeyDownNow(VK_LMENU) || PlatformInput_KeyDownNow(VK_RMENU);
  for (int s = 0; s < count; ++s) {
    if (state[s] && ScancodeIs(static_cast<SDL_Scancode>(s), virtualKey)) return true;
  }
  return false;
}

bool PlatformInput_NumLockOn() { return (SDL_GetModState() & KMOD_NUM) != 0; }

void PlatformInput_ToggleNumLock() {
  // The exclusive or flips one bit and keeps the other modifiers. TypedCharacter reads the same
  // bit, so keypad keys posted afterwards follow it.
  SDL_SetModState(static_cast<SDL_Keymod>(SDL_GetModState() ^ KMOD_NUM));
}

void PlatformInput_PostKey(uint32_t virtualKey, bool down) {
  PlatformMessage m;
  m.message = down ? WM_KEYDOWN : WM_KEYUP;
  m.wparam = virtualKey;
  // One key stroke without a scan code; a release also carries the
  // was-down and transition bits.
  m.lparam = down ? 1 : static_cast<int64_t>(0xC0000001u);
  m.keys = ModifierKeys();
  Platform_PostMessage(m);
  if (!down) return;
  if (const uint32_t c = TypedCharacter(virtualKey)) {
    PlatformMessage ch;
    ch.message = WM_CHAR;
    ch.wparam = c;
    ch.lparam = 1;
    ch.keys = m.keys;
    Platform_PostMessage(ch);
  }
}

bool PlatformJoystick_GetCaps(int joystick, PlatformJoystickCaps* out) {
  SDL_Joystick* j = Joystick(joystick);
  if (!j) return false;
  PlatformJoystickCaps caps;
  const char* name = SDL_JoystickName(j);
  caps.name = name ? name : "";
  const int axes = SDL_JoystickNumAxes(j);
  const int buttons = SDL_JoystickNumButtons(j);
  caps.axes = static_cast<uint32_t>(axes < 0 ? 0 : axes > kAxes ? kAxes : axes);
  caps.buttons = static_cast<uint32_t>(buttons < 0 ? 0 : buttons > 32 ? 32 : buttons);
  // The first two axes have no flag; a device with four axes gets HASZ and HASR.
  if (axes > 2) caps.caps |= PLATFORM_JOYCAPS_HASZ;
  if (axes > 3) caps.caps |= PLATFORM_JOYCAPS_HASR;
  if (axes > 4) caps.caps |= PLATFORM_JOYCAPS_HASU;
  if (axes > 5) caps.caps |= PLATFORM_JOYCAPS_HASV;
  if (SDL_JoystickNumHats(j) > 0) caps.caps |= PLATFORM_JOYCAPS_HASPOV | PLATFORM_JOYCAPS_POV4DIR;
  *out = caps;
  return true;
}

bool PlatformJoystick_GetState(int joystick, PlatformJoystickState* out) {
  SDL_Joystick* j = Joystick(joystick);
  if (!j) return false;
  PlatformJoystickState state;
  const int axes = SDL_JoystickNumAxes(j);
  for (int a = 0; a < kAxes; ++a) {
    // Shifts SDL's -32768..32767 to 0..65535; a resting 0 becomes 32768, the value given to absent
    // axes.
    state.axis[a] = a < axes ? static_cast<uint32_t>(SDL_JoystickGetAxis(j, a) + 32768) : kAxisCentre;
  }
  const int buttons = SDL_JoystickNumButtons(j);
  for (int b = 0; b < buttons && b < 32; ++b) {
    if (SDL_JoystickGetButton(j, b)) state.buttons |= 1u << b;
  }
  state.pov = SDL_JoystickNumHats(j) > 0 ? Pov(SDL_JoystickGetHat(j, 0)) : kPlatformPovCentred;
  *out = state;
  return true;
}

void PlatformJoystick_Shutdown() {
  // The handles belong to the layer, so they are closed before it quits.
  for (OpenJoystick& slot : g_joysticks) CloseSlot(slot);
  if (g_joystickLayer) SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
  g_joystickLayer = false;
}
