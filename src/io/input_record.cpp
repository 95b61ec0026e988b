/*
 * Turns the step tables into frames of fixed size and back, and holds the one stream the frames go
 * to or come from. IO_OpenRecording picks the direction from the start-up settings; after that
 * IO_PlaybackFrame fills g_stepInput frame by frame, or IO_RecordFrame saves it. Both directions
 * share one set of offsets, so the encoder and the decoder must change together. Close drops the
 * stream and the playback counters in one go, which is why a new stream is taken on only after it
 * has run.
 */
#include "io/input_record.h"

#include <cstring>

#include "core/console.h"
#include "core/startup_settings.h"

namespace {

FILE* g_file = nullptr;
// Set once the playback file has no whole frame left.
bool g_playbackEnded = false;
// Frames played back so far.
uint32_t g_playbackFrames = 0;

// Field offsets of a frame. The key tables are stored down, released,
// pressed; the button tables the same way.
constexpr size_t kLastChar = 0;
constexpr size_t kString = 2;
constexpr size_t kLastKey = 2052;
constexpr size_t kCurrentKey = 2056;
constexpr size_t kKeyDown = 2060;
constexpr size_t kKeyReleased = 2316;
constexpr size_t kKeyPressed = 2572;
constexpr size_t kLastButton = 2828;
constexpr size_t kButton = 2868;
constexpr size_t kButtonDown = 2908;
constexpr size_t kButtonReleased = 2938;
constexpr size_t kButtonPressed = 2968;
constexpr size_t kWheelUp = 2998;
constexpr size_t kWheelDown = 3008;
// Not a multiple of four: the fields are packed without padding, so they are moved byte by byte or
// with memcpy and not through wider pointers.
constexpr size_t kCursor = 3018;
constexpr size_t kMouse = 3026;
// Ties the last offset to the frame size (3026 + 8 = 3034). A wrong offset in the middle of the
// table would still pass.
static_assert(kMouse + 8 == kInputFrameSize);

void PutU16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

void PutI32(uint8_t* p, int32_t v) {
  // Shifting the unsigned form keeps the bits of negative values: -2 is stored as FE FF FF FF.
  const uint32_t u = static_cast<uint32_t>(v);
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(u >> (8 * i));
}

// Low byte first whatever the machine's own order: 34 12 reads as 0x1234.
uint16_t GetU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

int32_t GetI32(const uint8_t* p) {
  uint32_t u = 0;
  // The byte is widened to unsigned before the shift: as a plain int, 0x80 or more moved up by 24
  // would run into the sign bit.
  for (int i = 0; i < 4; ++i) u |= static_cast<uint32_t>(p[i]) << (8 * i);
  return static_cast<int32_t>(u);
}

void Close() {
  if (g_file) std::fclose(g_file);
  g_file = nullptr;
  g_playbackEnded = false;
  g_playbackFrames = 0;
}

}  // namespace

void IO_EncodeFrame(const StepInput& in, uint8_t out[kInputFrameSize]) {
  PutU16(out + kLastChar, in.lastChar);
  // All units are written, even those after the terminator, so that later fields keep their
  // offsets.
  for (int i = 0; i < kKeyboardStringUnits; ++i) PutU16(out + kString + 2 * i, in.keyboardString[i]);
  PutI32(out + kLastKey, in.lastKey);
  PutI32(out + kCurrentKey, in.currentKey);
  std::memcpy(out + kKeyDown, in.keyDown, kKeyCodeCount);
  std::memcpy(out + kKeyReleased, in.keyReleased, kKeyCodeCount);
  std::memcpy(out + kKeyPressed, in.keyPressed, kKeyCodeCount);
  for (int d = 0; d < kMouseDeviceCount; ++d) {
    PutI32(out + kLastButton + 4 * d, in.lastButton[d]);
    PutI32(out + kButton + 4 * d, in.button[d]);
  }
  std::memcpy(out + kButtonDown, in.buttonDown, sizeof in.buttonDown);
  std::memcpy(out + kButtonReleased, in.buttonReleased, sizeof in.buttonReleased);
  std::memcpy(out + kButtonPressed, in.buttonPressed, sizeof in.buttonPressed);
  std::memcpy(out + kWheelUp, in.wheelUp, kMouseDeviceCount);
  std::memcpy(out + kWheelDown, in.wheelDown, kMouseDeviceCount);
  PutI32(out + kCursor, in.cursorX);
  PutI32(out + kCursor + 4, in.cursorY);
  PutI32(out + kMouse, in.mouseX);
  PutI32(out + kMouse + 4, in.mouseY);
}

