/*
 * Checks how the options chunk of a game container becomes the global game options. A test fills
 * in the option fields, the fixture writes them into a container in memory and finds the chunk,
 * and the reader then runs on that body, sometimes after single words have been patched. The chunk
 * has a newer layout with packed flag bits and an older one with a whole word per flag, and both
 * must end in the same flag mask. Defaults have to be set before a load, since a refused chunk
 * leaves the options as they were. The audio choice and version numbers outlast the defaults, so
 * tests clear them by hand.
 */
#include "world/game_options.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "vm/vm_startup.h"
#include "core/memory_manager.h"
#include "mkgame/game_writer.h"
#include "mkgame/options_writer.h"
#include "app/command_line.h"
#include "app/game_loading.h"

namespace {

// Builds a flag mask from bit numbers: {0, 2} gives 1 | 4 = 5.
uint32_t Bits(std::initializer_list<int> bits) {
  uint32_t v = 0;
  for (int b : bits) v |= 1u << b;
  return v;
}

// Starts each test from default options and keeps the container in the global game data. Its
// members are public so that the damage functions further down, which are plain function pointers,
// can reach them.
class GameOptionsTest : public ::testing::Test {
 public:
  void SetUp() override {
    g_startupSettings = StartupSettings{};
    g_startupSettings.headless = true;
    // This has to come before Option_InitDefaults, which would otherwise apply a show-errors
    // choice left from an earlier command line.
    Options_ResetCommandLine();
    // Option_InitDefaults leaves the audio choice and the version numbers alone, so they are
    // cleared here or they would leak from one test into the next.
    g_gameOptions.newAudio = false;
    g_gameOptions.versionMajor = g_gameOptions.versionMinor = 0;
    Option_InitDefaults();
  }
  void TearDown() override {
    GameData_Free();
    Options_ResetCommandLine();
    g_gameOptions.newAudio = false;
    g_gameOptions.versionMajor = g_gameOptions.versionMinor = 0;
    Option_InitDefaults();
    g_startupSettings = StartupSettings{};
  }

  // Builds a container with a header and the options chunk, puts it where the
  // loader keeps it, and answers the chunk's body.
  uint8_t* Build(const mkgame::OptionsFields& options, uint8_t version = 15) {
    mkgame::GameWriter game;
    mkgame::HeaderFields h;
    h.version = version;
    mkgame::WriteHeader(game, h);
    mkgame::WriteOptions(game, options);
    const std::vector<uint8_t> bytes = game.Build();
    // A test may build several containers, so the previous one is released before its pointer is
    // overwritten.
    GameData_Free();
    g_gameData.bytes = static_cast<uint8_t*>(QZ_ALLOC(bytes.size()));
    std::memcpy(g_gameData.bytes, bytes.data(), bytes.size());
    g_gameData.size = static_cast<uint32_t>(bytes.size());
    g_gameData.bytecodeVersion = version;
    // The walk skips the 8-byte head of the container. Each chunk is a 4-byte tag, a 4-byte length
    // and the body, so a chunk at 8 with length 100 is followed by one at 8 + 8 + 100 = 116.
    for (uint32_t at = 8; at + 8 <= bytes.size();) {
      uint32_t length;
      std::memcpy(&length, bytes.data() + at + 4, 4);
      if (std::memcmp(bytes.data() + at, "OPTN", 4) == 0) {
        body_ = g_gameData.bytes + at + 8;
        length_ = length;
        return body_;
      }
      at += 8 + length;
    }
    ADD_FAILURE() << "no OPTN chunk";
    return nullptr;
  }

  // Answers what the reader answered, so a refused chunk gives false.
  bool Load(const mkgame::OptionsFields& options, uint8_t version = 15) {
    Build(options, version);
    return Option_Load(body_, length_);
  }

  // Overwrites four bytes of the chunk built last; the offset is in bytes from the start of the
  // body, so word 8 is at 32. It must follow Build, which sets body_.
  void PutS32(uint32_t at, int32_t v) { std::memcpy(body_ + at, &v, 4); }

