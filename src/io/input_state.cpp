/*
 * Builds the input state that a step sees and answers queries about it. Input gathers in
 * g_liveInput between steps; IO_Update moves it into g_stepInput, or fills that from a playback
 * frame instead, and then lets the recorder save the result. The down tables are copied whole at
 * each live step, while pressed and released flags are handed over once and then emptied on the
 * live side. Setters and clears that must outlast the step therefore write both copies. The live
 * side has a single mouse, which is device 0 of the step tables.
 */
#include "io/input_state.h"

#include <cstring>

#include "core/utf8.h"
#include "io/gamepad.h"
#include "io/input_record.h"
#include "io/io_startup.h"
#include "platform/input_sdl.h"
#include "platform/window_sdl.h"

StepInput g_stepInput;

namespace {

// One unit stays reserved for the terminating 0, so the text holds at most 1024 units.
constexpr int32_t kKeyboardStringMax = kKeyboardStringUnits - 1;

// Each key's code is kept as its difference (exclusive or) from the key
// itself: an unmapped key holds 0, so the map starts as all zeroes, written
// by no one, and is cleared again only once something was mapped.
constinit uint32_t g_keyCodes[kKeyCodeCount] = {};
// Whether a key was mapped since the last reset (which looks at this alone).
bool g_keyMapped = false;

// Set when the program starts; the first IO_StartFrame hands whatever the
// step tables hold to the live tables once.
bool g_firstStep = true;

// Room for 1024 units of up to three bytes each, and the terminator.
char g_keyboardStringText[kKeyboardStringMax * 3 + 1];

bool IsHighSurrogate(uint32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLowSurrogate(uint32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }
constexpr uint32_t kReplacementCharacter = 0xFFFD;

// Button 2 of device 1 is 1 * 3 + 2 - 1 = 4. Nothing is checked here, so callers test the range
// first.
int ButtonIndex(int button, int device) { return device * kMouseButtonCount + button - 1; }
// Both parts are needed: button 4 of device 0 would give index 3, which is button 1 of device 1.
bool ValidButton(int button, int device) {
  return button >= 1 && button <= kMouseButtonCount && device >= 0 && device < kMouseDeviceCount;
}
bool ValidDevice(int device) { return device >= 0 && device < kMouseDeviceCount; }

bool Entry(const uint8_t* table, int button, int device) {
  return ValidButton(button, device) && table[ButtonIndex(button, device)] != 0;
}

// -1 any button, 0 none, 1..3 that button; the scans count flags that are 1.
bool CheckButton(const uint8_t* table, int button, int device) {
  // An unknown device answers false even to button 0, although none of its buttons is down.
  if (!ValidDevice(device)) return false;
  if (button == -1 || button == 0) {
    bool any = false;
    for (int b = 1; b <= kMouseButtonCount; ++b) {
      if (table[ButtonIndex(b, device)] == 1) any = true;
    }
    return button == -1 ? any : !any;
  }
  return Entry(table, button, device);
}

// Replaces what the live tables have gathered so far, apart from the mouse position. From the
// per-device tables only the entries of device 0 are taken.
void CopyStepToLive() {
  StepInput& s = g_stepInput;
  LiveInput& in = g_liveInput;
  in.lastChar = s.lastChar;
  std::memcpy(in.keyboardString, s.keyboardString, sizeof in.keyboardString);
  in.lastKey = s.lastKey;
  in.currentKey = s.currentKey;
  std::memcpy(in.keyDown, s.keyDown, sizeof in.keyDown);
  std::memcpy(in.keyPressed, s.keyPressed, sizeof in.keyPressed);
  std::memcpy(in.keyReleased, s.keyReleased, sizeof in.keyReleased);
  in.lastButton = s.lastButton[0];
  in.button = s.button[0];
  std::memcpy(in.buttonDown, s.buttonDown, kMouseButtonCount);
  std::memcpy(in.buttonPressed, s.buttonPressed, kMouseButtonCount);
  std::memcpy(in.buttonReleased, s.buttonReleased, kMouseButtonCount);
  in.wheelUp = s.wheelUp[0];
  in.wheelDown = s.wheelDown[0];
}

}  // namespace

void IO_Init() {
  std::memset(g_touchPoints, 0, sizeof g_touchPoints);
  IO_Clear();
  IO_ResetKeyMap();
  // Comes after the clears, so the file is opened with the tables already empty.
  IO_OpenRecording();
}

void IO_End() {
  IO_CloseRecording();
  XInput_Free();
  PlatformJoystick_Shutdown();
}

void IO_Update() {
  StepInput& s = g_stepInput;
  // IO_StartFrame only ever sets pressed and released flags, and a playback past its end changes
  // nothing. Without these clears one press would be seen again in every later step.
  std::memset(s.keyPressed, 0, sizeof s.keyPressed);
  std::memset(s.keyReleased, 0, sizeof s.keyReleased);
  std::memset(s.wheelUp, 0, sizeof s.wheelUp);
  std::memset(s.wheelDown, 0, sizeof s.wheelDown);
  std::memset(s.buttonPressed, 0, sizeof s.buttonPressed);
  std::memset(s.buttonReleased, 0, sizeof s.buttonReleased);
  if (IO_PlaybackActive()) {
    IO_PlaybackFrame();
  } else {
    IO_StartFrame();
    // These two run after IO_StartFrame because it overwrites the whole key-down table: a change
    // made there earlier would be lost.
    XInput_PollDevices();
    IO_UpdateVirtualKeys();
  }
  // Last, so that the frame holds the step tables as this function leaves them.
  if (IO_RecordingActive()) IO_RecordFrame();
}

void IO_StartFrame() {
  StepInput& s = g_stepInput;
  LiveInput& in = g_liveInput;
  // Has to precede the copies below, or the first step would read the live tables before they take
  // over the step's values.
  if (g_firstStep) {
    CopyStepToLive();
    g_firstStep = false;
  }
  // Without a window the recorded cursor position is 0, 0.
  int cx = 0, cy = 0;
  if (PlatformWindow_Exists()) PlatformWindow_GetGlobalMouse(&cx, &cy);
  s.cursorX = cx;
  s.cursorY = cy;
  s.mouseX = in.mouseX;
  s.mouseY = in.mouseY;
  s.deviceMouseX[0] = in.mouseX;
  s.deviceMouseY[0] = in.mouseY;
  g_touchPointsLive[0].x = in.mouseX;
  g_touchPointsLive[0].y = in.mouseY;

  s.lastChar = in.lastChar;
  std::memcpy(s.keyboardString, in.keyboardString, sizeof s.keyboardString);
  s.currentKey = in.currentKey;
  std::memcpy(s.keyDown, in.keyDown, sizeof s.keyDown);
  s.lastKey = in.lastKey;
  g_touchPointsLive[0].extra[1] = 0;
  for (int key = 0; key < kKeyCodeCount; ++key) {
    // Set to 1 and not copied: a flag already standing in the step table survives, and any
    // non-zero live flag becomes 1, the value CheckButton scans for.
    if (in.keyPressed[key]) s.keyPressed[key] = 1;
    if (in.keyReleased[key]) s.keyReleased[key] = 1;
  }

  s.button[0] = in.button;
  s.lastButton[0] = in.lastButton;
  // The first three entries are device 0; the other devices keep theirs.
  std::memcpy(s.buttonDown, in.buttonDown, kMouseButtonCount);
  s.wheelUp[0] = in.wheelUp;
  s.wheelDown[0] = in.wheelDown;
  for (int b = 0; b < kMouseButtonCount; ++b) {
    if (in.buttonPressed[b]) s.buttonPressed[b] = 1;
    if (in.buttonReleased[b]) s.buttonReleased[b] = 1;
  }

  // Emptied only after the hand-over, so each press, release or wheel turn reaches one step. The
  // down flags stay, since a held key must still be down next step.
  std::memset(in.keyPressed, 0, sizeof in.keyPressed);
  std::memset(in.keyReleased, 0, sizeof in.keyReleased);
  in.wheelUp = in.wheelDown = 0;
  std::memset(in.buttonPressed, 0, sizeof in.buttonPressed);
  std::memset(in.buttonReleased, 0, sizeof in.buttonReleased);
}

void IO_Clear() {
  StepInput& s = g_stepInput;
  LiveInput& in = g_liveInput;
  s.keyboardString[0] = 0;
  // Copies the whole table although only its first unit was set to 0. Old units may remain behind
  // the terminator, where readers of the text stop before them.
  std::memcpy(in.keyboardString, s.keyboardString, sizeof in.keyboardString);
  g_keyboardStringLength = 0;
  // Empties the key tables, last key and last character in both copies.
  IO_KeyClearAll();
  s.lastButton[0] = s.button[0] = 0;
  in.lastButton = in.button = 0;
  s.wheelUp[0] = s.wheelDown[0] = 0;
  std::memset(s.buttonDown, 0, kMouseButtonCount);
  std::memset(s.buttonPressed, 0, kMouseButtonCount);
  std::memset(s.buttonReleased, 0, kMouseButtonCount);
  in.wheelUp = in.wheelDown = 0;
  std::memset(in.buttonDown, 0, sizeof in.buttonDown);
  std::memset(in.buttonPressed, 0, sizeof in.buttonPressed);
  std::memset(in.buttonReleased, 0, sizeof in.buttonReleased);
}

// The key is unsigned, so a negative number passed in becomes a huge one and fails the bound.
bool IO_KeyDown(uint32_t key) { return key < static_cast<uint32_t>(kKeyCodeCount) && g_stepInput.keyDown[key]; }
bool IO_KeyPressed(uint32_t key) {
  return key < static_cast<uint32_t>(kKeyCodeCount) && g_stepInput.keyPressed[key];
}
bool IO_KeyReleased(uint32_t key) {
  return key < static_cast<uint32_t>(kKeyCodeCount) && g_stepInput.keyReleased[key];
}

void IO_KeyClear(uint32_t key) {
  if (key >= static_cast<uint32_t>(kKeyCodeCount)) return;
  StepInput& s = g_stepInput;
  LiveInput& in = g_liveInput;
  s.keyDown[key] = s.keyPressed[key] = s.keyReleased[key] = 0;
  // The live copy must go too, or the next IO_StartFrame would bring a held key back.
  in.keyDown[key] = in.keyPressed[key] = in.keyReleased[key] = 0;
}

void IO_KeyClearAll() {
  StepInput& s = g_stepInput;
  LiveInput& in = g_liveInput;
  s.lastKey = s.currentKey = 0;
  s.lastChar = 0;
  in.lastKey = in.currentKey = 0;
  in.lastChar = 0;
  std::memset(s.keyDown, 0, sizeof s.keyDown);
  std::memset(s.keyPressed, 0, sizeof s.keyPressed);
  std::memset(s.keyReleased, 0, sizeof s.keyReleased);
  std::memset(in.keyDown, 0, sizeof in.keyDown);
  std::memset(in.keyPressed, 0, sizeof in.keyPressed);
  std::memset(in.keyReleased, 0, sizeof in.keyReleased);
}

int32_t IO_GetLastKey() { return g_stepInput.lastKey; }
int32_t IO_GetCurrentKey() { return g_stepInput.currentKey; }

void IO_SetLastKey(int32_t key) {
  g_stepInput.lastKey = key;
  g_liveInput.lastKey = key;
  // Only the live copy is zeroed: IO_GetCurrentKey keeps its answer for this step and follows the
  // live value from the next live step on.
  g_liveInput.currentKey = 0;
}

void IO_SetCurrentKey(int32_t key) {
  // Reaches the step copy alone, so the next IO_StartFrame replaces it. The cast turns negative
  // keys into large numbers, which are refused.
  if (static_cast<uint32_t>(key) < static_cast<uint32_t>(kKeyCodeCount)) g_stepInput.currentKey = key;
}

uint16_t IO_GetLastChar() { return g_stepInput.lastChar; }

void IO_SetLastChar(uint16_t character) {
  g_stepInput.lastChar = character;
  g_liveInput.lastChar = character;
}

const char* IO_GetKeyboardString() {
  const uint16_t* units = g_stepInput.keyboardString;
  char* out = g_keyboardStringText;
  for (int i = 0; i < kKeyboardStringMax && units[i] != 0; ++i) {
    uint32_t c = units[i];
    // Typed text outside the basic plane arrives as a surrogate pair: it is
    // one character of the text; a lone half is no character at all.
    if (IsHighSurrogate(c) && i + 1 < kKeyboardStringMax && IsLowSurrogate(units[i + 1])) {
      // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The extra step of i skips the
      // second half.
      c = 0x10000 + ((c - 0xD800) << 10) + (units[i + 1] - 0xDC00);
      ++i;
    } else if (IsHighSurrogate(c) || IsLowSurrogate(c)) {
      c = kReplacementCharacter;
    }
    // Moves out past the bytes written. A pair takes four bytes for its two units, which stays
    // within the three per unit that the buffer allows.
    UTF8_EncodeChar(&out, c);
  }
  *out = '\0';
  return g_keyboardStringText;
}

void IO_SetKeyboardString(const char* text) {
  uint16_t* units = g_stepInput.keyboardString;
  int32_t n = 0;
  if (text) {
    const char* cursor = text;
    while (*cursor && n < kKeyboardStringMax) {
      const uint32_t c = UTF8_DecodeChar(&cursor);
      if (c >= 0x10000) {
        // A pair is never split: with 1023 units filled, the text ends there and the last place
        // stays unused.
        if (n + 2 > kKeyboardStringMax) break;
        // The reverse of the joining in IO_GetKeyboardString: 0x1F600 less 0x10000 is 0xF600,
        // whose upper bits 0x3D give D83D and lower ten bits 0x200 give DE00.
        units[n++] = static_cast<uint16_t>(0xD800 + ((c - 0x10000) >> 10));
        units[n++] = static_cast<uint16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
      } else {
        units[n++] = static_cast<uint16_t>(c);
      }
    }
  }
  // n is at most 1024, the last index of the table. A null text arrives here with n still 0 and
  // empties the string.
  units[n] = 0;
  // Counts 16-bit units, not characters or bytes, and has to match the text in both copies.
  g_keyboardStringLength = n;
  std::memcpy(g_liveInput.keyboardString, units, sizeof g_liveInput.keyboardString);
}

int32_t IO_GetLastMouseButton(uint32_t device) {
  return device < static_cast<uint32_t>(kMouseDeviceCount) ? g_stepInput.lastButton[device] : 0;
}

int32_t IO_GetMouseButton(uint32_t device) {
  return device < static_cast<uint32_t>(kMouseDeviceCount) ? g_stepInput.button[device] : 0;
}

void IO_SetLastMouseButton(int32_t button, uint32_t device) {
  if (button < 1 || button > kMouseButtonCount || device >= static_cast<uint32_t>(kMouseDeviceCount)) return;
  // Not written to the live side, so for device 0 the next IO_StartFrame puts the live value back.
  g_stepInput.lastButton[device] = button;
}

void IO_SetMouseButton(int32_t button, uint32_t device) {
  if (button < 1 || button > kMouseButtonCount || device >= static_cast<uint32_t>(kMouseDeviceCount)) return;
  g_stepInput.button[device] = button;
}

bool IO_MouseDown(int button, int device) { return Entry(g_stepInput.buttonDown, button, device); }
bool IO_MousePressed(int button, int device) { return Entry(g_stepInput.buttonPressed, button, device); }
bool IO_MouseReleased(int button, int device) { return Entry(g_stepInput.buttonReleased, button, device); }
bool IO_MouseWheelUp(int device) { return ValidDevice(device) && g_stepInput.wheelUp[device] != 0; }
bool IO_MouseWheelDown(int device) { return ValidDevice(device) && g_stepInput.wheelDown[device] != 0; }

void IO_MouseClear(int button, int device) {
  if (!ValidButton(button, device)) return;
  StepInput& s = g_stepInput;
  const int i = ButtonIndex(button, device);
  s.buttonDown[i] = s.buttonPressed[i] = s.buttonReleased[i] = 0;
  // The live tables are indexed by button alone. Without clearing them, a held button would be
  // down again at the next live step.
  if (device == 0) {
    LiveInput& in = g_liveInput;
    in.buttonDown[button - 1] = in.buttonPressed[button - 1] = in.buttonReleased[button - 1] = 0;
  }
}

int32_t IO_GetDeviceMouseX(int device) { return ValidDevice(device) ? g_stepInput.deviceMouseX[device] : 0; }
int32_t IO_GetDeviceMouseY(int device) { return ValidDevice(device) ? g_stepInput.deviceMouseY[device] : 0; }

// Undoes the exclusive or: with 65 mapped to 37 the entry is 37 ^ 65 = 100, and 100 ^ 65 gives 37
// again. An unmapped 65 yields 0 ^ 65 = 65, and keys from 256 up come back unchanged.
uint32_t IO_MapKey(uint32_t key) { return key < static_cast<uint32_t>(kKeyCodeCount) ? g_keyCodes[key] ^ key : key; }

void IO_SetKeyMap(uint32_t key, uint32_t code) {
  if (key >= static_cast<uint32_t>(kKeyCodeCount)) return;
  g_keyCodes[key] = code ^ key;
  // Without this mark IO_ResetKeyMap would return early and leave the mapping in place.
  g_keyMapped = true;
}

void IO_ResetKeyMap() {
  if (!g_keyMapped) return;
  std::memset(g_keyCodes, 0, sizeof g_keyCodes);
  g_keyMapped = false;
}

bool IO_MouseCheckButton(int button, int device) { return CheckButton(g_stepInput.buttonDown, button, device); }
bool IO_MouseCheckButtonPressed(int button, int device) {
  return CheckButton(g_stepInput.buttonPressed, button, device);
}
bool IO_MouseCheckButtonReleased(int button, int device) {
  return CheckButton(g_stepInput.buttonReleased, button, device);
}
