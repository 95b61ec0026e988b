// Gamepads: a list of four pads, each with the current and previous values
// of 16 buttons and 4 axes, a button threshold, an axis dead zone, the
// vibration speeds and a description. The XInput layer fills them from the
// platform's controllers: a scan at start and on each device change, a poll
// of the connected pads once a step (IO_Update); connecting and disconnecting
// post the asynchronous system event (75).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr int32_t kGamepadButtons = 16;
constexpr int32_t kGamepadAxes = 4;
constexpr int32_t kGamepadCrossOver = 0x1000;  // a button read as an axis, or an axis as a button
constexpr int32_t kGamepadNegative = 0x2000;   // an axis read as a button: its negative direction
constexpr int32_t kGamepadIgnored = 0x4000;
constexpr int32_t kGamepadNegate = 0x8000;     // an axis read negated

class Gamepad {
 public:
  Gamepad(int32_t buttons, int32_t axes);

  void ClearValues();
  // Posts "gamepad discovered" or "gamepad lost" when the flag changes; a
  // disconnected pad's values are cleared.
  void SetConnected(bool connected);
  void SetDescription(const char* text);
  const std::string& Description() const { return description_; }
  bool Connected() const { return connected_; }
  // The counts when connected, else 0.
  int32_t GetButtonCount() const;
  int32_t GetAxisCount() const;
  // previous := current, then current := the new values.
  void Update(const float* buttons, const float* axes);
  bool ButtonDown(int32_t code) const;
  bool ButtonPressed(int32_t code) const;
  bool ButtonReleased(int32_t code) const;
  float ButtonValue(int32_t code) const;
  float AxisValue(int32_t code) const;
  // Each clamped to 0..1.
  void SetVibration(float left, float right);
  float VibrationLeft() const { return vibrationLeft_; }
  float VibrationRight() const { return vibrationRight_; }

  float threshold = 0.5f;
  float deadZone = 0.0f;

 private:
  // A 0x1000 code's value from the axes: its magnitude beyond the dead zone
  // in the direction asked for, else 0.
  float AxisButtonValue(int32_t code, const std::vector<float>& axes) const;
  // The value a button operation reads, or false when the code reads nothing.
  bool Read(int32_t code, bool previous, float* value) const;

  bool connected_ = false;
  int32_t buttonCount_;
  int32_t axisCount_;
  std::vector<float> previousButtons_;
  std::vector<float> buttons_;
  std::vector<float> axes_;
  std::vector<float> previousAxes_;
  float vibrationLeft_ = 0.0f;
  float vibrationRight_ = 0.0f;
  std::string description_;
};

// The pad of an index, or null outside the list.
Gamepad* Gamepad_Get(int32_t index);
int32_t Gamepad_Count();
// Resizes the list; new entries are empty (null until made).
void Gamepad_SetCount(int32_t count);
// Posts "gamepad discovered" for every connected pad (game restart).
void Gamepad_ReportConnected();

// Loads the platform's controller layer (unless told not to, as when the
// library is missing), makes the four pads and scans.
void XInput_Init(bool load = true);
// Frees the pads (IO_End); the layer stays loaded.
void XInput_Free();
// Set by the runner before the game starts: Init then makes the pads but
// leaves the controller layer (SDL and its controller scan, a third of an
// empty game's start-up) unloaded until the first gamepad function or
// XInput_Use. Without it Init loads the layer at once.
void XInput_LoadOnFirstUse(bool deferred);
// Loads the layer Init asked for, if it waits: scans, and reads the pads as
// the polls that were skipped meanwhile would have.
void XInput_Use();
// After the game's objects are read: a game that can receive the pads'
// asynchronous system events has the layer loaded now, so that a pad found
// at the start is reported as before.
void XInput_GameLoaded(bool receivesPadEvents);
void XInput_ScanDevices();
void XInput_PollDevices();
bool XInput_IsAvailable();
// Prints "!!!!! xinput1_3.dll not found. Gamepad support disabled" once
// when there is no controller layer.
void XInput_WarnMissing();
int32_t XInput_MapButtonCode(int32_t code);
int32_t XInput_MapAxisCode(int32_t code);
