/*
 * Builds small game containers in memory and checks what the loader takes from them: header
 * fields, the code chunk, strings and texture pages. Each test writes its chunks, passes the built
 * bytes to Load, runs GameData_ReadHeader and then inspects the loader's globals. Those globals
 * are shared by the tests, so the fixture resets them after each one.
 */
#include "app/game_loading.h"

#include <gtest/gtest.h>

#include <cstring>

#include "core/function_table.h"
#include "core/memory_manager.h"
#include "mkgame/game_writer.h"
#include "core/startup_settings.h"
#include "world/run_state.h"

namespace {

// A 1x1 red PNG image.
const uint8_t kPixelPng[] = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00,
    0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00, 0x00, 0x1f, 0x15, 0xc4, 0x89, 0x00, 0x00, 0x00,
    0x0d, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0xf8, 0xcf, 0xc0, 0xf0, 0x1f, 0x00, 0x05, 0x00, 0x01, 0xff,
    0x89, 0x99, 0x3d, 0x1d, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};

// Loads a container into the loader's state as RunnerLoadGame leaves it.
class GameDataTest : public ::testing::Test {
 protected:
  // Callers may pass a temporary vector, so the bytes are copied into a buffer that outlives the
  // call. The loader's results are later read back from this same buffer.
  void Load(const std::vector<uint8_t>& bytes) {
    g_gameData.bytes = static_cast<uint8_t*>(QZ_ALLOC(bytes.size()));
    std::memcpy(g_gameData.bytes, bytes.data(), bytes.size());
    g_gameData.size = static_cast<uint32_t>(bytes.size());
  }
  void SetUp() override { g_startupSettings.headless = true; }
  void TearDown() override {
    GameData_Free();
    g_gameHeader = GameHeader{};
    Function_FreeTable();
    g_startupSettings = StartupSettings{};
  }
};

TEST_F(GameDataTest, HeaderFieldsByVersion) {
  mkgame::GameWriter game;
  mkgame::HeaderFields h;
  h.version = 14;
  h.gameName = "Fields";
  h.displayName = "Shown";
  h.configName = "Release";
  h.windowWidth = 1024;
  h.windowHeight = 600;
  h.flags = 0x1000;
  h.gameId = 77;
  h.featureMask = 4;
  h.steamAppId = 480;
  mkgame::WriteHeader(game, h);
  Load(game.Build());
  ASSERT_TRUE(GameData_ReadHeader(g_gameData.bytes, g_gameData.size));
  EXPECT_EQ(g_gameHeader.gameName, "Fields");
  EXPECT_EQ(g_gameHeader.displayName, "Shown");
  EXPECT_EQ(g_gameHeader.configName, "Release");
  EXPECT_EQ(g_gameHeader.windowWidth, 1024u);
  EXPECT_EQ(g_gameHeader.windowHeight, 600u);
  EXPECT_EQ(g_gameHeader.featureMask, 4u);
  EXPECT_EQ(g_gameHeader.steamAppId, 480u);
  EXPECT_TRUE(g_startupSettings.steam);  // flags bit 0x1000
  EXPECT_EQ(g_runState.applicationSurface.width, 1024);
  EXPECT_EQ(g_gameData.resourceFormatLevel, 800);
}

TEST_F(GameDataTest, OldHeaderHasTheDefaults) {
  mkgame::GameWriter game;
  mkgame::HeaderFields h;
  h.version = 7;
  // The 123 differs from the expected 800, so the width read back must be the loader's default and
  // not this field.
  h.windowWidth = 123;
  mkgame::WriteHeader(game, h);
  Load(game.Build());
  ASSERT_TRUE(GameData_ReadHeader(g_gameData.bytes, g_gameData.size));
  EXPECT_EQ(g_gameHeader.windowWidth, 800u);
  EXPECT_EQ(g_gameHeader.windowHeight, 480u);
  EXPECT_EQ(g_gameHeader.flags, 2u);
  EXPECT_EQ(g_gameHeader.featureMask, ~0ull);
  EXPECT_EQ(g_gameHeader.displayName, "");
}

TEST_F(GameDataTest, EmptyCodeChunkLeavesNativeCode) {
  mkgame::GameWriter game;
  mkgame::WriteHeader(game, mkgame::HeaderFields{});
  // The chunk is created but nothing is written to it: a CODE chunk that is there but empty must
  // still leave codePresent false.
  game.Chunk("CODE");
  Load(game.Build());
  ASSERT_TRUE(GameData_ReadHeader(g_gameData.bytes, g_gameData.size));
  EXPECT_FALSE(g_gameData.codePresent);
}