void IO_DecodeFrame(const uint8_t bytes[kInputFrameSize], StepInput* out) {
  out->lastChar = GetU16(bytes + kLastChar);
  for (int i = 0; i < kKeyboardStringUnits; ++i) out->keyboardString[i] = GetU16(bytes + kString + 2 * i);
  // The text ends within its table whatever the file says.
  out->keyboardString[kKeyboardStringUnits - 1] = 0;
  out->lastKey = GetI32(bytes + kLastKey);
  out->currentKey = GetI32(bytes + kCurrentKey);
  std::memcpy(out->keyDown, bytes + kKeyDown, kKeyCodeCount);
  std::memcpy(out->keyReleased, bytes + kKeyReleased, kKeyCodeCount);
  std::memcpy(out->keyPressed, bytes + kKeyPressed, kKeyCodeCount);
  for (int d = 0; d < kMouseDeviceCount; ++d) {
    out->lastButton[d] = GetI32(bytes + kLastButton + 4 * d);
    out->button[d] = GetI32(bytes + kButton + 4 * d);
  }
  std::memcpy(out->buttonDown, bytes + kButtonDown, sizeof out->buttonDown);
  std::memcpy(out->buttonReleased, bytes + kButtonReleased, sizeof out->buttonReleased);
  std::memcpy(out->buttonPressed, bytes + kButtonPressed, sizeof out->buttonPressed);
  std::memcpy(out->wheelUp, bytes + kWheelUp, kMouseDeviceCount);
  std::memcpy(out->wheelDown, bytes + kWheelDown, kMouseDeviceCount);
  out->cursorX = GetI32(bytes + kCursor);
  out->cursorY = GetI32(bytes + kCursor + 4);
  // The window positions that the room conversions read are not part of a
  // frame: these reach only the recorder's own copy.
  out->mouseX = GetI32(bytes + kMouse);
  out->mouseY = GetI32(bytes + kMouse + 4);
}

void IO_OpenRecording() {
  StartupSettings& s = g_startupSettings;
  // Returns before Close, so a stream already in place stays open when the settings name no file.
  if (!(s.record || s.playback) || s.recordFile.empty()) return;
  Close();
  if (s.playback) {
    // Makes IO_RecordingActive answer false, so IO_Update does not write to a file opened for
    // reading.
    s.record = false;
    g_file = std::fopen(s.recordFile.c_str(), "rb");
    if (!g_file) {
      DebugConsole->Output("Unable to open the playback file \"%s\": the game gets no input\n", s.recordFile.c_str());
    }
  } else {
    // This mode empties an existing file of the same name.
    g_file = std::fopen(s.recordFile.c_str(), "w+b");
    if (!g_file) DebugConsole->Output("Unable to open the recording file \"%s\"\n", s.recordFile.c_str());
  }
  // The buffering has to be set before the first read or write on the stream.
  if (g_file) std::setvbuf(g_file, nullptr, _IONBF, 0);
}

void IO_CloseRecording() { Close(); }

// Answers from the setting, not from g_file: a playback that has ended or never found its file
// still keeps live input out.
bool IO_PlaybackActive() { return g_startupSettings.playback; }
bool IO_RecordingActive() { return g_startupSettings.record; }

void IO_RecordFrame() {
  if (!g_file) return;
  uint8_t frame[kInputFrameSize];
  IO_EncodeFrame(g_stepInput, frame);
  std::fwrite(frame, 1, sizeof frame, g_file);
  std::fflush(g_file);
}

void IO_PlaybackFrame() {
  if (!g_file || g_playbackEnded) return;
  uint8_t frame[kInputFrameSize];
  // Reading into a local buffer leaves g_stepInput untouched on a short read. Keys held in the
  // last frame then stay down, while IO_Update has already emptied the pressed and released flags.
  if (std::fread(frame, 1, sizeof frame, g_file) != sizeof frame) {
    // A short last frame is the end of the file, never half a frame.
    g_playbackEnded = true;
    DebugConsole->Output("Playback ended after %u frames\n", g_playbackFrames);
    return;
  }
  ++g_playbackFrames;
  IO_DecodeFrame(frame, &g_stepInput);
}

// Changes the stream alone; IO_Update reads from it only while the playback setting is on.
void IO_SetPlaybackStream(FILE* stream) {
  Close();
  g_file = stream;
}
