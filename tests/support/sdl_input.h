// SDL input for tests: virtual joysticks that the run-time's joystick layer
// finds like real ones, and keyboard and mouse events pushed onto SDL's
// event queue, which the window layer then reads like the display's own.
#pragma once

#include <cstdint>

namespace sdl_input {

// Attaches a virtual joystick for the object's lifetime; device indexes
// follow the order of attachment.
class VirtualJoystick {
 public:
  VirtualJoystick(int axes, int buttons, int hats);
  ~VirtualJoystick();
  VirtualJoystick(const VirtualJoystick&) = delete;
  VirtualJoystick& operator=(const VirtualJoystick&) = delete;
  bool ok() const { return joystick_ != nullptr; }
  // SDL's range: -32768..32767.
  void SetAxis(int axis, int16_t value);
  void SetButton(int button, bool down);
  // SDL_HAT_* bits: 1 up, 2 right, 4 down, 8 left.
  void SetHat(int hat, uint8_t value);

 private:
  int index_ = -1;
  void* joystick_ = nullptr;
};

// Keys by SDL scan code (SDL_SCANCODE_*, e.g. 4 for A); their key symbol is
// what the current layout gives. The event carries the modifiers given
// (KMOD_* bits), whatever SDL's live modifier state says.
void PushKey(int scancode, bool down, bool repeat = false, uint16_t modifiers = 0);
// SDL's live modifier state (KMOD_* bits), what it answers when asked which
// modifiers are held now.
void SetLiveModifiers(uint16_t modifiers);
void PushText(const char* utf8);
// Buttons 1 left, 2 middle, 3 right (SDL's numbering).
void PushButton(int button, bool down, int x, int y);
void PushMotion(int x, int y);
// SDL's scan codes of a few keys.
constexpr int kScancodeA = 4;
constexpr int kScancodeB = 5;
constexpr int kScancodeBackspace = 42;
constexpr int kScancodeLeftShift = 225;
constexpr int kScancodeRightShift = 229;
constexpr int kScancodeReturn = 40;
constexpr int kScancodeEscape = 41;
constexpr int kScancodeTab = 43;
// SDL's modifier bits of the left Alt and left Shift keys.
constexpr uint16_t kModLeftAlt = 0x0100;
constexpr uint16_t kModLeftShift = 0x0001;

}  // namespace sdl_input
