// Feeds arbitrary bytes as a -playback file: every whole frame becomes the
// step tables of one step, a short last frame ends the playback, and the
// readers of the step tables and the live string edits then run on whatever
// the frames held.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "io/input_record.h"
#include "io/keyboard.h"
#include "core/startup_settings.h"
#include "world/global_tables.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  static const bool started = [] {
    g_startupSettings.headless = true;
    GlobalTables_Startup();
    return true;
  }();
  (void)started;
  if (size == 0 || size > 16 * kInputFrameSize) return 0;

  FILE* stream = fmemopen(const_cast<uint8_t*>(bytes), size, "rb");
  if (!stream) return 0;
  g_startupSettings.playback = true;
  g_startupSettings.record = false;
  IO_SetPlaybackStream(stream);
  const size_t steps = size / kInputFrameSize + 2;
  for (size_t step = 0; step < steps; ++step) {
    IO_Update();
    (void)IO_GetKeyboardString();
    (void)IO_GetLastKey();
    (void)IO_GetCurrentKey();
    for (int key = -1; key <= 256; key += 37) {
      (void)Keyboard_Check(key);
      (void)Keyboard_CheckPressed(key);
      (void)Keyboard_CheckReleased(key);
    }
    for (int device = 0; device < kMouseDeviceCount; ++device) {
      for (int button = -1; button <= 3; ++button) {
        (void)IO_MouseCheckButton(button, device);
        (void)IO_MouseCheckButtonPressed(button, device);
        (void)IO_MouseCheckButtonReleased(button, device);
      }
      (void)IO_GetMouseButton(static_cast<uint32_t>(device));
      (void)IO_MouseWheelUp(device);
    }
    // A frame read back writes the same bytes.
    uint8_t frame[kInputFrameSize];
    IO_EncodeFrame(g_stepInput, frame);
    StepInput again{};
    IO_DecodeFrame(frame, &again);
    if (std::memcmp(again.keyboardString, g_stepInput.keyboardString, sizeof again.keyboardString) != 0) {
      __builtin_trap();
    }
    // The game writes the text back and types on after it.
    IO_SetKeyboardString(IO_GetKeyboardString());
    IO_OnChar(static_cast<uint16_t>(step * 7919));
    IO_OnChar(8);
  }
  IO_CloseRecording();
  g_startupSettings.playback = false;
  return 0;
}
