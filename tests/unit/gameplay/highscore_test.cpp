/*
 * Exercises the high score table through its script handlers and through direct calls: ordering,
 * the stored bytes, damaged data, the display settings and the layout of the rows. The table and
 * its display settings are shared by the whole process, so the fixture clears and reloads them
 * around each test inside a game folder. Adding a score changes only memory; a save writes the
 * file, and a load reads it back. The file tests build the expected bytes by hand and compare them
 * with what is saved, or hand them to the decoder.
 */
#include "gameplay/highscore.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/function_table.h"
#include "gameplay/gameplay_startup.h"
#include "support/function_call.h"
#include "support/game_folder.h"
#include "world/run_state.h"

namespace {

class HighScoreTest : public GameFolderTest {
 protected:
  void SetUp() override {
    GameFolderTest::SetUp();
    g_highScoreDisplay = HighScoreDisplay{};
    HighScore_Clear();
    // Loading also drops the mark that the table has changed, which clearing may leave set; the
    // test that expects no change relies on it.
    HighScore_Load();
    Function_FreeTable();
    InitInteractionFunctions();
  }
  void TearDown() override {
    Function_FreeTable();
    HighScore_Clear();
    HighScore_Load();  // forgets the changes
    GameFolderTest::TearDown();
  }
  std::vector<int32_t> Scores() {
    std::vector<int32_t> out;
    for (int p = 1; p <= kHighScorePlaces; ++p) out.push_back(HighScore_GetValue(p));
    return out;
  }
};

// One stored entry: the name's length in four bytes, lowest first, the name, 0xF0 bytes up to a
// multiple of four, then the score like the length. "abcde" takes 4 + 5 + 3 + 4 = 16 bytes. The
// outer % 4 keeps a name of exactly 4 or 8 characters from getting four needless padding bytes.
std::string Entry(const std::string& name, int32_t score) {
  std::string out;
  const auto n = static_cast<uint32_t>(name.size());
  for (int i = 0; i < 4; ++i) out += static_cast<char>(n >> (8 * i));
  out += name + std::string((4 - n % 4) % 4, '\xF0');
  for (int i = 0; i < 4; ++i) out += static_cast<char>(static_cast<uint32_t>(score) >> (8 * i));
  return out;
}

TEST_F(HighScoreTest, AddingKeepsTheBestTenInOrder) {
  for (int s : {100, 300, 200}) CallFunction("highscore_add", {"p", s});
  EXPECT_EQ(Scores(), (std::vector<int32_t>{300, 200, 100, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(CallText("highscore_name", {4}), "<nobody>");
  // An equal score goes below the one already there.
  CallFunction("highscore_add", {"tie", 200});
  EXPECT_EQ(CallText("highscore_name", {2}), "p");
  EXPECT_EQ(CallText("highscore_name", {3}), "tie");
  // Places run from 1 to 10; outside them the value is 0 and the name empty.
  EXPECT_EQ(CallReal("highscore_value", {11}), 0);
  EXPECT_EQ(CallText("highscore_name", {0}), "");
  g_runState.score = 250;
  // 250 fits between 300 and 200, so it takes place 2, under the name used when none is given.
  CallFunction("highscore_add_current", {});
  EXPECT_EQ(CallText("highscore_name", {2}), "DEFAULT");
  g_runState.score = 0;
}

TEST_F(HighScoreTest, ZeroOnAClearedTableChangesNothing) {
  // The cleared table is full of zeros and a tie goes below them, so this entry falls off the end.
  // Without a change, saving writes no file.
  CallFunction("highscore_add", {"z", 0});
  EXPECT_FALSE(HighScore_Changed());
  HighScore_Save();
  EXPECT_FALSE(PathExists(Save("hiscore.dat")));
}

TEST_F(HighScoreTest, TheFileHoldsPaddedEntries) {
  CallFunction("highscore_add", {"abcde", 100});
  HighScore_Save();
  std::string expected = Entry("abcde", 100);
  for (int i = 1; i < 10; ++i) expected += Entry("<nobody>", 0);
  // The size field counts its own 8-byte header too. With ten entries of 16 bytes that makes 8 +
  // 160 = 168.
  const uint32_t size = 8 + static_cast<uint32_t>(expected.size());
  std::string header = "HISC";
  for (int i = 0; i < 4; ++i) header += static_cast<char>(size >> (8 * i));
  EXPECT_EQ(ReadFileText(Save("hiscore.dat")), header + expected);
  EXPECT_EQ(HighScore_Encode().size(), 168u);
  // Read back into a cleared table.
  HighScore_Clear();
  HighScore_Load();
  EXPECT_EQ(HighScore_GetName(1), "abcde");
  EXPECT_EQ(HighScore_GetValue(1), 100);
}

TEST_F(HighScoreTest, ACleanTableFileIs168Bytes) {
  HighScore_Clear();
  EXPECT_EQ(HighScore_Encode().size(), 168u);
}

TEST_F(HighScoreTest, DamagedFilesKeepWhatCameBefore) {
  HighScore_SetEntry(1, "keep", 9);
  HighScore_SetEntry(2, "keep2", 8);
  // The size field is 0 here and the entry is still read; only a size larger than the data is
  // refused.
  std::string good = "HISC" + std::string(4, '\0') + Entry("new", 5);
  struct Case {
    std::string bytes;
    const char* first;
    const char* second;
  } cases[] = {
      {"HISX" + std::string(4, '\0'), "keep", "keep2"},
      {"HISC\xff\0\0\0" + Entry("x", 1), "keep", "keep2"},      // size field past the data
      {good + "\x01\x01\0\0", "new", "keep2"},                  // a name longer than 256
      {good + "\xff\xff\xff\xff", "new", "keep2"},              // a negative length
      {good + "\x08\0\0\0abc", "new", "keep2"},                 // runs past the end
      {"HISC", "keep", "keep2"},
  };
  // Decoding overwrites places one by one and keeps those done before the damage, so both entries
  // are set again for each case.
  for (const Case& c : cases) {
    HighScore_SetEntry(1, "keep", 9);
    HighScore_SetEntry(2, "keep2", 8);
    HighScore_Decode(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size());
    EXPECT_EQ(HighScore_GetName(1), c.first);
    EXPECT_EQ(HighScore_GetName(2), c.second);
  }
}

TEST_F(HighScoreTest, SettingsAreStored) {
  CallFunction("highscore_set_strings", {"Best", "-", "bye"});
  CallFunction("highscore_clear", {});
  // The second string is the name for empty places, and clearing the table puts it in.
  EXPECT_EQ(HighScore_GetName(10), "-");
  CallFunction("highscore_show_ext", {0, 3, 0, 5, 6, "Mono", 20});
  EXPECT_EQ(g_highScoreDisplay.background, 3);
  EXPECT_FALSE(g_highScoreDisplay.border);
  // The fourth argument, 5, lands in the second colour.
  EXPECT_EQ(g_highScoreDisplay.colours[1], 5);
  EXPECT_EQ(g_highScoreDisplay.fontName, "Mono");
  EXPECT_EQ(g_highScoreDisplay.fontSize, 20);
  CallFunction("highscore_set_font", {"Serif", 9, 0});
  EXPECT_EQ(g_highScoreDisplay.fontName, "Serif");
  // Changing the font leaves the caption from the first call alone.
  EXPECT_EQ(g_highScoreDisplay.caption, "Best");
}

// Text is measured as 8 units a character. "12345" is 40 wide and starts at 200 - 40 = 160; "0"
// starts at 192. A row is 100 / 10 = 10 high, so the last one is at 90.
TEST_F(HighScoreTest, RowsAreTenthsWithScoresEndingOnTheRight) {
  HighScore_SetEntry(1, "a", 12345);
  std::vector<std::string> calls;
  HighScore_Layout(
      0, 0, 200, 100, [](const std::string& t) { return static_cast<int32_t>(t.size()) * 8; },
      [&](int32_t x, int32_t y, const std::string& t) {
        calls.push_back(std::to_string(x) + "," + std::to_string(y) + ":" + t);
      });
  // Two calls for each of ten rows, the name first and then the score.
  ASSERT_EQ(calls.size(), 20u);
  EXPECT_EQ(calls[0], "0,0:a");
  EXPECT_EQ(calls[1], "160,0:12345");
  EXPECT_EQ(calls[19], "192,90:0");
}

}  // namespace
