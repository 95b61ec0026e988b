/*
 * Runs token lists through the command line parser and ini text through the options reader, then
 * checks what they leave behind. Results are read from globals, mostly g_startupSettings, not from
 * a return value. A fixture therefore gives each test default settings and puts the game options
 * back afterwards. The ini tests build on it because the sleep margin can come from either source
 * and the command line must win.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <cstring>

#include "world/game_options.h"
#include "io/ini_file.h"

namespace {

class CommandLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_startupSettings = StartupSettings{};
    savedOptions_ = g_gameOptions;
  }
  // -noerrors reaches the game options, which outlive a pass.
  void TearDown() override {
    g_startupSettings = StartupSettings{};
    Options_ResetCommandLine();
    // Last, so that the saved copy stands over anything the reset above writes to the options.
    g_gameOptions = savedOptions_;
  }
  // Does not reset the settings first: a second call in one test starts from what the first one
  // left, apart from what the parser itself clears.
  static void Parse(std::vector<std::string> args) {
    CommandLine line{std::move(args)};
    Runner_ParseCommandLine(&line);
  }
  GameOptions savedOptions_;
};

TEST_F(CommandLineTest, ParameterListHoldsEveryTokenProgramFirst) {
  Parse({"/opt/game/runner", "-game", "my game.win"});
  EXPECT_EQ(Parameter_Count(), 3);
  std::string p;
  ASSERT_TRUE(Parameter_Get(0, p));
  EXPECT_EQ(p, "/opt/game/runner");
  ASSERT_TRUE(Parameter_Get(2, p));
  EXPECT_EQ(p, "my game.win");
  EXPECT_FALSE(Parameter_Get(3, p));
  EXPECT_FALSE(Parameter_Get(-1, p));
  EXPECT_EQ(g_startupSettings.gameFileName, "my game.win");
}

TEST_F(CommandLineTest, ParameterListAndTokensAreBounded) {
  std::vector<std::string> args{"runner"};
  for (int i = 0; i < 150; ++i) args.push_back("x" + std::to_string(i));
  // After the program and 150 fillers this is index 151, and the long token below brings the total
  // to 153.
  args.push_back("-trace");
  args.push_back(std::string(5000, 'a'));
  Parse(args);
  EXPECT_EQ(Parameter_Count(), static_cast<int>(kParameterListMax));
  EXPECT_TRUE(g_startupSettings.trace);  // options past the list still act
  CommandLine line{{std::string(5000, 'b')}};
  std::string token;
  CommandLine_Tokenize(0, line, token);
  EXPECT_EQ(token.size(), kCommandLineTokenMax);
}

TEST_F(CommandLineTest, OptionsAreCaseSensitive) {
  Parse({"runner", "-Game", "a.win", "-HEADLESS"});
  EXPECT_TRUE(g_startupSettings.gameFileName.empty());
  EXPECT_FALSE(g_startupSettings.headless);
}

TEST_F(CommandLineTest, DebugActsOnlyBeforeAGameIsKnown) {
  Parse({"runner", "-debug"});
  EXPECT_TRUE(g_startupSettings.debug);
  EXPECT_EQ(g_startupSettings.debugOverlayFlags, 2u);
  // debug is still true from the pass above, so this pass has to clear it as well as pass over a
  // -debug that follows the game.
  Parse({"runner", "-game", "a.win", "-debug"});
  EXPECT_FALSE(g_startupSettings.debug);
}

TEST_F(CommandLineTest, ValueOptionAtTheEndTakesAnEmptyValue) {
  Parse({"runner", "-output"});
  EXPECT_TRUE(g_startupSettings.outputFileSet);
  EXPECT_EQ(g_startupSettings.outputFile, "");
}

TEST_F(CommandLineTest, LaunchArguments) {
  struct Case {
    const char* token;
    const char* expected;
  } cases[] = {
      {"twplayer://some/args/", "some/args"},
      {"twplayer:xyz", "xyz"},
      {"twplayer:", ""},
  };
  // Settings are kept from case to case, so the last one also shows that an empty argument
  // replaces the "xyz" before it.
  for (const Case& c : cases) {
    Parse({"runner", c.token});
    EXPECT_EQ(g_startupSettings.launchArgs, c.expected) << c.token;
  }
}

TEST_F(CommandLineTest, EveryOptionSetsItsSetting) {
  Parse({"runner", "-trace", "-ext", "-oldexec", "-noaudio", "-inawindow", "-exit", "back.win", "-dir", "d",
         "-record", "rec.dat", "-steam", "-software", "-intel", "-audiodebug", "-networkdebug", "-vanillaGFX",
         "-debugoutput", "dbg.txt", "-headless", "-profiledump", "prof.txt", "120", "-sleepmargin", "3",
         "-novb", "-compresstextures", "-manualvsync"});
  const StartupSettings& s = g_startupSettings;
  EXPECT_TRUE(s.trace);
  EXPECT_TRUE(s.extension);
  EXPECT_FALSE(s.newExecution);
  EXPECT_TRUE(s.noAudio);
  EXPECT_TRUE(s.inAWindow);
  EXPECT_EQ(s.returnGameFile, "back.win");
  EXPECT_TRUE(s.record);
  EXPECT_EQ(s.recordFile, "rec.dat");
  EXPECT_TRUE(s.steam);
  EXPECT_TRUE(s.softwareVertex);
  EXPECT_TRUE(s.manualClears[0] && s.manualClears[1]);
  // An exact match: 16 comes from -audiodebug, and no other option here may add a bit, such as the
  // 2 of -debug.
  EXPECT_EQ(s.debugOverlayFlags, 16u);
  EXPECT_TRUE(s.networkDebug);
  EXPECT_TRUE(s.plainGraphics);
  EXPECT_EQ(s.debugOutputFile, "dbg.txt");
  // -headless alone turns on all four.
  EXPECT_TRUE(s.headless && s.headlessNoDialogs && s.headlessNoSplash && s.headlessExitAfterCreate);
  EXPECT_EQ(s.profileDumpFile, "prof.txt");
  EXPECT_EQ(s.profileFrames, 120);
  EXPECT_EQ(s.sleepMargin, 3);
  EXPECT_TRUE(s.noVertexBuffer);
  EXPECT_TRUE(s.compressTextures);
  EXPECT_TRUE(s.alternateSync);
}

TEST_F(CommandLineTest, ParseResetsOnlyThePerPassFlags) {
  Parse({"runner", "-noaudio", "-trace"});
  // A pass without options drops noAudio but leaves trace on, so code that parses twice cannot
  // count on fresh settings.
  Parse({"runner"});
  EXPECT_FALSE(g_startupSettings.noAudio);
  EXPECT_TRUE(g_startupSettings.trace);
}

TEST_F(CommandLineTest, NoErrorsOutlastsTheOptionDefaults) {
  Parse({"runner", "-noerrors"});
  EXPECT_FALSE(g_gameOptions.showErrors);
}

TEST_F(CommandLineTest, RecordAndPlaybackShareOneFileName) {
  Parse({"runner", "-record", "a.rec", "-playback", "b.rec"});
  EXPECT_TRUE(g_startupSettings.record);
  EXPECT_TRUE(g_startupSettings.playback);
  EXPECT_EQ(g_startupSettings.recordFile, "b.rec");  // the later one names it
}

// Reading stops at the first character that is no digit, so "-7x" gives -7. Leading blanks are not
// skipped, so " 5" gives 0, and a number too large for an int stops at 2147483647.
TEST(LeadingInt, ReadsSignAndDigits) {
  struct Case {
    const char* text;
    int value;
  } cases[] = {{"42", 42}, {"-7x", -7}, {"+3", 3}, {"abc", 0}, {"", 0}, {" 5", 0}, {"99999999999", 2147483647}};
  for (const Case& c : cases) EXPECT_EQ(Text_LeadingInt(c.text), c.value) << c.text;
}

class OptionsIniTest : public CommandLineTest {
 protected:
  static void Read(const char* text) {
    IniFile ini;
    ini.Parse(text, std::strlen(text));
    Options_ReadIni(ini);
  }
};

TEST_F(OptionsIniTest, SleepMarginFromTheCommandLineWins) {
  // Zero is a real choice here, so a test for a nonzero margin could not tell that the command
  // line set it; sleepMarginFromCommandLine can.
  Parse({"runner", "-sleepmargin", "0"});
  Read("[Windows]\nSleepMargin=7\n");
  EXPECT_EQ(g_startupSettings.sleepMargin, 0);
  Parse({"runner"});
  // Cleared so that the ini value counts from here on.
  g_startupSettings.sleepMarginFromCommandLine = false;
  Read("[Windows]\nSleepMargin=-4\n");
  EXPECT_EQ(g_startupSettings.sleepMargin, 0);
  Read("[Windows]\nSleepMargin=5\n");
  EXPECT_EQ(g_startupSettings.sleepMargin, 5);
}

TEST_F(OptionsIniTest, VertexBufferMethods) {
  struct Case {
    const char* value;
    // "9" is no known method and ends up like "0".
    bool single, none;
  } cases[] = {{"0", true, false}, {"1", false, false}, {"2", false, true}, {"9", true, false}};
  for (const Case& c : cases) {
    // Fresh for each case, or the flag set by "0" could still be on for "1", which expects
    // neither.
    g_startupSettings = StartupSettings{};
    Read((std::string("[Windows]\nVertexBufferMethod=") + c.value + "\n").c_str());
    EXPECT_EQ(g_startupSettings.singleVertexBuffer, c.single) << c.value;
    EXPECT_EQ(g_startupSettings.noVertexBuffer, c.none) << c.value;
  }
}

TEST_F(OptionsIniTest, DefaultSectionKeys) {
  Read("[DEFAULT]\nOrientPortrait=0\nOrientLandscape=1\nDebug=1\nTrace=1\n[Windows]\nAlternateSyncMethod=1\n");
  const StartupSettings& s = g_startupSettings;
  EXPECT_FALSE(s.orientPortrait);
  EXPECT_TRUE(s.orientLandscape);
  EXPECT_TRUE(s.orientLandscapeFlipped);  // a missing key means allowed
  EXPECT_TRUE(s.debug);
  EXPECT_EQ(s.debugOverlayFlags, 2u);
  EXPECT_TRUE(s.trace);
  EXPECT_TRUE(s.alternateSync);
}

}  // namespace
