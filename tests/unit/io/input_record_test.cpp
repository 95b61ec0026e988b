// Recording the step tables to a file once a step, and playing them back in
// place of the live input.
#include "io/input_record.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "io/input_events.h"
#include "support/run_process.h"
#include "core/startup_settings.h"

namespace {

using Frame = std::vector<uint8_t>;

class InputRecord : public ::testing::Test {
 protected:
  void SetUp() override {
    Reset();
    IO_StartFrame();  // spends the program's first merge
    // Clears whatever that first merge left in the live and step tables.
    Reset();
  }
  void TearDown() override {
    IO_CloseRecording();
    Reset();
  }
  static void Reset() {
    // An open recording is closed first, so no file from an earlier test stays in use when the
    // settings and tables are cleared.
    IO_CloseRecording();
    g_startupSettings.record = g_startupSettings.playback = false;
    g_startupSettings.recordFile.clear();
    IO_ClearLive();
    std::memset(&g_stepInput, 0, sizeof g_stepInput);
  }
  static Frame Empty() { return Frame(kInputFrameSize, 0); }
  // A playback file of the frames, then the tail bytes.
  std::string WriteFrames(const std::vector<Frame>& frames, const Frame& tail = {}) {
    std::string bytes;
    for (const Frame& f : frames) bytes.append(f.begin(), f.end());
    bytes.append(tail.begin(), tail.end());
    const std::string path = folder_ / "play.bin";
    EXPECT_TRUE(WriteFileBytes(path, bytes));
    return path;
  }
  TempFolder folder_;
};

TEST_F(InputRecord, AFrameHoldsTheStepTablesAtTheirOffsets) {
  StepInput in{};
  in.lastChar = 0x1234;
  in.keyboardString[0] = 'h';
  in.keyboardString[1] = 0x20AC;
  in.lastKey = -7;
  in.currentKey = 66;
  in.keyDown[65] = 1;
  in.keyReleased[66] = 1;
  in.keyPressed[67] = 1;
  in.lastButton[9] = 3;
  in.button[0] = 2;
  in.buttonDown[29] = 1;
  in.buttonReleased[0] = 1;
  in.buttonPressed[1] = 1;
  in.wheelUp[9] = 1;
  in.wheelDown[0] = 1;
  in.cursorX = -1;
  in.cursorY = 0x01020304;
  in.mouseX = 640;
  in.mouseY = 480;
  in.deviceMouseX[0] = 99;  // not part of a frame
  uint8_t bytes[kInputFrameSize];
  IO_EncodeFrame(in, bytes);
  // Values are stored low byte first: 0x1234 gives 0x34, 0x12, and -7 gives 0xF9 up to 0xFF. An
  // offset is the table's start plus the index times the element size: lastButton[9] has four
  // bytes per entry, so it lies at 2828 + 36, while keyDown[65] has one byte and lies at 2060 +
  // 65. The mouse's 640 is 0x0280, hence 0x80 and 0x02.
  const struct {
    size_t offset;
    uint8_t value;
  } expected[] = {{0, 0x34},         {1, 0x12},        {2, 'h'},         {4, 0xAC},       {5, 0x20},
                  {2052, 0xF9},      {2055, 0xFF},     {2056, 66},       {2060 + 65, 1},  {2316 + 66, 1},
                  {2572 + 67, 1},    {2828 + 36, 3},   {2868, 2},        {2908 + 29, 1},  {2938, 1},
                  {2968 + 1, 1},     {2998 + 9, 1},    {3008, 1},        {3018, 0xFF},    {3022, 0x04},
                  {3025, 0x01},      {3026, 0x80},     {3027, 0x02},     {3030, 0xE0},    {3031, 0x01}};
  for (const auto& e : expected) EXPECT_EQ(bytes[e.offset], e.value) << "offset " << e.offset;
  StepInput out{};
  IO_DecodeFrame(bytes, &out);
  // Decoding leaves this field at 0 because a frame does not carry it, so it must be cleared here
  // before the whole structs are compared.
  in.deviceMouseX[0] = 0;
  EXPECT_EQ(std::memcmp(&in, &out, sizeof in), 0);
}

TEST_F(InputRecord, ADecodedStringEndsWithinItsTable) {
  Frame f = Empty();
  // Fills the low byte of all 1025 units and leaves no terminator. Decoding must force the last
  // unit to 0, which leaves 1024 characters.
  for (size_t i = 0; i < 1025; ++i) f[2 + 2 * i] = 'x';
  StepInput out{};
  IO_DecodeFrame(f.data(), &out);
  EXPECT_EQ(out.keyboardString[1024], 0);
  EXPECT_EQ(std::string(IO_GetKeyboardString()).size(), 0u);  // the step tables are untouched
  g_stepInput = out;
  EXPECT_EQ(std::string(IO_GetKeyboardString()), std::string(1024, 'x'));
}

TEST_F(InputRecord, PlaybackFeedsOneFramePerStepAndIgnoresTheLiveInput) {
  Frame first = Empty(), second = Empty();
  // Offsets as in the frame layout above: the table's start plus the key code.
  second[2572 + 65] = 1;  // A pressed
  second[2060 + 65] = 1;  // and down
  second[2998] = 1;       // the wheel turned up
  // A short last frame is the end of the file.
  g_startupSettings.playback = true;
  // Two whole frames and 100 bytes more, too few for a third, so the third step already finds the
  // end of the file.
  g_startupSettings.recordFile = WriteFrames({first, second}, Frame(100, 1));
  IO_OpenRecording();
  ASSERT_TRUE(IO_PlaybackActive());
  IO_OnKeyDown('B', 0, false);  // the player's keys do nothing now
  std::vector<std::vector<bool>> steps;
  for (int step = 0; step < 4; ++step) {
    IO_Update();
    steps.push_back({IO_KeyPressed('A'), IO_KeyDown('A'), IO_MouseWheelUp(0), IO_KeyDown('B')});
  }
  EXPECT_EQ(steps, (std::vector<std::vector<bool>>{{false, false, false, false},
                                                    {true, true, true, false},
                                                    // past the end: held keys stay held, the rest clears
                                                    {false, true, false, false},
                                                    {false, true, false, false}}));
}

TEST_F(InputRecord, ARecordingHoldsWhatEachStepSaw) {
  const std::string path = folder_ / "rec.bin";
  g_startupSettings.record = true;
  g_startupSettings.recordFile = path;
  IO_OpenRecording();
  std::vector<Frame> seen;
  // Step 0 records no input, K goes down before step 1 and a character arrives before step 2, so
  // the three frames differ. Each expected frame is encoded from the step tables right after the
  // update that recorded it.
  for (int step = 0; step < 3; ++step) {
    if (step == 1) IO_OnKeyDown('K', 0, false);
    if (step == 2) IO_OnChar('k');
    IO_Update();
    Frame f(kInputFrameSize);
    IO_EncodeFrame(g_stepInput, f.data());
    seen.push_back(f);
  }
  // The file is closed before it is read back, so that all its bytes have been written.
  IO_CloseRecording();
  const std::string bytes = ReadFileText(path);
  // The file is nothing but frames: no header, and nothing between them.
  ASSERT_EQ(bytes.size(), 3 * kInputFrameSize);
  for (size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(bytes.substr(i * kInputFrameSize, kInputFrameSize), std::string(seen[i].begin(), seen[i].end()))
        << "frame " << i;
  }
  // Frame 1 has K in its pressed table; frame 2 below has the typed k as the first unit of its
  // string.
  EXPECT_EQ(static_cast<uint8_t>(bytes[kInputFrameSize + 2572 + 'K']), 1);
  EXPECT_EQ(bytes[2 * kInputFrameSize + 2], 'k');
}

TEST_F(InputRecord, PlaybackWinsOverRecordingAndAMissingFileGivesNoInput) {
  g_startupSettings.record = true;
  g_startupSettings.playback = true;
  g_startupSettings.recordFile = folder_ / "missing.bin";
  IO_OpenRecording();
  EXPECT_FALSE(IO_RecordingActive());
  // Playback counts as active even though its file cannot be opened. The live key below is
  // therefore still ignored, and the game gets no input at all.
  EXPECT_TRUE(IO_PlaybackActive());
  IO_OnKeyDown('A', 0, false);
  IO_Update();
  EXPECT_FALSE(IO_KeyPressed('A'));
  // Nothing was recorded, so the missing file was not created either.
  EXPECT_FALSE(PathExists(folder_ / "missing.bin"));
}

}  // namespace
