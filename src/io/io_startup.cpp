// Entries whose subjects are not built yet do nothing here; each moves to its
// own file as its subject lands.
#include "io/io_startup.h"

#include <cstring>

#include "platform/dialogs.h"

ErrorFormRecord g_errorForm;

void IO_Init() {}
void IO_End() {}
void IO_ReadVirtualButtons(IniFile&) {}
void Options_ReadPlatformSettings(IniFile&) {}
void InitNetworkingFunctions() {}
void InitGamepadFunctions() {}
void Network_DestroyAll() {}
void ScoreForm_Create() {}
void ErrorForm_Create() { g_errorForm = ErrorFormRecord{}; }
int ErrorDialog_Show() { return Platform_ErrorDialog(g_errorForm.text.c_str(), g_errorForm.mayIgnore); }
void GameData_OnFound(const uint8_t*, uint32_t) {}
void IO_DrawVirtualKeys() {}
void Gamepad_ReportConnected() {}
bool Extension_RunInitFunctions() { return true; }
bool Extension_RunFinalFunctions() { return true; }
void IO_DeleteAllVirtualKeys() {}

FrameKeyTables KeyTables;
FrameMouseTables MouseTables;
JoystickSlot g_joystickSlots[2];

namespace {

bool MouseEntry(const uint8_t (&table)[kMouseDeviceCount][4], int button, int device) {
  if (button < 1 || button > 3 || device < 0 || device >= kMouseDeviceCount) return false;
  return table[device][button] != 0;
}

bool WheelEntry(const uint8_t (&table)[kMouseDeviceCount], int device) {
  return device >= 0 && device < kMouseDeviceCount && table[device] != 0;
}

}  // namespace

void IO_Clear() {
  std::memset(&KeyTables, 0, sizeof KeyTables);
  std::memset(&MouseTables, 0, sizeof MouseTables);
}
void IO_Update() {
  std::memset(KeyTables.pressed, 0, sizeof KeyTables.pressed);
  std::memset(KeyTables.released, 0, sizeof KeyTables.released);
  std::memset(MouseTables.pressed, 0, sizeof MouseTables.pressed);
  std::memset(MouseTables.released, 0, sizeof MouseTables.released);
  std::memset(MouseTables.wheelUp, 0, sizeof MouseTables.wheelUp);
  std::memset(MouseTables.wheelDown, 0, sizeof MouseTables.wheelDown);
}
bool IO_MouseDown(int button, int device) { return MouseEntry(MouseTables.down, button, device); }
bool IO_MousePressed(int button, int device) { return MouseEntry(MouseTables.pressed, button, device); }
bool IO_MouseReleased(int button, int device) { return MouseEntry(MouseTables.released, button, device); }
bool IO_MouseWheelUp(int device) { return WheelEntry(MouseTables.wheelUp, device); }
bool IO_MouseWheelDown(int device) { return WheelEntry(MouseTables.wheelDown, device); }

bool Joystick_GetPos(int joystick) { return joystick >= 0 && joystick < 2 && g_joystickSlots[joystick].present; }
bool Joystick_GetPosEx(int joystick, JoystickPosition* out) {
  if (!Joystick_GetPos(joystick) || !out) return false;
  *out = g_joystickSlots[joystick].position;
  return true;
}

void Network_Process() {}
void HTTP_PollThreads() {}