TEST_F(GameDataTest, StringTableIsReadByIndex) {
  mkgame::GameWriter game;
  mkgame::WriteHeader(game, mkgame::HeaderFields{});
  const uint32_t hello = game.StringIndex("hello");
  Load(game.Build());
  ASSERT_TRUE(GameData_ReadHeader(g_gameData.bytes, g_gameData.size));
  ASSERT_NE(GameData_GetStringByIndex(hello), nullptr);
  EXPECT_STREQ(GameData_GetStringByIndex(hello), "hello");
  // Valid indices end at stringCount - 1, so stringCount itself is the first one that must give
  // null.
  EXPECT_EQ(GameData_GetStringByIndex(g_gameData.stringCount), nullptr);
  // A reference into the middle of nowhere is no string.
  EXPECT_EQ(GameData_GetString(g_gameData.size), nullptr);
  // GetString takes a byte offset into the container, not an index. Offset 2 falls within the
  // first eight bytes, ahead of any chunk.
  EXPECT_EQ(GameData_GetString(2), nullptr);
}

TEST_F(GameDataTest, TexturePagesAreRewrittenToTextureIds) {
  mkgame::GameWriter game;
  mkgame::WriteHeader(game, mkgame::HeaderFields{});
  mkgame::ChunkWriter& tpag = game.Chunk("TPAG");
  // The chunk holds a count, a table of three 4-byte offsets, then three entries of eleven 16-bit
  // values. That puts the entries at 16, 38 and 60 from the start of the chunk's data, each 22
  // bytes long with its page number last.
  tpag.U32(3);
  const uint32_t table = tpag.size();
  // Room for the offset table, 3 * 4 bytes. The offsets count from the start of the whole
  // container, so they can be filled in only after Build has placed the chunk.
  tpag.Zeros(12);
  std::vector<uint32_t> entryPositions;
  for (int i = 0; i < 3; ++i) {
    entryPositions.push_back(tpag.size());
    for (int f = 0; f < 10; ++f) tpag.U16(1);
    tpag.U16(i == 2 ? 7 : 0);  // the last names a page that does not exist
  }
  mkgame::ChunkWriter& txtr = game.Chunk("TXTR");
  txtr.U32(1);
  // The count and this reference take 8 bytes, so the texture's record starts at 8. Its flags and
  // second reference take 8 more, which puts the image at 16; adding a field here means changing
  // both labels.
  txtr.Ref(mkgame::Label{txtr.Here().chunk, 8});
  txtr.U32(0);  // flags
  txtr.Ref(mkgame::Label{txtr.Here().chunk, 16});
  txtr.Bytes(kPixelPng, sizeof kPixelPng);
  std::vector<uint8_t> bytes = game.Build();
  // Fill in the page-entry offsets now that the chunk's place is known.
  uint32_t tpagStart = 0;
  // Chunks start at byte 8, each with a 4-byte name and a 4-byte data length. The length leaves
  // out those 8 bytes, so a chunk with 100 bytes of data moves the walk on by 108.
  for (uint32_t at = 8; at < bytes.size();) {
    uint32_t len;
    std::memcpy(&len, bytes.data() + at + 4, 4);
    if (std::memcmp(bytes.data() + at, "TPAG", 4) == 0) tpagStart = at + 8;
    at += 8 + len;
  }
  ASSERT_NE(tpagStart, 0u);
  for (int i = 0; i < 3; ++i) {
    const uint32_t offset = tpagStart + entryPositions[i];
    // Slot i of the table gets the entry's offset in the whole container; for entry 1 that is
    // tpagStart + 38, stored at tpagStart + 8.
    std::memcpy(bytes.data() + tpagStart + table + 4 * i, &offset, 4);
  }
  Load(bytes);
  testing::internal::CaptureStdout();
  ASSERT_TRUE(GameData_ReadHeader(g_gameData.bytes, g_gameData.size));
  // SetUp turned headless on; it goes off before the chunks are processed, since the test expects
  // a texture id from that step.
  g_startupSettings.headless = false;
  GameData_ProcessChunks(g_gameData.bytes, g_gameData.size);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("what!!!!\n"), std::string::npos);
  int16_t page;
  // The page number follows ten 16-bit values, hence byte 20 of the entry. Entry 0 named page 0
  // and must now hold that page's texture id.
  std::memcpy(&page, g_gameData.bytes + tpagStart + entryPositions[0] + 20, 2);
  ASSERT_EQ(g_gameData.textureIds.size(), 1u);
  EXPECT_GE(g_gameData.textureIds[0], 0);
  EXPECT_EQ(page, g_gameData.textureIds[0]);
  std::memcpy(&page, g_gameData.bytes + tpagStart + entryPositions[2] + 20, 2);
  // With one texture, page 7 has no id to be replaced by, so the entry keeps its number.
  EXPECT_EQ(page, 7);
}

}  // namespace
