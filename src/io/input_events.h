// Where the window procedure hands keyboard and mouse events to the input
// layer: the live input state that each frame copies for the step. The key
// and button tables the script functions read come with the input layer.
#pragma once

#include <cstdint>

constexpr int kLiveKeys = 256;

struct LiveInput {
  uint8_t keyDown[kLiveKeys];
  uint8_t keyPressed[kLiveKeys];
  uint8_t keyReleased[kLiveKeys];
  int currentKey;
  int lastKey;
  char keyboardString[1024];
  int keyboardStringLength;
  int mouseX;
  int mouseY;
  uint8_t buttonDown[4];
  uint8_t buttonPressed[4];
  uint8_t buttonReleased[4];
  int pressX;
  int pressY;
  bool wheelUp;
  bool wheelDown;
};

extern LiveInput g_liveInput;

void IO_ClearLive();
void IO_OnKeyDown(int* key, uint32_t modifiers, uint32_t lparam);
void IO_OnKeyUp(int* key, uint32_t modifiers);
void IO_OnChar(uint32_t* character);
void IO_OnMouseDown(int button, int x, int y);
void IO_OnMouseUp(int button, int x, int y);
void IO_OnMouseWheelUp(uint32_t mask, int x, int y, bool* handled);
void IO_OnMouseWheelDown(uint32_t mask, int x, int y, bool* handled);
void IO_SetLiveMousePosition(int x, int y);
