// The media-control stand-in: the MP3 player's commands and replies, the CD
// commands of a machine without a drive, and everything else refused.
#include "platform/mci.h"

#include <gtest/gtest.h>

#include <string>

#include "audio/cd_audio.h"
#include "audio_fixture.h"
#include "core/function_table.h"
#include "io/thread.h"
#include "support/audio_files.h"
#include "support/function_call.h"
#include "support/run_process.h"

namespace {

// Sends media-control command strings and checks the reply text or the error code that comes back.
// Send folds both into one string for the playback tests, while the table of refused commands
// calls Mci_SendString directly to see the reply buffer as well. Playback tests first encode a
// tone to an MP3 in a temporary folder, open it under an alias and then address it by that alias
// until it is closed. The last two tests reach the same layer through the script function
// MCI_command and through the CD_ functions.
class Mci : public AudioLayerTest {
 protected:
  void TearDown() override {
    // Some tests leave an alias open. Closing comes first, while the audio layer is still up and
    // folder_ with the MP3 still exists.
    Mci_CloseAll();
    AudioLayerTest::TearDown();
  }
  // Sends a command; the reply, or "error <code>".
  static std::string Send(const std::string& command) {
    char reply[256];
    const uint32_t error = Mci_SendString(command.c_str(), reply, sizeof reply);
    // The reply is read only when the code is 0, so an empty result means success with nothing to
    // report.
    return error ? "error " + std::to_string(error) : std::string(reply);
  }
  // The tone lasts 2 s, so a check made 100 ms after the play still finds it playing. The checks
  // are EXPECT because ASSERT needs a function returning void; after a failed encoding the path is
  // returned all the same.
  std::string Mp3() {
    const std::string wav = folder_ / "tone.wav", mp3 = folder_ / "tone.mp3";
    EXPECT_TRUE(Audio_WriteBytes(wav, Audio_ToneWav(440.0, 2.0)));
    EXPECT_TRUE(Audio_EncodeMp3(wav, mp3)) << "lame is needed";
    return mp3;
  }
  TempFolder folder_;
};

TEST_F(Mci, AnMp3PlaysUnderItsAliasAndAnswersItsMode) {
  const std::string mp3 = Mp3();
  EXPECT_EQ(Send("open \"" + mp3 + "\" type mpegvideo alias MediaFile1"), "");
  EXPECT_EQ(Send("set MediaFile1 time format milliseconds"), "");
  EXPECT_EQ(Send("set MediaFile1 seek exactly on"), "");
  EXPECT_EQ(Send("status MediaFile1 mode"), "stopped");
  EXPECT_EQ(Send("play MediaFile1 repeat"), "");
  EXPECT_EQ(Send("setaudio MediaFile1 volume to 500"), "");
  EXPECT_EQ(Send("STATUS mediafile1 MODE"), "playing");  // words in any case
  // The alias is still open, so a second open is refused, and the mode check after the sleep shows
  // that the first one plays on.
  EXPECT_EQ(Send("open \"" + mp3 + "\" type mpegvideo alias MediaFile1"), "error " + std::to_string(kMciErrorDuplicateAlias));
  Thread_Sleep(100);
  EXPECT_EQ(Send("status MediaFile1 mode"), "playing");
  // Seeking also ends the playback, even one started with repeat: the mode is "stopped" until the
  // next play.
  EXPECT_EQ(Send("seek MediaFile1 to start"), "");
  EXPECT_EQ(Send("status MediaFile1 mode"), "stopped");
  EXPECT_EQ(Send("play MediaFile1"), "");
  EXPECT_EQ(Send("stop MediaFile1"), "");
  EXPECT_EQ(Send("status MediaFile1 mode"), "stopped");
  EXPECT_EQ(Send("close MediaFile1"), "");
  EXPECT_EQ(Send("status MediaFile1 mode"), "error " + std::to_string(kMciErrorDeviceNotOpen));
}

TEST_F(Mci, AShortMp3EndsStopped) {
  const std::string wav = folder_ / "short.wav", mp3 = folder_ / "short.mp3";
  ASSERT_TRUE(Audio_WriteBytes(wav, Audio_ToneWav(440.0, 0.2)));
  ASSERT_TRUE(Audio_EncodeMp3(wav, mp3));
  EXPECT_EQ(Send("open \"" + mp3 + "\" type mpegvideo alias music"), "");
  EXPECT_EQ(Send("play music"), "");
  std::string mode = "playing";
  // Any reply other than "playing" ends the wait, so an error reply fails the check below at once.
  // No Audio_Tick is called here; the status command alone has to notice the end of the 0.2 s
  // tone.
  for (int i = 0; i < 1000 && mode == "playing"; ++i) {
    Thread_Sleep(10);
    mode = Send("status music mode");
  }
  EXPECT_EQ(mode, "stopped");
}

TEST_F(Mci, CommandsItDoesNotKnowAreRefused) {
  struct Case {
    const char* command;
    uint32_t error;
  };
  // The wording is judged before the device. No MediaFile9 is open, yet "backwards" gives the
  // unrecognised command error and "loud" the bad number error; only the well-formed "play
  // MediaFile9" gets as far as the device error. The CD rows follow the same order.
  const Case cases[] = {
      {"", kMciErrorUnrecognisedCommand},
      {"play", kMciErrorUnrecognisedCommand},
      {"delete everything", kMciErrorUnrecognisedCommand},
      {"open \"/etc/passwd\" type waveaudio alias x", kMciErrorUnrecognisedCommand},
      {"open \"unterminated type mpegvideo alias x", kMciErrorUnrecognisedCommand},
      {"open \"/no/such/file.mp3\" type mpegvideo alias x", kMciErrorFileNotFound},
      {"play MediaFile9", kMciErrorDeviceNotOpen},
      {"play MediaFile9 backwards", kMciErrorUnrecognisedCommand},
      {"setaudio MediaFile9 volume to loud", kMciErrorBadNumber},
      {"status cdaudio media present", kMciErrorNoCdDevice},
      {"play cdaudio from 1 to 3", kMciErrorNoCdDevice},
      {"seek cdaudio to 4:2:5", kMciErrorNoCdDevice},
      {"eject cdaudio", kMciErrorUnrecognisedCommand},
      {"set cdaudio door ajar", kMciErrorUnrecognisedCommand},
  };
  for (const Case& c : cases) {
    // Starts as "x" so that a reply buffer left untouched would fail: a refused command has to
    // empty it.
    char reply[64] = "x";
    EXPECT_EQ(Mci_SendString(c.command, reply, sizeof reply), c.error) << c.command;
    EXPECT_STREQ(reply, "") << c.command;
    char text[256];
    EXPECT_TRUE(Mci_GetErrorString(c.error, text, sizeof text));
    EXPECT_GT(std::strlen(text), 10u);
  }
  char text[16] = "x";
  // Code 0 is no error, so there is no text for it; the call answers false and still empties the
  // buffer.
  EXPECT_FALSE(Mci_GetErrorString(0, text, sizeof text));
  EXPECT_STREQ(text, "");
}

TEST_F(Mci, TheScriptCommandAnswersWithTheReplyOrTheErrorText) {
  Function_FreeTable();
  Sound_RegisterFunctions();
  char expected[256];
  Mci_GetErrorString(kMciErrorUnrecognisedCommand, expected, sizeof expected);
  // A script receives the error's text, not its code. The expected text comes from
  // Mci_GetErrorString, so rewording a message does not break this test.
  EXPECT_EQ(CallText("MCI_command", {"rm -rf /"}), expected);
  Mci_GetErrorString(kMciErrorNoCdDevice, expected, sizeof expected);
  EXPECT_EQ(CallText("MCI_command", {"status cdaudio mode"}), expected);
  const std::string mp3 = Mp3();
  EXPECT_EQ(CallText("MCI_command", {("open \"" + mp3 + "\" type mpegvideo alias song").c_str()}), "");
  EXPECT_EQ(CallText("MCI_command", {"status song mode"}), "stopped");
  Function_FreeTable();
}

TEST_F(Mci, WithoutADiscTheCdFunctionsAnswerZero) {
  CD_Init();
  EXPECT_FALSE(CD_IsPresent());
  EXPECT_EQ(CD_GetTrackCount(), 0);
  EXPECT_EQ(CD_GetTrack(), 0);
  EXPECT_EQ(CD_GetPosition(), 0);
  EXPECT_EQ(CD_GetTrackPosition(), 0);
  EXPECT_EQ(CD_GetLength(), 0);
  EXPECT_EQ(CD_GetTrackLength(1), 0);
  EXPECT_FALSE(CD_IsPlaying());
  EXPECT_FALSE(CD_IsPaused());
  // Play and seek commands without a disc must return quietly and leave the state at not playing.
  CD_Play(1, 2);
  CD_SetTrackPosition(125000);
  EXPECT_FALSE(CD_IsPlaying());
}

}  // namespace