  // Points into g_gameData.bytes, so it is valid until the next Build or GameData_Free.
  uint8_t* body_ = nullptr;
  uint32_t length_ = 0;
};

// Leaves out the audio choice and version numbers, which keep their values when the defaults are
// set; callers check those themselves.
void ExpectDefaults(const GameOptions& o) {
  EXPECT_FALSE(o.fullScreen);
  EXPECT_TRUE(o.showCursor);
  EXPECT_EQ(o.windowColour, 0xFFFFFFu);
  EXPECT_FALSE(o.changeDisplayMode);
  EXPECT_EQ(o.colourDepth, 0);
  EXPECT_EQ(o.resolution, 0);
  EXPECT_EQ(o.frequency, 0);
  EXPECT_TRUE(o.altEnterFullScreen);
  EXPECT_FALSE(o.freezeWhenInactive);
  EXPECT_FALSE(o.everyErrorFatal);
  EXPECT_FALSE(o.unsetVariableIsError);
  EXPECT_TRUE(o.showErrors);
  EXPECT_EQ(o.constantCount, 0);
  EXPECT_EQ(o.constantNames, nullptr);
  EXPECT_EQ(o.constantValues, nullptr);
}

// The chunk moves several options away from their defaults first, so the second
// Option_InitDefaults has something to undo, including the constant lists, which must end up null
// with a count of 0.
TEST_F(GameOptionsTest, DefaultsKeepTheAudioChoiceAndTheVersion) {
  mkgame::OptionsFields f;
  f.flags = Bits({0, 2, 7, 15, 21, 22});
  f.windowColour = 0x123456;
  f.colourDepth = 2;
  f.constants = {{"VersionMajor", "3"}, {"VersionMinor", "4"}};
  ASSERT_TRUE(Load(f));
  Option_InitDefaults();
  ExpectDefaults(g_gameOptions);
  EXPECT_TRUE(g_gameOptions.newAudio);
  EXPECT_EQ(g_gameOptions.versionMajor, 3);
  EXPECT_EQ(g_gameOptions.versionMinor, 4);
}

// The command line choice is stored apart from the options and applied whenever the defaults are
// set. That is why the defaults run again after the parse before the flag is checked.
TEST_F(GameOptionsTest, NoErrorsOnTheCommandLineOutlastsTheDefaults) {
  Options_ClearShowErrors();
  Option_InitDefaults();
  EXPECT_FALSE(g_gameOptions.showErrors);
  // The next pass's command line decides again.
  Runner_ParseCommandLine(nullptr);
  Option_InitDefaults();
  EXPECT_TRUE(g_gameOptions.showErrors);
}

TEST_F(GameOptionsTest, NewLayoutFlagBits) {
  mkgame::OptionsFields f;
  // Bits 0, 15 and 21 are left out on purpose: full screen, freezing and fatal errors must stay
  // off while their neighbours are on.
  f.flags = Bits({1, 2, 4, 9, 11, 12, 13, 14, 18, 19, 22, 23});
  ASSERT_TRUE(Load(f));
  const GameOptions& o = g_gameOptions;
  EXPECT_FALSE(o.fullScreen);
  EXPECT_TRUE(o.newAudio);
  EXPECT_TRUE(o.showCursor);
  EXPECT_FALSE(o.changeDisplayMode);
  EXPECT_TRUE(o.altEnterFullScreen);
  EXPECT_FALSE(o.freezeWhenInactive);
  EXPECT_FALSE(o.everyErrorFatal);
  EXPECT_TRUE(o.unsetVariableIsError);
  // Bit 19 is never read; bit 23 only from format version 5 on.
  EXPECT_EQ(o.flags, Bits({1, 2, 4, 9, 11, 12, 13, 14, 18, 22, 23}));
  ASSERT_TRUE(Load(f, 4));
  EXPECT_EQ(g_gameOptions.flags, Bits({1, 2, 4, 9, 11, 12, 13, 14, 18, 22}));
}

TEST_F(GameOptionsTest, HighFlagBitsAreNotRead) {
  mkgame::OptionsFields f;
  // Sets bits 26 to 31. The cursor and Alt+Enter options default to true, so finding them false
  // shows that the load replaced the defaults with the clear bits.
  f.flags = 0xFC000000u;
  ASSERT_TRUE(Load(f));
  EXPECT_EQ(g_gameOptions.flags, 0u);
  EXPECT_FALSE(g_gameOptions.showCursor);
  EXPECT_FALSE(g_gameOptions.altEnterFullScreen);
}

// Runs the same checks against both layouts; the parameter is true for the older one.
class BothLayouts : public GameOptionsTest, public ::testing::WithParamInterface<bool> {};

TEST_P(BothLayouts, EveryOptionIsRead) {
  mkgame::OptionsFields f;
  f.oldLayout = GetParam();
  // These are bits 0 to 23 without 19, which the reader skips, so the mask read back can be
  // compared with the one written.
  f.flags = Bits({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 20, 21, 22, 23});
  f.scale = -1;
  f.windowColour = 0x00AABBCC;
  f.colourDepth = 1;
  f.resolution = 4;
  f.frequency = 5;
  // A missing name or value comes back as a null pointer while the pair keeps its place in the
  // lists. The blanks and plus sign around the 7 do not stop it from being read as a number.
  f.constants = {{"alpha", "1"}, {"beta", std::nullopt}, {std::nullopt, "v"}, {"VersionMinor", " +7 "}};
  ASSERT_TRUE(Load(f));
  const GameOptions& o = g_gameOptions;
  EXPECT_EQ(o.flags, f.flags);
  EXPECT_TRUE(o.fullScreen);
  EXPECT_TRUE(o.newAudio);
  EXPECT_TRUE(o.showCursor);
  EXPECT_TRUE(o.changeDisplayMode);
  EXPECT_TRUE(o.altEnterFullScreen);
  EXPECT_TRUE(o.freezeWhenInactive);
  EXPECT_TRUE(o.everyErrorFatal);
  EXPECT_TRUE(o.unsetVariableIsError);
  EXPECT_EQ(o.scale, -1);
  EXPECT_EQ(o.windowColour, 0x00AABBCCu);
  EXPECT_EQ(o.colourDepth, 1);
  EXPECT_EQ(o.resolution, 4);
  EXPECT_EQ(o.frequency, 5);
  // Stops the test here on a wrong count, since the lines below index the lists.
  ASSERT_EQ(o.constantCount, 4);
  EXPECT_STREQ(o.constantNames[0], "alpha");
  EXPECT_STREQ(o.constantValues[0], "1");
  EXPECT_STREQ(o.constantNames[1], "beta");
  EXPECT_EQ(o.constantValues[1], nullptr);
  EXPECT_EQ(o.constantNames[2], nullptr);
  EXPECT_STREQ(o.constantValues[2], "v");
  EXPECT_EQ(o.versionMinor, 7);

  // Nothing set: every flag clear, in either layout.
  mkgame::OptionsFields none;
  none.oldLayout = GetParam();
  none.flags = 0;
  // This second load must also replace the four constants of the first, leaving a count of 0 and a
  // null list.
  ASSERT_TRUE(Load(none));
  EXPECT_EQ(g_gameOptions.flags, 0u);
  EXPECT_FALSE(g_gameOptions.showCursor);
  EXPECT_FALSE(g_gameOptions.newAudio);
  EXPECT_EQ(g_gameOptions.constantCount, 0);
  EXPECT_EQ(g_gameOptions.constantNames, nullptr);
}

TEST_P(BothLayouts, InAWindowKeepsFullScreenOff) {
  g_startupSettings.inAWindow = true;
  mkgame::OptionsFields f;
  f.oldLayout = GetParam();
  f.flags = Bits({0});
  ASSERT_TRUE(Load(f));
  EXPECT_FALSE(g_gameOptions.fullScreen);
  // The window setting overrides the field alone; the flag mask still shows what the chunk said.
  EXPECT_EQ(g_gameOptions.flags, Bits({0}));
}

INSTANTIATE_TEST_SUITE_P(Layouts, BothLayouts, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Old" : "New"; });

TEST_F(GameOptionsTest, OldLayoutFlagWordsCountWhenNonZero) {
  mkgame::OptionsFields f;
  f.oldLayout = true;
  f.flags = Bits({2, 21});
  // The writer stores 5 instead of 1 for a set flag, so a reader that compared with 1 or tested a
  // single bit of the word could go wrong.
  f.oldLayoutTrueWord = 5;
  ASSERT_TRUE(Load(f));
  EXPECT_TRUE(g_gameOptions.newAudio);
  EXPECT_TRUE(g_gameOptions.everyErrorFatal);
  EXPECT_FALSE(g_gameOptions.showCursor);
  // Words 24, 25 and 30 are not read.
  f.flags = 0;
  Build(f);
  PutS32(24 * 4, 1);
  PutS32(25 * 4, 1);
  PutS32(30 * 4, 1);
  ASSERT_TRUE(Option_Load(body_, length_));
  EXPECT_EQ(g_gameOptions.flags, 0u);
}

// Where the older layout keeps each flag, as the writer and the reader agree.
TEST_F(GameOptionsTest, OldLayoutFlagWords) {
  const struct {
    int bit;
    int word;
  } cases[] = {{0, 0},   {1, 1},   {2, 2},   {3, 3},   {4, 4},   {5, 6},   {6, 7},   {7, 9},
               {8, 13},  {9, 15},  {10, 16}, {11, 17}, {12, 18}, {13, 19}, {14, 20}, {15, 22},
               {16, 23}, {17, 27}, {18, 29}, {20, 31}, {21, 32}, {22, 33}, {23, 34}};
  // Sets one flag at a time and checks both sides: first the word the writer filled, then the mask
  // the reader makes of it. Bit 5, for example, sits in word 6 because word 5 holds the scale.
  for (const auto& c : cases) {
    mkgame::OptionsFields f;
    f.oldLayout = true;
    f.flags = Bits({c.bit});
    Build(f);
    // 35 words come before the constant count, which is word 35. Word 8 is the window colour,
    // which the writer fills with white when the test does not set it.
    for (int w = 0; w < 35; ++w) {
      int32_t v;
      std::memcpy(&v, body_ + w * 4, 4);
      EXPECT_EQ(v, w == c.word ? 1 : (w == 8 ? 0xFFFFFF : 0)) << "bit " << c.bit << " word " << w;
    }
    ASSERT_TRUE(Option_Load(body_, length_));
    EXPECT_EQ(g_gameOptions.flags, Bits({c.bit})) << "bit " << c.bit;
  }
}

TEST_F(GameOptionsTest, NumbersOfTheOldLayout) {
  mkgame::OptionsFields f;
  f.oldLayout = true;
  f.flags = 0;
  Build(f);
  const struct {
    int word;
    int32_t value;
  } words[] = {{5, 3}, {8, 0x00102030}, {10, 2}, {11, 6}, {12, 1}, {14, 77}, {21, 88}, {26, 99}, {28, 1}};
  for (const auto& w : words) PutS32(w.word * 4, w.value);
  ASSERT_TRUE(Option_Load(body_, length_));
  const GameOptions& o = g_gameOptions;
  EXPECT_EQ(o.scale, 3);
  EXPECT_EQ(o.windowColour, 0x00102030u);
  EXPECT_EQ(o.colourDepth, 2);
  EXPECT_EQ(o.resolution, 6);
  EXPECT_EQ(o.frequency, 1);
  EXPECT_EQ(o.flags, 0u);  // words that hold numbers are not flags
}

TEST_F(GameOptionsTest, AnotherLayoutVersionChangesNothing) {
  mkgame::OptionsFields f;
  // The other fields all differ from the defaults, so anything taken from the chunk before the
  // refusal would show.
  f.layoutVersion = 3;
  f.flags = Bits({2, 15});
  f.windowColour = 0;
  f.constants = {{"VersionMajor", "9"}};
  EXPECT_FALSE(Load(f));
  ExpectDefaults(g_gameOptions);
  EXPECT_FALSE(g_gameOptions.newAudio);
  EXPECT_EQ(g_gameOptions.versionMajor, 0);
}

// Digits are read up to the first other character, so 12abc gives 12, and abc gives 0. A number
// too large for an int ends at 2147483647, names must match in case, and a null value leaves the
// version at 0.
TEST_F(GameOptionsTest, VersionNumbersFromTheirDefinitions) {
  const struct {
    const char* name;
    const char* value;
    int major;
    int minor;
  } cases[] = {
      {"VersionMajor", "12abc", 12, 0},    {"VersionMajor", "abc", 0, 0},
      {"VersionMajor", " \t-3", -3, 0},    {"VersionMinor", "8", 0, 8},
      {"versionmajor", "5", 0, 0},         {"VersionMajor", "99999999999", 2147483647, 0},
      {"VersionMajor", nullptr, 0, 0},
  };
  for (const auto& c : cases) {
    // Loading does not reset the versions, so without this a case that expects 0 would see the
    // number of the case before.
    g_gameOptions.versionMajor = g_gameOptions.versionMinor = 0;
    mkgame::OptionsFields f;
    // A std::string cannot be made from a null pointer, so a null value is passed on as an empty
    // optional.
    f.constants = {{c.name, c.value ? std::optional<std::string>(c.value) : std::nullopt}};
    ASSERT_TRUE(Load(f)) << c.name;
    EXPECT_EQ(g_gameOptions.versionMajor, c.major) << c.name << " " << (c.value ? c.value : "(null)");
    EXPECT_EQ(g_gameOptions.versionMinor, c.minor) << c.name;
    ASSERT_EQ(g_gameOptions.constantCount, 1);
    EXPECT_STREQ(g_gameOptions.constantNames[0], c.name);
  }
}

// In the newer layout the constant count is at byte 60 and the pairs start at 64, so 63 bytes are
// one too few. In the older one the count is at 35 * 4 = 140 and the pairs start at 144, so 143
// are too few. A pair is two words, name then value, which puts the first value of the older
// layout at 36 * 4 + 4.
TEST_F(GameOptionsTest, DamagedChunksAreRefusedAndChangeNothing) {
  struct Case {
    const char* what;
    bool oldLayout;
    void (*damage)(GameOptionsTest& t);
  };
  const Case cases[] = {
      {"short new", false, [](GameOptionsTest& t) { t.length_ = 63; }},
      {"short old", true, [](GameOptionsTest& t) { t.length_ = 143; }},
      {"shorter than a word pair", false, [](GameOptionsTest& t) { t.length_ = 6; }},
      {"count past the end", false, [](GameOptionsTest& t) { t.PutS32(60, 2); }},
      {"negative count", false, [](GameOptionsTest& t) { t.PutS32(60, -1); }},
      {"huge count", true, [](GameOptionsTest& t) { t.PutS32(35 * 4, 0x7FFFFFFF); }},
      {"name outside the data", false, [](GameOptionsTest& t) { t.PutS32(64, 0x7FFFFFF0); }},
      {"value not a text", true, [](GameOptionsTest& t) { t.PutS32(36 * 4 + 4, 3); }},
  };
  for (const Case& c : cases) {
    // Each case starts from defaults, so the checks at the end see just what this load changed.
    Option_InitDefaults();
    mkgame::OptionsFields f;
    f.oldLayout = c.oldLayout;
    f.flags = Bits({2, 21});
    f.constants = {{"VersionMajor", "4"}};
    Build(f);
    // Damage comes after Build, because Build sets the body and length that it alters.
    c.damage(*this);
    testing::internal::CaptureStdout();
    // Headless mode is off just for the load, so that the damage report reaches the captured
    // output.
    g_startupSettings.headless = false;
    EXPECT_FALSE(Option_Load(body_, length_)) << c.what;
    g_startupSettings.headless = true;
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("The game data is damaged: the options chunk"), std::string::npos) << c.what << out;
    ExpectDefaults(g_gameOptions);
    // Bit 2 and VersionMajor were readable in several of these chunks, yet neither may take
    // effect. They are checked apart because the defaults would not put them back.
    EXPECT_FALSE(g_gameOptions.newAudio) << c.what;
    EXPECT_EQ(g_gameOptions.versionMajor, 0) << c.what;
  }
}

TEST_F(GameOptionsTest, TheLoaderReadsTheChunkAfterTheDefaults) {
  mkgame::OptionsFields f;
  f.flags = Bits({2, 15});
  f.constants = {{"k", "1"}};
  Build(f);
  g_gameOptions.showErrors = false;  // not in the chunk: only the defaults set it
  ASSERT_TRUE(GameData_ProcessChunks(g_gameData.bytes, g_gameData.size));
  EXPECT_TRUE(g_gameOptions.showErrors);
  EXPECT_TRUE(g_gameOptions.newAudio);
  EXPECT_TRUE(g_gameOptions.freezeWhenInactive);
  EXPECT_FALSE(g_gameOptions.showCursor);
  EXPECT_EQ(g_gameOptions.constantCount, 1);

  // A container without the chunk runs with the defaults.
  mkgame::GameWriter game;
  // Written out by hand because Build records a failure when the container has no options chunk.
  mkgame::WriteHeader(game, mkgame::HeaderFields{});
  const std::vector<uint8_t> bytes = game.Build();
  GameData_Free();
  g_gameData.bytes = static_cast<uint8_t*>(QZ_ALLOC(bytes.size()));
  std::memcpy(g_gameData.bytes, bytes.data(), bytes.size());
  g_gameData.size = static_cast<uint32_t>(bytes.size());
  // Set by hand so that the check below proves the defaults ran even though there was no chunk to
  // read.
  g_gameOptions.fullScreen = true;
  ASSERT_TRUE(GameData_ProcessChunks(g_gameData.bytes, g_gameData.size));
  ExpectDefaults(g_gameOptions);
  EXPECT_TRUE(g_gameOptions.newAudio);  // kept from the game before
}

}  // namespace
