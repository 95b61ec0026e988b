// Start-up and shutdown entries of input and connectivity.
#pragma once

#include <cstdint>
#include <string>

class IniFile;

void IO_Init();
void IO_End();
void IO_ReadVirtualButtons(IniFile& ini);
void Options_ReadPlatformSettings(IniFile& ini);
void InitFileFunctions();
void InitNetworkingFunctions();
void InitGamepadFunctions();
void Network_DestroyAll();
void File_CloseAllBinary();
void ScoreForm_Create();
void ErrorForm_Create();
void GameData_OnFound(const uint8_t* data, uint32_t size);

// What the "Code Error" dialog shows: the laid-out text and whether Ignore is
// offered.
struct ErrorFormRecord {
  std::string text;
  bool mayIgnore = false;
};
extern ErrorFormRecord g_errorForm;
// Shows the "Code Error" dialog for the error form: 1 Abort, 0 Ignore.
int ErrorDialog_Show();
// Empties the keyboard string, the key tables, the mouse buttons and the wheel.
void IO_Clear();
void IO_DrawVirtualKeys();
void Gamepad_ReportConnected();
bool Extension_RunInitFunctions();
bool Extension_RunFinalFunctions();
void IO_DeleteAllVirtualKeys();

// The frame's copy of the input state that the step's events read: key codes
// 0..255 held, pressed and released, and per mouse device (0..9) buttons
// 1..3 and the wheel. IO_Update makes it once a step; until the input layer
// fills it from the live state the tables stay empty.
constexpr int kKeyCodeCount = 256;
constexpr int kMouseDeviceCount = 10;
struct FrameKeyTables {
  uint8_t held[kKeyCodeCount];
  uint8_t pressed[kKeyCodeCount];
  uint8_t released[kKeyCodeCount];
};
struct FrameMouseTables {
  uint8_t down[kMouseDeviceCount][4];
  uint8_t pressed[kMouseDeviceCount][4];
  uint8_t released[kMouseDeviceCount][4];
  uint8_t wheelUp[kMouseDeviceCount];
  uint8_t wheelDown[kMouseDeviceCount];
};
extern FrameKeyTables KeyTables;
extern FrameMouseTables MouseTables;
// Once a step: the pressed, released and wheel tables start empty.
void IO_Update();
// Buttons 1..3 of devices 0..9; anything else is false.
bool IO_MouseDown(int button, int device);
bool IO_MousePressed(int button, int device);
bool IO_MouseReleased(int button, int device);
bool IO_MouseWheelUp(int device);
bool IO_MouseWheelDown(int device);

// Joysticks 0 and 1 as the joystick events see them: axes 0..65535 and the
// bits of buttons 1..8. Until the input layer polls real devices, a joystick
// is what this table says.
struct JoystickPosition {
  uint32_t x;
  uint32_t y;
  uint32_t buttons;
};
struct JoystickSlot {
  bool present;
  JoystickPosition position;
};
extern JoystickSlot g_joystickSlots[2];
// Whether the joystick is there.
bool Joystick_GetPos(int joystick);
// Its position and buttons; false when it cannot be read.
bool Joystick_GetPosEx(int joystick, JoystickPosition* out);

// Once a step: every used socket slot is served, raising the network events.
void Network_Process();
// Once a frame: requests whose threads finished are marked done; queued ones
// start.
void HTTP_PollThreads();
