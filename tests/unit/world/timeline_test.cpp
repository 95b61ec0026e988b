// The time line table and its TMLN reader.
#include "world/timeline.h"

#include <gtest/gtest.h>

#include <functional>

#include "vm/code_record.h"
#include "mkgame/recipe.h"
#include "mkgame/timeline_writer.h"
#include "support/room_fixture.h"
#include "world/event.h"
#include "world/timeline_moments.h"

namespace {

// Each test builds a game file in memory, loads it and runs the reader on the TMLN chunk. The
// table is global, so TearDown finalizes it to keep one test's time lines out of the next.
class TimeLineTableTest : public RoomFixture {
 protected:
  void TearDown() override {
    TimeLine_Finalize();
    RoomFixture::TearDown();
  }

  void Write(const std::vector<mkgame::TimeLineFields>& lines) {
    mkgame::GameWriter game;
    mkgame::WriteHeader(game, mkgame::HeaderFields{});
    mkgame::WriteTimeLines(game, lines);
    Load(game.Build());
    body_ = ChunkBody("TMLN");
  }
  // The word just before the chunk body holds its length, and the last argument is the start of
  // the game data, because offsets inside the chunk count from there and not from the chunk.
  bool Read() { return TimeLine_Load(g_gameData.bytes + body_, Word(body_ - 4), g_gameData.bytes); }

  uint32_t body_ = 0;
};

TEST_F(TimeLineTableTest, ReadsSlotsNamesAndMoments) {
  // An absent line still takes up its slot: the count stays 3 and "tl_empty" is found at index 2.
  Write({{.name = "tl_first", .moments = {{0, 3}, {5, std::nullopt}, {12, 4}}},
         {.present = false},
         {.name = "tl_empty"}});
  ASSERT_TRUE(Read());
  EXPECT_EQ(TimeLine_Count(), 3);
  ASSERT_TRUE(TimeLine_Exists(0));
  EXPECT_FALSE(TimeLine_Exists(1));
  EXPECT_TRUE(TimeLine_Exists(2));
  EXPECT_FALSE(TimeLine_Exists(3));
  EXPECT_FALSE(TimeLine_Exists(-1));
  EXPECT_STREQ(TimeLine_GetName(0), "tl_first");
  EXPECT_STREQ(TimeLine_GetName(1), "<undefined>");
  EXPECT_STREQ(TimeLine_GetName(9), "<undefined>");
  EXPECT_EQ(TimeLine_Find("tl_empty"), 2);
  EXPECT_EQ(TimeLine_Find("TL_EMPTY"), -1);
  EXPECT_EQ(TimeLine_Find(nullptr), -1);

  const CTimeLine* t = TimeLine_Get(0);
  ASSERT_EQ(t->GetCount(), 3);
  EXPECT_EQ(t->GetTime(2), 12);
  const CEvent* first = CTimeLine::EventOf(t->GetEvent(0));
  ASSERT_NE(first, nullptr);
  ASSERT_NE(first->code, nullptr);
  EXPECT_EQ(first->code->codeIndex, 3);
  // A moment without event data has an event without code.
  const CEvent* bare = CTimeLine::EventOf(t->GetEvent(1));
  ASSERT_NE(bare, nullptr);
  EXPECT_EQ(bare->code, nullptr);
  EXPECT_EQ(TimeLine_Get(2)->GetCount(), 0);
  EXPECT_TRUE(TimeLine_Prepare());
}

TEST_F(TimeLineTableTest, ARecipeTimeLineReadsBack) {
  std::vector<uint8_t> bytes;
  std::string error;
  // A null in the recipe makes an empty slot, so "tl_intro" lands at index 1. A moment without
  // "code" reads back as an event whose code is null.
  ASSERT_TRUE(mkgame::BuildFromRecipe(R"({"chunks": [{"tag": "GEN8"}, {"tag": "TMLN", "timelines": [
      null, {"name": "tl_intro", "moments": [{"time": 0, "code": 2}, {"time": 5}]}]}]})",
                                      bytes, error))
      << error;
  Load(bytes);
  body_ = ChunkBody("TMLN");
  ASSERT_TRUE(Read());
  EXPECT_EQ(TimeLine_Find("tl_intro"), 1);
  const CTimeLine* t = TimeLine_Get(1);
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(t->GetCount(), 2);
  EXPECT_EQ(t->GetTime(1), 5);
  EXPECT_EQ(CTimeLine::EventOf(t->GetEvent(0))->code->codeIndex, 2);
  EXPECT_EQ(CTimeLine::EventOf(t->GetEvent(1))->code, nullptr);
}

TEST_F(TimeLineTableTest, InitAndUnloadEmptyTheTable) {
  Write({{.name = "tl"}});
  ASSERT_TRUE(Read());
  TimeLine_Init();
  EXPECT_EQ(TimeLine_Count(), 0);
  // Init empties the table but not the loaded game data, so the same chunk can be read again at
  // the same body_.
  ASSERT_TRUE(Read());
  TimeLine_Unload();
  EXPECT_EQ(TimeLine_Get(0), nullptr);
  // TearDown finalizes again, so this also shows that Finalize can run twice in a row and after
  // Unload.
  TimeLine_Finalize();
}

TEST_F(TimeLineTableTest, DamagedChunksAreRefusedAndLeaveNoTable) {
  // Layout: count, one entry offset; the entry: name, moment count, then
  // {time, event offset} pairs; then the event's action list.
  struct Case {
    const char* what;
    std::function<void(uint32_t body)> damage;
  };
  // With b as the chunk body, Word(b + 4) is the entry's offset E: the name is at E, the moment
  // count at E + 4, the first time at E + 8 and its event offset at E + 12. The first action
  // offset follows the event's count, hence the last + 4.
  const Case cases[] = {
      {"slot count past the chunk", [this](uint32_t b) { SetWord(b, 0x40000000u); }},
      {"entry outside the chunk", [this](uint32_t b) { SetWord(b + 4, 4); }},
      {"moment count past the chunk", [this](uint32_t b) { SetWord(Word(b + 4) + 4, 0x20000000u); }},
      {"event data outside the chunk", [this](uint32_t b) { SetWord(Word(b + 4) + 12, 0xFFFFFFF0u); }},
      {"action outside the game data", [this](uint32_t b) { SetWord(Word(Word(b + 4) + 12) + 4, 0xFFFFFFF0u); }},
      {"name outside the game data", [this](uint32_t b) { SetWord(Word(b + 4), 0xFFFFFF00u); }},
  };
  for (const Case& c : cases) {
    // The damage is done to the loaded bytes, so every case starts from a fresh game. The line
    // needs one moment, or there would be no event and action offsets to spoil.
    Write({{.name = "tl_first", .moments = {{0, 3}}}});
    c.damage(body_);
    EXPECT_FALSE(Read()) << c.what;
    EXPECT_EQ(TimeLine_Count(), 0) << c.what;
  }
}

}  // namespace
