/*
 * Makes input for SDL without any device. The joystick object attaches a virtual device and holds
 * it open, and its setters change that device's state. The free functions fill in keyboard, text
 * and mouse events and put them on SDL's queue, where they wait until the program polls.
 */
#include "support/sdl_input.h"

#include <SDL.h>

#include <cstring>

namespace sdl_input {

// Each step needs the one before. If one fails, joystick_ stays null, ok() is false and the
// setters do nothing.
VirtualJoystick::VirtualJoystick(int axes, int buttons, int hats) {
  if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) return;
  index_ = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, axes, buttons, hats);
  if (index_ < 0) return;
  joystick_ = SDL_JoystickOpen(index_);
}

// The handle is closed before its device is detached.
VirtualJoystick::~VirtualJoystick() {
  if (joystick_) SDL_JoystickClose(static_cast<SDL_Joystick*>(joystick_));
  if (index_ >= 0) SDL_JoystickDetachVirtual(index_);
  SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
}

void VirtualJoystick::SetAxis(int axis, int16_t value) {
  if (joystick_) SDL_JoystickSetVirtualAxis(static_cast<SDL_Joystick*>(joystick_), axis, value);
}

void VirtualJoystick::SetButton(int button, bool down) {
  if (joystick_) SDL_JoystickSetVirtualButton(static_cast<SDL_Joystick*>(joystick_), button, down ? 1 : 0);
}

void VirtualJoystick::SetHat(int hat, uint8_t value) {
  if (joystick_) SDL_JoystickSetVirtualHat(static_cast<SDL_Joystick*>(joystick_), hat, value);
}

// The event alone changes here: SDL's live modifier state stays as it was, so code that asks for
// that needs SetLiveModifiers too.
void PushKey(int scancode, bool down, bool repeat, uint16_t modifiers) {
  SDL_Event e{};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.key.repeat = repeat ? 1 : 0;
  e.key.keysym.scancode = static_cast<SDL_Scancode>(scancode);
  e.key.keysym.sym = SDL_GetKeyFromScancode(static_cast<SDL_Scancode>(scancode));
  e.key.keysym.mod = modifiers;
  SDL_PushEvent(&e);
}

void SetLiveModifiers(uint16_t modifiers) { SDL_SetModState(static_cast<SDL_Keymod>(modifiers)); }

void PushText(const char* utf8) {
  SDL_Event e{};
  e.type = SDL_TEXTINPUT;
  // The event is zeroed and the last byte left alone, so the text stays terminated even when a
  // long one is cut.
  std::strncpy(e.text.text, utf8, sizeof e.text.text - 1);
  SDL_PushEvent(&e);
}

void PushButton(int button, bool down, int x, int y) {
  SDL_Event e{};
  e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
  e.button.button = static_cast<Uint8>(button);
  e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.button.x = x;
  e.button.y = y;
  SDL_PushEvent(&e);
}

void PushMotion(int x, int y) {
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.x = x;
  e.motion.y = y;
  SDL_PushEvent(&e);
}

// The header spells these bits as numbers to do without SDL.h, and a mismatch with SDL's own stops
// the build here.
static_assert(kModLeftAlt == KMOD_LALT && kModLeftShift == KMOD_LSHIFT);

}  // namespace sdl_input
