#include "io/input_events.h"

#include <cstring>

LiveInput g_liveInput;

namespace {

void AppendUtf8(uint32_t c) {
  LiveInput& in = g_liveInput;
  char bytes[4];
  int n;
  if (c < 0x80) {
    bytes[0] = static_cast<char>(c);
    n = 1;
  } else if (c < 0x800) {
    bytes[0] = static_cast<char>(0xC0 | (c >> 6));
    bytes[1] = static_cast<char>(0x80 | (c & 0x3F));
    n = 2;
  } else {
    bytes[0] = static_cast<char>(0xE0 | (c >> 12));
    bytes[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    bytes[2] = static_cast<char>(0x80 | (c & 0x3F));
    n = 3;
  }
  // The string starts again once it is full.
  if (in.keyboardStringLength + n >= static_cast<int>(sizeof in.keyboardString)) in.keyboardStringLength = 0;
  std::memcpy(in.keyboardString + in.keyboardStringLength, bytes, n);
  in.keyboardStringLength += n;
  in.keyboardString[in.keyboardStringLength] = '\0';
}

}  // namespace

void IO_ClearLive() { std::memset(&g_liveInput, 0, sizeof g_liveInput); }

void IO_OnKeyDown(int* key, uint32_t, uint32_t lparam) {
  const int k = *key;
  if (k < 0 || k >= kLiveKeys) return;
  LiveInput& in = g_liveInput;
  in.currentKey = k;
  in.lastKey = k;
  if (!in.keyDown[k] && (lparam & 0xFF) == 0) in.keyPressed[k] = 1;
  in.keyDown[k] = 1;
}

void IO_OnKeyUp(int* key, uint32_t) {
  const int k = *key;
  if (k < 0 || k >= kLiveKeys) return;
  LiveInput& in = g_liveInput;
  in.keyDown[k] = 0;
  in.keyReleased[k] = 1;
  if (in.currentKey == k) in.currentKey = 0;
}

void IO_OnChar(uint32_t* character) {
  const uint32_t c = *character;
  LiveInput& in = g_liveInput;
  if (c == 8) {
    // Backspace takes one character (all its UTF-8 bytes) off the end.
    while (in.keyboardStringLength > 0) {
      const unsigned char b = static_cast<unsigned char>(in.keyboardString[--in.keyboardStringLength]);
      if ((b & 0xC0) != 0x80) break;
    }
    in.keyboardString[in.keyboardStringLength] = '\0';
    return;
  }
  if (c < 32 || (c >= 0xD800 && c <= 0xDFFF)) return;
  AppendUtf8(c);
}

void IO_OnMouseDown(int button, int x, int y) {
  if (button < 1 || button > 3) return;
  LiveInput& in = g_liveInput;
  in.buttonDown[button] = 1;
  in.buttonPressed[button] = 1;
  if (button == 1) {
    in.pressX = x;
    in.pressY = y;
  }
}

void IO_OnMouseUp(int button, int, int) {
  if (button < 1 || button > 3) return;
  g_liveInput.buttonDown[button] = 0;
  g_liveInput.buttonReleased[button] = 1;
}

void IO_OnMouseWheelUp(uint32_t, int, int, bool* handled) {
  g_liveInput.wheelUp = true;
  *handled = true;
}

void IO_OnMouseWheelDown(uint32_t, int, int, bool* handled) {
  g_liveInput.wheelDown = true;
  *handled = true;
}

void IO_SetLiveMousePosition(int x, int y) {
  g_liveInput.mouseX = x;
  g_liveInput.mouseY = y;
}
